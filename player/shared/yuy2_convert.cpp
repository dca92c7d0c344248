/*
 * Converts YUY2 pixels to RGB with integer factors scaled by 256, two neighbouring pixels sharing
 * one U and V.
 */
#include "player/shared/yuy2_convert.h"

namespace player {

static inline uint8_t Clamp8(int v) { return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); }

Bgr Yuy2PixelToBgr(int y, int u, int v) {
  const int c = y - 16, d = u - 128, e = v - 128;
  // Adding 128 rounds the shift: white (235, 128, 128) gives (298 * 219 + 128) >> 8 = 255.
  return {Clamp8((298 * c + 516 * d + 128) >> 8), Clamp8((298 * c - 100 * d - 208 * e + 128) >> 8),
          Clamp8((298 * c + 409 * e + 128) >> 8)};
}

void Yuy2RowToRgb565(const uint8_t* in, uint16_t* out, int width) {
  for (int x = 0; x < width; ++x) {
    // Pixels 4 and 5 both use bytes 8 to 11.
    const uint8_t* pair = in + (x / 2) * 4;
    const Bgr p = Yuy2PixelToBgr(pair[(x & 1) ? 2 : 0], pair[1], pair[3]);
    out[x] = static_cast<uint16_t>(((p.r >> 3) << 11) | ((p.g >> 2) << 5) | (p.b >> 3));
  }
}

}  // namespace player
