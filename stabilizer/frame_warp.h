// Resampling of a YUY2 frame through a correction matrix with a fixed-point
// bicubic filter (Keys' cubic convolution, a = -0.6). Luma and chroma are
// sampled at full resolution from padded planes; samples more than three
// pixels outside the frame are black.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "stabilizer/stabilizer_types.h"

namespace stabilizer {

// 1,024 fractions, four Q14 weights each, for the taps at +2, +1, 0, -1.
using BicubicTable = std::vector<std::array<int32_t, 4>>;
BicubicTable BuildBicubicTable(double a);
// The table of a = -0.6, built once.
const BicubicTable& DefaultBicubicTable();

// The padded Y, U and V planes one warp works in. Each thread that warps
// keeps its own, so warps on several threads never share memory.
class WarpWorkspace {
 public:
  static constexpr int kBorder = 4;
  void Prepare(int width, int height);
  int Width() const { return width_; }
  int Height() const { return height_; }
  int Stride() const { return width_ + 2 * kBorder; }
  // Row r (may be -4..height+3) of a plane, at column 0 of the picture.
  uint8_t* Y(int r) { return y_.data() + size_t(r + kBorder) * Stride() + kBorder; }
  uint8_t* U(int r) { return u_.data() + size_t(r + kBorder) * Stride() + kBorder; }
  uint8_t* V(int r) { return v_.data() + size_t(r + kBorder) * Stride() + kBorder; }

 private:
  int width_ = 0;
  int height_ = 0;
  std::vector<uint8_t> y_, u_, v_;
};

// Writes the warped picture of source into destination (both width x height
// YUY2; they may be the same buffer).
void WarpFrameBicubic(uint8_t* destination, const uint8_t* source, int width, int height,
                      const CorrectionMatrix& matrix, WarpWorkspace& workspace,
                      const BicubicTable& table = DefaultBicubicTable());

}  // namespace stabilizer
