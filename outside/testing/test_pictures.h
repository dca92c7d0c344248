// Synthetic test pictures and picture comparison shared by the outside tests.
#ifndef OUTSIDE_TESTS_TEST_PICTURES_H
#define OUTSIDE_TESTS_TEST_PICTURES_H

#include <cmath>
#include <cstdint>
#include <vector>

namespace outside_test {

// A YUY2 picture with smooth moving gradients and a moving block: easy to code
// well, different from frame to frame.
inline std::vector<uint8_t> MakeYuy2Frame(int width, int height, int index) {
  std::vector<uint8_t> out(size_t(width) * height * 2);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; x += 2) {
      uint8_t* p = &out[(size_t(y) * width + x) * 2];
      const bool block = x >= (index * 4) % width && x < (index * 4) % width + 48 && y >= 32 && y < 96;
      p[0] = uint8_t(block ? 200 : 40 + (x + index * 2) % 160);
      p[2] = uint8_t(block ? 200 : 40 + (x + 1 + index * 2) % 160);
      p[1] = uint8_t(96 + (y * 64) / height);
      p[3] = uint8_t(160 - (x * 64) / width);
    }
  }
  return out;
}

inline std::vector<uint8_t> MakeBgrFrame(int width, int height, int index) {
  std::vector<uint8_t> out(size_t(width) * height * 3);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      uint8_t* p = &out[(size_t(y) * width + x) * 3];
      p[0] = uint8_t((x * 255) / width);
      p[1] = uint8_t((y * 255) / height);
      p[2] = uint8_t((x + y + index * 8) % 256);
    }
  }
  return out;
}

// The 4:2:0 planes (Y, U, V) of a YUY2 picture whose chroma rows come in
// equal pairs (decoded 4:2:0 pictures with doubled chroma lines): compares
// with a decoder's own planar output exactly.
inline std::vector<uint8_t> Yuy2ToI420(const std::vector<uint8_t>& yuy2, int width, int height) {
  std::vector<uint8_t> out(size_t(width) * height * 3 / 2);
  uint8_t* y_plane = out.data();
  uint8_t* u_plane = y_plane + size_t(width) * height;
  uint8_t* v_plane = u_plane + size_t(width / 2) * (height / 2);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; x += 2) {
      const uint8_t* p = &yuy2[(size_t(y) * width + x) * 2];
      y_plane[size_t(y) * width + x] = p[0];
      y_plane[size_t(y) * width + x + 1] = p[2];
      if (y % 2 == 0) {
        u_plane[size_t(y / 2) * (width / 2) + x / 2] = p[1];
        v_plane[size_t(y / 2) * (width / 2) + x / 2] = p[3];
      }
    }
  }
  return out;
}

inline double Psnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  if (a.size() != b.size() || a.empty()) {
    return 0.0;
  }
  double sum = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    const double d = double(a[i]) - double(b[i]);
    sum += d * d;
  }
  if (sum == 0) {
    return 99.0;
  }
  return 10.0 * std::log10(255.0 * 255.0 * double(a.size()) / sum);
}

}  // namespace outside_test

#endif
