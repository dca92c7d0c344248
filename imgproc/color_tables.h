// The colour tables of CColorEngine and the pixel types of its conversions.
#pragma once

#include <cstdint>

namespace imgproc {

// Tables in 64 x fixed point (entry = floor(64 c x + 0.5)) with the BT.601
// studio-swing coefficients; inverse tables take x - 16 for Y and x - 128 for U, V.
struct ColorTables {
  int16_t yFromR[256], yFromG[256], yFromB[256];
  int16_t uFromR[256], uFromG[256], uFromB[256];
  int16_t vFromR[256], vFromG[256], vFromB[256];
  int16_t rFromY[256], rFromU[256], rFromV[256];
  int16_t gFromY[256], gFromU[256], gFromV[256];
  int16_t bFromY[256], bFromU[256], bFromV[256];
  // gamma[g - 1][v] = clamp(floor(255 (v / 255)^(10 / g) + 0.5)) for g = 1..50 (10 is gamma 1.0).
  uint8_t gamma[50][256];
  // The forward entries of R, G and B side by side ({Y, U, V, 0} from yuvFromRgb[0] for R, [1] for G,
  // [2] for B), for loading one pixel's three sums at once.
  int16_t yuvFromRgb[3][256][4];
};

struct Bgr {
  uint8_t b, g, r;
};
struct Yuv {
  uint8_t y, u, v;
};
// Integer HSL: h in degrees 0..359, s and l 0..255.
struct Hsl {
  int h, s, l;
};

}  // namespace imgproc
