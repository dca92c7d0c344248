// Opaque and colour-keyed drawing of a TBitmap through GDI.
#include <windows.h>

#include "player/shared/dib_info_win32.h"
#include "player/shared/tbitmap.h"

namespace player {

namespace {

constexpr COLORREF kColourKey = RGB(255, 0, 255);

// An off-screen memory device context with a bitmap selected into it,
// released in reverse order when it goes out of scope.
class OffscreenBitmap {
 public:
  OffscreenBitmap(HDC compatibleWith, int width, int height, bool monochrome) {
    dc_ = CreateCompatibleDC(compatibleWith);
    bitmap_ =
        monochrome ? CreateBitmap(width, height, 1, 1, nullptr) : CreateCompatibleBitmap(compatibleWith, width, height);
    if (dc_ && bitmap_) old_ = SelectObject(dc_, bitmap_);
  }
  ~OffscreenBitmap() {
    if (dc_ && old_) SelectObject(dc_, old_);
    if (bitmap_) DeleteObject(bitmap_);
    if (dc_) DeleteDC(dc_);
  }
  OffscreenBitmap(const OffscreenBitmap&) = delete;
  OffscreenBitmap& operator=(const OffscreenBitmap&) = delete;

  bool ok() const { return dc_ && bitmap_ && old_; }
  HDC dc() const { return dc_; }

 private:
  HDC dc_ = nullptr;
  HBITMAP bitmap_ = nullptr;
  HGDIOBJ old_ = nullptr;
};

}  // namespace

void TBitmap::Draw(HDC dc, int x, int y, int width, int height) const {
  if (!HasPixels()) return;
  player::GdiBitmapInfo info;
  player::FillGdiBitmapInfo(info_, palette_, player::kMaxPaletteEntries, &info);
  SetStretchBltMode(dc, COLORONCOLOR);
  StretchDIBits(dc, x, y, width, height, 0, 0, width_, height_, bits_.get(), info.get(), DIB_RGB_COLORS, SRCCOPY);
}

void TBitmap::DrawAt(HDC dc, int x, int y) const { Draw(dc, x, y, width_, height_); }

void TBitmap::DrawKeyed(HDC dc, int x, int y, int width, int height) const {
  if (!HasPixels() || width <= 0 || height <= 0) return;
  OffscreenBitmap picture(dc, width, height, false);
  OffscreenBitmap mask(dc, width, height, true);
  OffscreenBitmap inverse(dc, width, height, true);
  OffscreenBitmap backdrop(dc, width, height, false);
  if (!picture.ok() || !mask.ok() || !inverse.ok() || !backdrop.ok()) return;

  Draw(picture.dc(), 0, 0, width, height);
  // Monochrome mask: magenta pixels white, all others black; and its inverse.
  const COLORREF oldBk = SetBkColor(picture.dc(), kColourKey);
  BitBlt(mask.dc(), 0, 0, width, height, picture.dc(), 0, 0, SRCCOPY);
  SetBkColor(picture.dc(), oldBk);
  BitBlt(inverse.dc(), 0, 0, width, height, mask.dc(), 0, 0, NOTSRCCOPY);

  // The destination survives where the picture is magenta, the picture elsewhere.
  const COLORREF oldText = SetTextColor(backdrop.dc(), RGB(0, 0, 0));
  const COLORREF oldBack = SetBkColor(backdrop.dc(), RGB(255, 255, 255));
  BitBlt(backdrop.dc(), 0, 0, width, height, dc, x, y, SRCCOPY);
  BitBlt(backdrop.dc(), 0, 0, width, height, mask.dc(), 0, 0, SRCAND);
  SetTextColor(picture.dc(), RGB(0, 0, 0));
  SetBkColor(picture.dc(), RGB(255, 255, 255));
  BitBlt(picture.dc(), 0, 0, width, height, inverse.dc(), 0, 0, SRCAND);
  BitBlt(backdrop.dc(), 0, 0, width, height, picture.dc(), 0, 0, SRCPAINT);
  SetTextColor(backdrop.dc(), oldText);
  SetBkColor(backdrop.dc(), oldBack);
  BitBlt(dc, x, y, width, height, backdrop.dc(), 0, 0, SRCCOPY);
}

void TBitmap::DrawKeyedAt(HDC dc, int x, int y) const { DrawKeyed(dc, x, y, width_, height_); }

}  // namespace player
