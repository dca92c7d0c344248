/*
 * Turns a picture upside down in place, swapping rows from the outside inwards.
 */
#include "storage/picture_flip.h"

#include <algorithm>
#include <cstddef>

namespace storage {

void FlipRowsVertically(uint8_t* image, int bitsPerPixel, int height, int width) {
  if (image == nullptr || bitsPerPixel <= 0 || height <= 1 || width <= 0) {
    return;
  }
  const size_t row = (size_t(bitsPerPixel) * size_t(width) + 7) / 8;
  // With an odd height the middle row stays: 5 rows swap 0 with 4 and 1 with 3.
  for (int k = 0; k < height / 2; ++k) {
    uint8_t* top = image + size_t(k) * row;
    uint8_t* bottom = image + size_t(height - 1 - k) * row;
    std::swap_ranges(top, top + row, bottom);
  }
}

}  // namespace storage
