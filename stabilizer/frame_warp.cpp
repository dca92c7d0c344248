/*
 * Unpacks a YUY2 frame into bordered Y, U and V planes, then walks the output pixels and fetches
 * each from the planes with a separable 4x4 bicubic filter at the position the matrix gives.
 * Per-pixel arithmetic is all integer, with positions in Q26 and weights in Q14. The whole source
 * is copied before the first output byte is written, which is what lets both buffers be the same.
 * The borders are filled only when the size changes, so they must stay untouched between warps.
 */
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

// Horizontal pass of one plane row at column i: Q14 weights, result Q2.
inline int Horizontal(const uint8_t* p, const int32_t* hx) {
  // Dropping 12 of the 14 fraction bits leaves two for the vertical pass, whose shift of 16
  // removes these and its own 14. A flat area of 100 under weights summing to 16384 gives 400 here
  // and 100 there.
  return (p[2] * hx[0] + p[1] * hx[1] + p[0] * hx[2] + p[-1] * hx[3] + 2048) >> 12;
}

// Vertical pass over the rows J+2, J+1, J, J-1 (p at row J-1, column I).
inline int Bicubic(const uint8_t* p, ptrdiff_t stride, const int32_t* hx, const int32_t* hy) {
  const int sm1 = Horizontal(p, hx);
  const int s0 = Horizontal(p + stride, hx);
  const int s1 = Horizontal(p + 2 * stride, hx);
  const int s2 = Horizontal(p + 3 * stride, hx);
  return (s2 * hy[0] + s1 * hy[1] + s0 * hy[2] + sm1 * hy[3] + 32768) >> 16;
}

// One bicubic sample of the three planes at Q26 position (x, y).
inline Sample SampleAt(const uint8_t* const planes[3], ptrdiff_t stride, int width, int height,
                       const BicubicTable& table, int64_t x, int64_t y) {
  const int64_t i = x >> 26;
  const int64_t j = y >> 26;
  // Taps cover i - 1 to i + 2, so i from -3 to width + 1 reads columns -4 to width + 3, exactly
  // the bordered plane. Loosening this test needs a larger kBorder.
  if (i < -3 || i >= width + 2 || j < -3 || j >= height + 2) return Sample{0, 128, 128};
  // Shift and mask also split negative positions correctly: -0.25 gives i = -1 and fraction 768 of
  // 1024.
  const int32_t* hx = table[size_t((x >> 16) & (kFractions - 1))].data();
  const int32_t* hy = table[size_t((y >> 16) & (kFractions - 1))].data();
  const ptrdiff_t at = (ptrdiff_t(j) - 1) * stride + ptrdiff_t(i);
  const uint8_t Y = Clamp255(Bicubic(planes[0] + at, stride, hx, hy));
  if (Y == 0 || Y == 255) return Sample{Y, 128, 128};
  return Sample{Y, Clamp255(Bicubic(planes[1] + at, stride, hx, hy)),
                Clamp255(Bicubic(planes[2] + at, stride, hx, hy))};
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
    // The floor rounds negative weights to nearest, where a bare cast would truncate towards zero.
    // At t = 0.5 and a = -0.6 the outer weights become -1229 and the inner ones 9421, together
    // 16384.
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
  // Pixel pairs share chroma, so an odd width is refused. A refused call leaves destination as it
  // was.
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
  // Planes at the picture's origin; taps reach 4 pixels into the border.
  const uint8_t* const planes[3] = {ws.Y(0), ws.U(0), ws.V(0)};
  const ptrdiff_t stride = ws.Stride();
  for (int r = 0; r < height; ++r) {
    // m[0] and m[1] place output pixel (0, 0) in the source; m[2] and m[3] are the step per
    // column, m[4] and m[5] per row.
    int64_t x = m[0] + int64_t(r) * m[4];
    int64_t y = m[1] + int64_t(r) * m[5];
    uint8_t* d = destination + size_t(r) * size_t(width) * 2;
    for (int c = 0; c < width; c += 2, d += 4) {
      const Sample a = SampleAt(planes, stride, width, height, table, x, y);
      const Sample b = SampleAt(planes, stride, width, height, table, x + m[2], y + m[3]);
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
