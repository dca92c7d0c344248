#include "stabilizer/frame_warp.h"

#include <cmath>
#include <cstring>

namespace stabilizer {

namespace {

constexpr int kFractions = 1024;

inline uint8_t Clamp255(int v) { return uint8_t(v < 0 ? 0 : (v > 255 ? 255 : v)); }

struct Sample {
  uint8_t y, u, v;
};

// One bicubic sample of the three planes at Q26 position (x, y).
inline Sample SampleAt(WarpWorkspace& ws, const BicubicTable& table, int64_t x, int64_t y) {
  const int64_t i = x >> 26;
  const int64_t j = y >> 26;
  if (i < -3 || i >= ws.Width() + 2 || j < -3 || j >= ws.Height() + 2) return Sample{0, 128, 128};
  const std::array<int32_t, 4>& hx = table[size_t((x >> 16) & (kFractions - 1))];
  const std::array<int32_t, 4>& hy = table[size_t((y >> 16) & (kFractions - 1))];
  const int I = int(i), J = int(j);
  int acc[3] = {32768, 32768, 32768};
  for (int t = 0; t < 4; ++t) {
    const int row = J + 2 - t;  // taps +2, +1, 0, -1
    const uint8_t* planes[3] = {ws.Y(row) + I, ws.U(row) + I, ws.V(row) + I};
    for (int p = 0; p < 3; ++p) {
      const uint8_t* s = planes[p];
      const int h = (s[2] * hx[0] + s[1] * hx[1] + s[0] * hx[2] + s[-1] * hx[3] + 2048) >> 12;
      acc[p] += h * hy[t];
    }
  }
  const uint8_t Y = Clamp255(acc[0] >> 16);
  if (Y == 0 || Y == 255) return Sample{Y, 128, 128};
  return Sample{Y, Clamp255(acc[1] >> 16), Clamp255(acc[2] >> 16)};
}

}  // namespace

BicubicTable BuildBicubicTable(double a) {
  BicubicTable table(kFractions);
  for (int i = 0; i < kFractions; ++i) {
    const double t = i / double(kFractions);
    const double t2 = t * t, t3 = t2 * t;
    const double w[4] = {
        a * (t2 - t3),
        (2 * a + 3) * t2 - (a + 2) * t3 - a * t,
        (a + 2) * t3 - (a + 3) * t2 + 1,
        a * t3 - 2 * a * t2 + a * t,
    };
    for (int k = 0; k < 4; ++k) table[i][k] = int32_t(std::floor(w[k] * 16384.0 + 0.5));
  }
  return table;
}

const BicubicTable& DefaultBicubicTable() {
  static const BicubicTable table = BuildBicubicTable(-0.6);
  return table;
}

void WarpWorkspace::Prepare(int width, int height) {
  if (width == width_ && height == height_) return;
  width_ = width;
  height_ = height;
  const size_t size = size_t(width + 2 * kBorder) * size_t(height + 2 * kBorder);
  y_.assign(size, 0);
  u_.assign(size, 128);
  v_.assign(size, 128);
}

void WarpFrameBicubic(uint8_t* destination, const uint8_t* source, int width, int height,
                      const CorrectionMatrix& matrix, WarpWorkspace& ws, const BicubicTable& table) {
  if (width <= 0 || height <= 0 || width % 2 != 0 || table.size() != size_t(kFractions)) return;
  ws.Prepare(width, height);
  for (int r = 0; r < height; ++r) {
    const uint8_t* s = source + size_t(r) * size_t(width) * 2;
    uint8_t* y = ws.Y(r);
    uint8_t* u = ws.U(r);
    uint8_t* v = ws.V(r);
    for (int x = 0; x < width; x += 2, s += 4) {
      y[x] = s[0];
      y[x + 1] = s[2];
      u[x] = u[x + 1] = s[1];
      v[x] = v[x + 1] = s[3];
    }
  }
  const int64_t* m = matrix.m;
  for (int r = 0; r < height; ++r) {
    int64_t x = m[0] + int64_t(r) * m[4];
    int64_t y = m[1] + int64_t(r) * m[5];
    uint8_t* d = destination + size_t(r) * size_t(width) * 2;
    for (int c = 0; c < width; c += 2, d += 4) {
      const Sample a = SampleAt(ws, table, x, y);
      const Sample b = SampleAt(ws, table, x + m[2], y + m[3]);
      d[0] = a.y;
      d[1] = uint8_t((a.u + b.u) >> 1);
      d[2] = b.y;
      d[3] = uint8_t((a.v + b.v) >> 1);
      x += 2 * m[2];
      y += 2 * m[3];
    }
  }
}

}  // namespace stabilizer
