/*
 * Loads skin bitmaps from a module, reads single pixels for hit tests and paints them with or
 * without transparency. A bitmap that fails to load keeps no usable state: PixelAt gives
 * CLR_INVALID and both drawing functions return false.
 */
#include "enhancer/win32/skin_paint.h"

namespace enhancer {

SkinBitmap::SkinBitmap(HMODULE module, const std::string& name) {
  if (module == nullptr || name.empty()) return;
  bitmap_.Reset(::LoadBitmapA(module, name.c_str()));
  BITMAP info{};
  if (bitmap_ && ::GetObjectA(bitmap_, sizeof info, &info) == sizeof info) {
    width_ = info.bmWidth;
    height_ = info.bmHeight;
  }
}

COLORREF SkinBitmap::PixelAt(int x, int y) const {
  if (!bitmap_ || x < 0 || y < 0 || x >= width_ || y >= height_) return CLR_INVALID;
  // GDI reads pixels through a device context, so the bitmap is selected into a temporary memory
  // one for this single read.
  const framework::ClientDc screen(nullptr);
  const framework::MemoryDc dc(screen);
  const framework::SelectedObject selected(dc, bitmap_);
  return selected.Selected() ? ::GetPixel(dc, x, y) : CLR_INVALID;
}

bool DrawSkinBitmap(HDC dc, const RECT& dest, const SkinBitmap& bitmap) {
  if (!bitmap.IsLoaded() || dc == nullptr) return false;
  const int w = bitmap.Width(), h = bitmap.Height();
  const int dw = dest.right - dest.left, dh = dest.bottom - dest.top;
  // Composing happens off screen at the bitmap's size, so dc receives the finished picture in one
  // copy, without flicker.
  framework::MemoryDc work(dc, framework::Bitmap::Compatible(dc, w, h));
  // Per colour byte, background 0x12 and bitmap 0x34 XOR to 0x26. Under a black mask that becomes
  // 0, then 0x34, the bitmap; under a white mask it stays 0x26, then becomes 0x12, the background.
  framework::MemoryDc mask(dc, framework::Bitmap::Monochrome(w, h));
  const framework::MemoryDc image(dc);
  const framework::SelectedObject imageSelected(image, bitmap.Get());
  if (!work.HasBitmap() || !mask.HasBitmap() || !imageSelected.Selected()) return false;
  // What lies under the destination, at the bitmap's size.
  ::SetStretchBltMode(work, COLORONCOLOR);
  ::StretchBlt(work, 0, 0, w, h, dc, dest.left, dest.top, dw, dh, SRCCOPY);
  // Mask: white where the bitmap is magenta.
  const COLORREF oldBack = ::SetBkColor(image, kSkinTransparent);
  ::BitBlt(mask, 0, 0, w, h, image, 0, 0, SRCCOPY);
  ::SetBkColor(image, oldBack);
  // Background ^ bitmap, cleared where the bitmap is opaque, ^ bitmap again:
  // the background where magenta, the bitmap elsewhere.
  ::SetBkColor(work, RGB(255, 255, 255));
  ::SetTextColor(work, RGB(0, 0, 0));
  ::BitBlt(work, 0, 0, w, h, image, 0, 0, SRCINVERT);
  ::BitBlt(work, 0, 0, w, h, mask, 0, 0, SRCAND);
  ::BitBlt(work, 0, 0, w, h, image, 0, 0, SRCINVERT);
  // The caller's stretch mode is put back after the copy, since dc is not owned here.
  const int oldMode = ::SetStretchBltMode(dc, COLORONCOLOR);
  const BOOL done = ::StretchBlt(dc, dest.left, dest.top, dw, dh, work, 0, 0, w, h, SRCCOPY);
  ::SetStretchBltMode(dc, oldMode);
  return done != FALSE;
}

bool DrawSkinBitmapOpaque(HDC dc, const RECT& dest, const SkinBitmap& bitmap) {
  if (!bitmap.IsLoaded() || dc == nullptr) return false;
  const framework::MemoryDc image(dc);
  const framework::SelectedObject selected(image, bitmap.Get());
  if (!selected.Selected()) return false;
  // Copied without scaling, so a smaller dest cuts the bitmap off at the right and bottom.
  return ::BitBlt(dc, dest.left, dest.top, dest.right - dest.left, dest.bottom - dest.top, image, 0, 0, SRCCOPY) !=
         FALSE;
}

}  // namespace enhancer
