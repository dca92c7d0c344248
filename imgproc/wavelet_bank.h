// CWaveletBank: the biorthogonal 6/10 wavelet over a float work area, forward
// and inverse, several levels (internal to the library). Each level transforms
// every row and then every column of the current region (the inverse: columns,
// then rows); the next region is the top-left quadrant, its sides halved and
// rounded up. Signals are extended symmetrically, so any length from 1 up
// reconstructs exactly up to float rounding.
//
// The filter bank has one form: its arithmetic is the same for every
// processor (4 rows or columns at a time in vector registers, the rest one at
// a time, in the same order).
#pragma once

#include <cstddef>
#include <vector>

namespace imgproc {

// Analysis low-pass (6 taps) and high-pass (10 taps); synthesis low-pass (10) and high-pass (6).
constexpr float kAnalysisLow[6] = {-0.12907776f, 0.04769893f, 0.78848559f, 0.78848559f, 0.04769893f, -0.12907776f};
constexpr float kAnalysisHigh[10] = {0.018914228f, -0.0069894954f, -0.067236938f, -0.13338922f,  0.61505079f,
                                     -0.61505079f, 0.13338922f,    0.067236938f,  0.0069894954f, -0.018914228f};
constexpr float kSynthesisLow[10] = {0.018914228f, 0.0069894954f, -0.067236938f, 0.13338922f,   0.61505079f,
                                     0.61505079f,  0.13338922f,   -0.067236938f, 0.0069894954f, 0.018914228f};
constexpr float kSynthesisHigh[6] = {-0.12907776f, -0.04769893f, 0.78848559f, -0.78848559f, 0.04769893f, 0.12907776f};

class CWaveletBank {
 public:
  // `work` holds height rows of `stride` floats; the transform covers width x height.
  void Forward(float* work, ptrdiff_t stride, int width, int height, int levels);
  void Inverse(float* work, ptrdiff_t stride, int width, int height, int levels);

  // Size of the approximation band left after `levels` levels.
  static void CoarsestBand(int width, int height, int levels, int* bandWidth, int* bandHeight);

  // Four rows or columns side by side, one float of each.
  typedef float Lanes4 __attribute__((vector_size(16)));

 private:
  std::vector<float> scratch_;  // lines of Lanes4, aligned by hand (malloc may give only 8 bytes)
};

}  // namespace imgproc
