// How the enhancer shows and writes pictures of odd shapes: one field of an
// interlaced frame (at least 640 wide, at most half as high as wide) gets
// every row twice, and a narrow picture (narrower than high, 480 or 576 high)
// every pixel twice. The view, BMP save, print and the exports share the rule.
#pragma once

#include <cstdint>

namespace enhancer {

enum class Doubling { kNone, kRows, kPixels };

Doubling DoublingOf(int width, int height);

struct PictureSize {
  int width = 0;
  int height = 0;
  bool operator==(const PictureSize& o) const { return width == o.width && height == o.height; }
  bool operator!=(const PictureSize& o) const { return !(*this == o); }
};

// The size a picture is shown or written at.
PictureSize DoubledSize(int width, int height);

// Copies one row of `width` RGB24 pixels with every pixel twice (B G R B G R).
void DoubleRgb24Pixels(const uint8_t* source, int width, uint8_t* out);
// Copies one row of `width` YUY2 pixels (width even) with every pixel twice:
// Y0 U Y1 V becomes Y0 U Y0 V Y1 U Y1 V.
void DoubleYuy2Pixels(const uint8_t* source, int width, uint8_t* out);

}  // namespace enhancer
