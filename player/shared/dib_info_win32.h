// Windows boundary: builds the BITMAPINFO that GDI wants from the portable
// header and palette.
#pragma once

#include <windows.h>

#include "player/shared/bmp_format.h"

static_assert(sizeof(BITMAPINFOHEADER) == player::kDibInfoHeaderSize, "BITMAPINFOHEADER is 40 bytes");
static_assert(sizeof(RGBQUAD) == player::kRgbQuadSize, "RGBQUAD is 4 bytes");

namespace player {

struct GdiBitmapInfo {
  BITMAPINFOHEADER header;
  RGBQUAD palette[kMaxPaletteEntries];

  BITMAPINFO* get() { return reinterpret_cast<BITMAPINFO*>(this); }
};

// The GDI record of an uncompressed picture's header (one plane, BI_RGB).
inline BITMAPINFOHEADER GdiHeader(const DibInfoHeader& h) {
  BITMAPINFOHEADER out{};
  out.biSize = sizeof(BITMAPINFOHEADER);
  out.biWidth = h.biWidth;
  out.biHeight = h.biHeight;
  out.biPlanes = 1;
  out.biBitCount = h.biBitCount;
  out.biCompression = BI_RGB;
  out.biSizeImage = h.biSizeImage;
  out.biXPelsPerMeter = h.biXPelsPerMeter;
  out.biYPelsPerMeter = h.biYPelsPerMeter;
  out.biClrUsed = h.biClrUsed;
  out.biClrImportant = h.biClrImportant;
  return out;
}

// The BITMAPINFO of an uncompressed picture of width x height (negative:
// top-down rows) without a palette.
inline BITMAPINFO GdiBitmapInfoOf(int32_t width, int32_t height, int bitsPerPixel) {
  BITMAPINFO info{};
  info.bmiHeader = GdiHeader(MakeDibInfoHeader(width, height, bitsPerPixel));
  return info;
}

inline void FillGdiBitmapInfo(const DibInfoHeader& h, const RgbQuad* palette, size_t entries, GdiBitmapInfo* out) {
  ZeroMemory(out, sizeof *out);
  out->header = GdiHeader(h);
  if (entries > kMaxPaletteEntries) entries = kMaxPaletteEntries;
  for (size_t i = 0; i < entries; ++i) {
    out->palette[i].rgbBlue = palette[i].blue;
    out->palette[i].rgbGreen = palette[i].green;
    out->palette[i].rgbRed = palette[i].red;
    out->palette[i].rgbReserved = palette[i].reserved;
  }
}

}  // namespace player
