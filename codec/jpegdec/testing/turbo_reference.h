// libjpeg-turbo as the reference decoder in tests and benchmarks: planar
// YUV with the fast integer transform, packed into YUY2 by the same rule as
// the decoder under test (pixel x takes Cb when even and Cr when odd, from
// the chroma sample that covers it; no interpolation).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace jpegtest {

struct TurboPicture {
  int width = 0, height = 0;
  std::vector<uint8_t> yuy2;
};

// Empty yuy2 when libjpeg-turbo cannot decode the data.
TurboPicture DecodeWithTurbo(const std::vector<uint8_t>& jpeg);

struct Difference {
  int maxAbs = 0;
  double meanAbs = 0;
};
Difference Compare(const uint8_t* a, const uint8_t* b, size_t bytes);

}  // namespace jpegtest
