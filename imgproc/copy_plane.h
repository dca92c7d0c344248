// Two-dimensional copy of a block of bytes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace imgproc {

// Copies `rows` rows of `bytesPerRow` bytes from src (rows srcPitch apart) to
// dst (rows dstPitch apart); nothing when either count is 0 or less.
void CopyPlane(uint8_t* dst, ptrdiff_t dstPitch, const uint8_t* src, ptrdiff_t srcPitch, int bytesPerRow, int rows);

}  // namespace imgproc
