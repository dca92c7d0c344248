// YUY2 pixel conversions for the drawing paths that cannot show YUY2 directly.
#pragma once

#include <cstdint>

namespace player {

struct Bgr {
  uint8_t b, g, r;
};

// BT.601 studio range.
Bgr Yuy2PixelToBgr(int y, int u, int v);
// Converts one row of `width` pixels (width x 2 bytes in) to RGB565 words.
void Yuy2RowToRgb565(const uint8_t* in, uint16_t* out, int width);

}  // namespace player
