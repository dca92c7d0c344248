/*
 * Chooses from a picture's dimensions whether its rows or its pixels are doubled, derives the
 * resulting size, and provides the copying of single rows with doubled pixels.
 */
#include "enhancer/app/picture_doubling.h"

#include <cstring>

namespace enhancer {

Doubling DoublingOf(int width, int height) {
  if (width <= 0 || height <= 0) return Doubling::kNone;
  // 640 x 320 qualifies and 640 x 321 does not. The 64-bit product cannot overflow for large
  // heights.
  if (width >= 640 && int64_t{height} * 2 <= width) return Doubling::kRows;
  if (width < height && (height == 480 || height == 576)) return Doubling::kPixels;
  return Doubling::kNone;
}

PictureSize DoubledSize(int width, int height) {
  switch (DoublingOf(width, height)) {
    case Doubling::kRows:
      return {width, height * 2};
    case Doubling::kPixels:
      return {width * 2, height};
    case Doubling::kNone:
      break;
  }
  return {width, height};
}

void DoubleRgb24Pixels(const uint8_t* source, int width, uint8_t* out) {
  for (int x = 0; x < width; ++x, source += 3, out += 6) {
    std::memcpy(out, source, 3);
    std::memcpy(out + 3, source, 3);
  }
}

// Each 4-byte group holds two pixels sharing one U and V, so both output groups repeat that pair.
// A last unpaired pixel is not copied.
void DoubleYuy2Pixels(const uint8_t* source, int width, uint8_t* out) {
  for (int x = 0; x + 1 < width; x += 2, source += 4, out += 8) {
    const uint8_t y0 = source[0], u = source[1], y1 = source[2], v = source[3];
    const uint8_t pair[8] = {y0, u, y0, v, y1, u, y1, v};
    std::memcpy(out, pair, 8);
  }
}

}  // namespace enhancer
