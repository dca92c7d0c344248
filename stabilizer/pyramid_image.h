// One level of a frame's luma pyramid: each pixel's 8-bit luma value and its
// square side by side, so that a correlation sample costs one product.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace stabilizer {

class CPyramidImage {
 public:
  struct Pixel {
    uint16_t value;
    uint16_t square;
  };

  void Allocate(int width, int height);
  // Level 0 from the Y bytes of a YUY2 frame of stride bytes a row, upside
  // down: the analysis plane's row 0 is the frame's last row.
  void LoadLuma(int width, int height, const uint8_t* frame, int stride);
  // Fills next (already allocated at half this size) with the truncated mean
  // of each 2x2 block; the square is that of the mean.
  void Reduce(CPyramidImage& next) const;

  int Width() const { return width_; }
  int Height() const { return height_; }
  const Pixel* Row(int y) const { return pixels_.data() + size_t(y) * size_t(width_); }
  const Pixel& At(int x, int y) const { return pixels_[size_t(y) * size_t(width_) + size_t(x)]; }

 private:
  int width_ = 0;
  int height_ = 0;
  std::vector<Pixel> pixels_;
};

// Number of pyramid levels of a frame: one per halving while the width or
// the height is still at least 40.
int PyramidLevelCount(int width, int height);

}  // namespace stabilizer
