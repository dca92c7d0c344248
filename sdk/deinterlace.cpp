/*
 * Blends inner lines in place, saving each original line first because the next line still needs
 * it.
 */
#include "sdk/deinterlace.h"

#include <cstring>
#include <vector>

namespace sdk {

void DeinterlaceBlendYuy2(uint8_t* picture, int width, int height) {
  if (picture == nullptr || width <= 0 || height < 3) return;
  const size_t stride = size_t(width) * 2;
  const size_t n = stride / 8 * 8;
  if (n == 0) return;
  std::vector<uint8_t> above(picture, picture + n);
  std::vector<uint8_t> current(n);
  for (int r = 1; r + 1 < height; ++r) {
    uint8_t* row = picture + size_t(r) * stride;
    const uint8_t* below = row + stride;
    std::memcpy(current.data(), row, n);
    // Shifting before adding keeps the sum within a byte: three values of 255 give 63 + 127 + 63 =
    // 253.
    for (size_t x = 0; x < n; ++x) row[x] = uint8_t((above[x] >> 2) + (current[x] >> 1) + (below[x] >> 2));
    above.swap(current);
  }
}

}  // namespace sdk
