// Test pictures for the image-processing kernels: planes and frames that own
// their bytes, with a chosen misalignment of the first line and padding
// between lines, so kernels meet lines that are not 16-byte aligned; and the
// means to fill and compare them.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

#include "imgproc/image_types.h"

namespace imgproc::testing {

// One plane of width x height bytes whose first line starts `offset` bytes
// after a 16-byte boundary and whose lines are `pad` bytes longer than the width.
class TestPlane {
 public:
  TestPlane(int width, int height, int offset = 0, int pad = 0);
  TestPlane(const TestPlane& other);
  TestPlane& operator=(const TestPlane& other) = delete;

  PlaneRef Ref() { return {data_, stride_, width_, height_}; }
  uint8_t& At(int x, int y) { return data_[y * stride_ + x]; }
  uint8_t At(int x, int y) const { return data_[y * stride_ + x]; }
  int Width() const { return width_; }
  int Height() const { return height_; }

  void Fill(uint8_t value);
  void FillRandom(std::mt19937& rng);
  // Rows top to bottom, each a string of values.
  void Set(const std::vector<std::vector<int>>& rows);
  // The picture bytes only (no padding), row by row.
  std::vector<uint8_t> Bytes() const;
  // True when the padding still holds the guard bytes written at construction.
  bool GuardsIntact() const;

 private:
  int width_, height_, offset_;
  ptrdiff_t stride_;
  std::vector<uint8_t> storage_;
  uint8_t* data_;
};

// A planar 4:2:2 frame of three TestPlanes.
class TestFrame {
 public:
  TestFrame(int width, int height, int offset = 0, int pad = 0);

  Yuv422Frame Ref();
  TestPlane& Y() { return y_; }
  TestPlane& U() { return u_; }
  TestPlane& V() { return v_; }
  const TestPlane& Y() const { return y_; }
  const TestPlane& U() const { return u_; }
  const TestPlane& V() const { return v_; }
  void FillRandom(std::mt19937& rng);
  std::vector<uint8_t> Bytes() const;
  bool GuardsIntact() const;

 private:
  TestPlane y_, u_, v_;
};

}  // namespace imgproc::testing
