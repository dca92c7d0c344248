// Rows of a Windows device-independent bitmap: every row is padded to a
// multiple of 4 bytes. The one rule for strides and picture sizes of DIBs,
// BMP files, JPEG library buffers and print and AVI frames.
#pragma once

#include <cstdint>

namespace base {

// Bytes of one row of `width` pixels, padded to a multiple of 4; 0 for a
// width or bit count that is not positive.
constexpr uint64_t DibStride(int64_t width, int bitsPerPixel) {
  return width <= 0 || bitsPerPixel <= 0 ? 0 : ((uint64_t(width) * uint64_t(bitsPerPixel) + 31) / 32) * 4;
}

// Bytes of the pixels: |height| x stride (a negative height means top-down rows).
constexpr uint64_t DibImageSize(int64_t width, int64_t height, int bitsPerPixel) {
  return uint64_t(height < 0 ? -height : height) * DibStride(width, bitsPerPixel);
}

}  // namespace base
