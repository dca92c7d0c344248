#include "enhancer/win32/skin_paint.h"

#include <utility>

namespace enhancer {

namespace {

// A memory device context with one bitmap selected, put back at the end.
class MemoryDc {
 public:
  MemoryDc(HDC like, HBITMAP bitmap) : dc_(::CreateCompatibleDC(like)) {
    if (dc_ && bitmap) old_ = ::SelectObject(dc_, bitmap);
  }
  ~MemoryDc() {
    if (dc_) {
      if (old_) ::SelectObject(dc_, old_);
      ::DeleteDC(dc_);
    }
  }
  MemoryDc(const MemoryDc&) = delete;
  MemoryDc& operator=(const MemoryDc&) = delete;
  HDC Get() const { return dc_; }
  explicit operator bool() const { return dc_ != nullptr && old_ != nullptr; }

 private:
  HDC dc_;
  HGDIOBJ old_ = nullptr;
};

struct OwnedBitmap {
  explicit OwnedBitmap(HBITMAP b) : bitmap(b) {}
  ~OwnedBitmap() {
    if (bitmap) ::DeleteObject(bitmap);
  }
  OwnedBitmap(const OwnedBitmap&) = delete;
  OwnedBitmap& operator=(const OwnedBitmap&) = delete;
  HBITMAP bitmap;
};

}  // namespace

SkinBitmap::SkinBitmap(HMODULE module, const std::string& name) {
  if (module == nullptr || name.empty()) return;
  bitmap_ = ::LoadBitmapA(module, name.c_str());
  BITMAP info{};
  if (bitmap_ && ::GetObjectA(bitmap_, sizeof info, &info) == sizeof info) {
    width_ = info.bmWidth;
    height_ = info.bmHeight;
  }
}

SkinBitmap::~SkinBitmap() {
  if (bitmap_) ::DeleteObject(bitmap_);
}

SkinBitmap::SkinBitmap(SkinBitmap&& other) noexcept { *this = std::move(other); }

SkinBitmap& SkinBitmap::operator=(SkinBitmap&& other) noexcept {
  if (this != &other) {
    if (bitmap_) ::DeleteObject(bitmap_);
    bitmap_ = std::exchange(other.bitmap_, nullptr);
    width_ = other.width_;
    height_ = other.height_;
  }
  return *this;
}

COLORREF SkinBitmap::PixelAt(int x, int y) const {
  if (!bitmap_ || x < 0 || y < 0 || x >= width_ || y >= height_) return CLR_INVALID;
  HDC screen = ::GetDC(nullptr);
  COLORREF colour = CLR_INVALID;
  {
    MemoryDc dc(screen, bitmap_);
    if (dc) colour = ::GetPixel(dc.Get(), x, y);
  }
  ::ReleaseDC(nullptr, screen);
  return colour;
}

bool DrawSkinBitmap(HDC dc, const RECT& dest, const SkinBitmap& bitmap) {
  if (!bitmap.IsLoaded() || dc == nullptr) return false;
  const int w = bitmap.Width(), h = bitmap.Height();
  const int dw = dest.right - dest.left, dh = dest.bottom - dest.top;
  OwnedBitmap work(::CreateCompatibleBitmap(dc, w, h));
  OwnedBitmap mask(::CreateBitmap(w, h, 1, 1, nullptr));
  if (!work.bitmap || !mask.bitmap) return false;
  MemoryDc workDc(dc, work.bitmap), maskDc(dc, mask.bitmap), imageDc(dc, bitmap.Get());
  if (!workDc || !maskDc || !imageDc) return false;
  // What lies under the destination, at the bitmap's size.
  ::SetStretchBltMode(workDc.Get(), COLORONCOLOR);
  ::StretchBlt(workDc.Get(), 0, 0, w, h, dc, dest.left, dest.top, dw, dh, SRCCOPY);
  // Mask: white where the bitmap is magenta.
  const COLORREF oldBack = ::SetBkColor(imageDc.Get(), kSkinTransparent);
  ::BitBlt(maskDc.Get(), 0, 0, w, h, imageDc.Get(), 0, 0, SRCCOPY);
  ::SetBkColor(imageDc.Get(), oldBack);
  ::SetBkColor(workDc.Get(), RGB(255, 255, 255));
  ::SetTextColor(workDc.Get(), RGB(0, 0, 0));
  ::BitBlt(workDc.Get(), 0, 0, w, h, imageDc.Get(), 0, 0, SRCINVERT);
  ::BitBlt(workDc.Get(), 0, 0, w, h, maskDc.Get(), 0, 0, SRCAND);
  ::BitBlt(workDc.Get(), 0, 0, w, h, imageDc.Get(), 0, 0, SRCINVERT);
  const int oldMode = ::SetStretchBltMode(dc, COLORONCOLOR);
  const BOOL done = ::StretchBlt(dc, dest.left, dest.top, dw, dh, workDc.Get(), 0, 0, w, h, SRCCOPY);
  ::SetStretchBltMode(dc, oldMode);
  return done != FALSE;
}

bool DrawSkinBitmapOpaque(HDC dc, const RECT& dest, const SkinBitmap& bitmap) {
  if (!bitmap.IsLoaded() || dc == nullptr) return false;
  MemoryDc imageDc(dc, bitmap.Get());
  if (!imageDc) return false;
  return ::BitBlt(dc, dest.left, dest.top, dest.right - dest.left, dest.bottom - dest.top, imageDc.Get(), 0, 0,
                  SRCCOPY) != FALSE;
}

}  // namespace enhancer
