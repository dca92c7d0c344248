// Vertical flip of an unpadded picture in place.
#pragma once
#include <cstdint>

namespace storage {

// Swaps row k with row height - 1 - k for k below height / 2; a row is
// (bitsPerPixel x width + 7) / 8 bytes. Rows of any length; nothing happens
// for bad arguments.
void FlipRowsVertically(uint8_t* image, int bitsPerPixel, int height, int width);

}  // namespace storage
