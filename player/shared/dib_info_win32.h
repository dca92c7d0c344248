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

inline void FillGdiBitmapInfo(const DibInfoHeader& h, const RgbQuad* palette, size_t entries, GdiBitmapInfo* out) {
  ZeroMemory(out, sizeof *out);
  out->header.biSize = sizeof(BITMAPINFOHEADER);
  out->header.biWidth = h.biWidth;
  out->header.biHeight = h.biHeight;
  out->header.biPlanes = 1;
  out->header.biBitCount = h.biBitCount;
  out->header.biCompression = BI_RGB;
  out->header.biSizeImage = h.biSizeImage;
  out->header.biXPelsPerMeter = h.biXPelsPerMeter;
  out->header.biYPelsPerMeter = h.biYPelsPerMeter;
  out->header.biClrUsed = h.biClrUsed;
  out->header.biClrImportant = h.biClrImportant;
  if (entries > kMaxPaletteEntries) entries = kMaxPaletteEntries;
  for (size_t i = 0; i < entries; ++i) {
    out->palette[i].rgbBlue = palette[i].blue;
    out->palette[i].rgbGreen = palette[i].green;
    out->palette[i].rgbRed = palette[i].red;
    out->palette[i].rgbReserved = palette[i].reserved;
  }
}

}  // namespace player
