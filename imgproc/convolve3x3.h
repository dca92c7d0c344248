// The 3 x 3 kernels of sharpening and of the noise reduction's edge map, and
// the sum of one kernel at one pixel (internal to the library).
#pragma once

#include <cstdint>

namespace imgproc {

// Kernels are nine entries row by row from the top, each row left to right.
constexpr int kSharpenKernel[9] = {-1, -1, -1, -1, 15, -1, -1, -1, -1};
constexpr int kSharpenDivisor = 7;  // the sum of the kernel's entries

// Edge strength: horizontal, vertical and the two diagonal gradients.
constexpr int kEdgeKernels[4][9] = {
    {-1, -1, -1, 0, 0, 0, 1, 1, 1},
    {-1, 0, 1, -1, 0, 1, -1, 0, 1},
    {0, 1, 1, -1, 0, 1, -1, -1, 0},
    {-1, -1, 0, -1, 0, 1, 0, 1, 1},
};

// Sum of kernel entry times byte over the neighbourhood of column x of
// rows[1], with rows[0] above and rows[2] below.
inline int Convolve3x3At(const uint8_t* const rows[3], int x, const int* kernel) {
  int s = 0;
  for (int r = 0; r < 3; ++r) {
    s += kernel[3 * r] * rows[r][x - 1] + kernel[3 * r + 1] * rows[r][x] + kernel[3 * r + 2] * rows[r][x + 1];
  }
  return s;
}

}  // namespace imgproc
