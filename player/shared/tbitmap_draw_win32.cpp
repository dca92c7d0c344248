// Opaque and colour-keyed drawing of a TBitmap through GDI.
#include <windows.h>

#include "framework/gdi.h"
#include "player/shared/dib_info_win32.h"
#include "player/shared/tbitmap.h"

namespace player {

namespace {

// Only pixels of exactly this colour are left out; a near magenta is drawn like any other pixel.
constexpr COLORREF kColourKey = RGB(255, 0, 255);

}  // namespace

void TBitmap::Draw(HDC dc, int x, int y, int width, int height) const {
  if (!HasPixels()) return;
  player::GdiBitmapInfo info;
  player::FillGdiBitmapInfo(info_, palette_, player::kMaxPaletteEntries, &info);
  // COLORONCOLOR drops or repeats whole pixels instead of blending them, so scaling creates no
  // in-between colours and the key stays exact for DrawKeyed.
  SetStretchBltMode(dc, COLORONCOLOR);
  StretchDIBits(dc, x, y, width, height, 0, 0, width_, height_, bits_.get(), info.get(), DIB_RGB_COLORS, SRCCOPY);
}

void TBitmap::DrawAt(HDC dc, int x, int y) const { Draw(dc, x, y, width_, height_); }

void TBitmap::DrawKeyed(HDC dc, int x, int y, int width, int height) const {
  if (!HasPixels() || width <= 0 || height <= 0) return;
  framework::MemoryDc picture(dc, framework::Bitmap::Compatible(dc, width, height));
  framework::MemoryDc mask(dc, framework::Bitmap::Monochrome(width, height));
  framework::MemoryDc inverse(dc, framework::Bitmap::Monochrome(width, height));
  framework::MemoryDc backdrop(dc, framework::Bitmap::Compatible(dc, width, height));
  if (!picture.HasBitmap() || !mask.HasBitmap() || !inverse.HasBitmap() || !backdrop.HasBitmap()) return;

  // The picture is scaled before the mask is made, so mask and picture match pixel for pixel at
  // the target size.
  Draw(picture, 0, 0, width, height);
  // Monochrome mask: magenta pixels white, all others black; and its inverse.
  const COLORREF oldBk = SetBkColor(picture, kColourKey);
  // A colour-to-monochrome blit turns pixels equal to the source's background colour white and the
  // rest black, so the key colour must be set first.
  BitBlt(mask, 0, 0, width, height, picture, 0, 0, SRCCOPY);
  SetBkColor(picture, oldBk);
  BitBlt(inverse, 0, 0, width, height, mask, 0, 0, NOTSRCCOPY);

  // The destination survives where the picture is magenta, the picture elsewhere.
  const COLORREF oldText = SetTextColor(backdrop, RGB(0, 0, 0));
  // A monochrome-to-colour blit paints 0 bits in the text colour and 1 bits in the background
  // colour; black and white make it a plain AND mask. At a magenta pixel: backdrop AND white, OR
  // black, gives the backdrop; elsewhere: black OR the picture's pixel.
  const COLORREF oldBack = SetBkColor(backdrop, RGB(255, 255, 255));
  BitBlt(backdrop, 0, 0, width, height, dc, x, y, SRCCOPY);
  BitBlt(backdrop, 0, 0, width, height, mask, 0, 0, SRCAND);
  SetTextColor(picture, RGB(0, 0, 0));
  SetBkColor(picture, RGB(255, 255, 255));
  BitBlt(picture, 0, 0, width, height, inverse, 0, 0, SRCAND);
  BitBlt(backdrop, 0, 0, width, height, picture, 0, 0, SRCPAINT);
  SetTextColor(backdrop, oldText);
  SetBkColor(backdrop, oldBack);
  // The window is touched only by this finished copy, so no half-combined step shows.
  BitBlt(dc, x, y, width, height, backdrop, 0, 0, SRCCOPY);
}

void TBitmap::DrawKeyedAt(HDC dc, int x, int y) const { DrawKeyed(dc, x, y, width_, height_); }

}  // namespace player
