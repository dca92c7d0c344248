/*
 * Builds luma pyramid levels from a YUY2 frame: the first is read from the frame's Y bytes and
 * each further one by halving the level before. A shared table supplies the squares along with the
 * values.
 */
#include "stabilizer/pyramid_image.h"

#include "stabilizer/stabilizer_types.h"

namespace stabilizer {

namespace {

// Each 8-bit value with its square.
struct SquareTable {
  CPyramidImage::Pixel entries[256];
  SquareTable() {
    for (int v = 0; v < 256; ++v) entries[v] = CPyramidImage::Pixel{uint16_t(v), uint16_t(v * v)};
  }
};
const SquareTable kSquares;

}  // namespace

void CPyramidImage::Allocate(int width, int height) {
  width_ = width > 0 ? width : 0;
  height_ = height > 0 ? height : 0;
  pixels_.assign(size_t(width_) * size_t(height_), Pixel{0, 0});
}

void CPyramidImage::LoadLuma(int width, int height, const uint8_t* frame, int stride) {
  if (width != width_ || height != height_) Allocate(width, height);
  for (int y = 0; y < height_; ++y) {
    const uint8_t* src = frame + size_t(height_ - 1 - y) * size_t(stride);
    Pixel* dst = pixels_.data() + size_t(y) * size_t(width_);
    // YUY2 puts a Y byte at every even offset, hence 2 * x.
    for (int x = 0; x < width_; ++x) dst[x] = kSquares.entries[src[2 * x]];
  }
}

// An odd last column or row is dropped: a width of 45 reduces to 22.
void CPyramidImage::Reduce(CPyramidImage& next) const {
  const int w = width_ >> 1;
  const int h = height_ >> 1;
  if (next.width_ != w || next.height_ != h) next.Allocate(w, h);
  for (int y = 0; y < h; ++y) {
    const Pixel* a = Row(2 * y);
    const Pixel* b = Row(2 * y + 1);
    Pixel* dst = next.pixels_.data() + size_t(y) * size_t(w);
    for (int x = 0; x < w; ++x) {
      const unsigned mean = (a[2 * x].value + a[2 * x + 1].value + b[2 * x].value + b[2 * x + 1].value) >> 2;
      dst[x] = kSquares.entries[mean];
    }
  }
}

int PyramidLevelCount(int width, int height) {
  int levels = 0;
  // The longer side decides: 640 x 480 gives five levels, at widths 640, 320, 160, 80 and 40,
  // though the last is only 30 high.
  while (width >= kMinFrameSide || height >= kMinFrameSide) {
    ++levels;
    width >>= 1;
    height >>= 1;
  }
  return levels;
}

}  // namespace stabilizer
