// Small BMP builders for the picture tests: every header field can be set,
// so a test states exactly which malformed file it feeds a loader.
#pragma once

#include <cstdint>
#include <vector>

#include "player/shared/bmp_format.h"

namespace player {

namespace testbmp {

struct BmpDescription {
  int width = 8;
  int height = 8;  // negative: top-down
  int bits = 24;
  uint32_t infoSize = 40;
  uint32_t compression = 0;
  uint32_t sizeImage = 0;
  uint32_t clrUsed = 0;
  uint32_t paletteEntries = 0;  // entries actually written after the header
  int pixelOffsetDelta = 0;     // added to the natural pixel offset
};

uint64_t Stride(int width, int bits);
uint64_t PixelBytes(int width, int height, int bits);

// Deterministic pixel rows (padding bytes zero), varied enough to look like a picture.
std::vector<uint8_t> PatternPixels(int width, int height, int bits, uint32_t seed);
std::vector<player::RgbQuad> PatternPalette(uint32_t entries);

// A BMP file: headers from `layout`, then the palette, then `pixels` as given.
std::vector<uint8_t> MakeBmp(const BmpDescription& layout, const std::vector<uint8_t>& pixels,
                             const std::vector<player::RgbQuad>& palette = {});

}  // namespace testbmp

}  // namespace player
