// The plain forms of the inner loops, and the choice of a table.
#include "imgproc/dsp.h"

#include <cmath>
#include <cstring>

#include "imgproc/color_pixels.h"
#include "imgproc/convolve3x3.h"

namespace imgproc {

namespace {

// C++ division truncates toward zero, so a negative inexact quotient is one too high for a floor:
// -50 / 100 gives 0 and is corrected to -1.
int FloorDiv(int a, int b) {  // b > 0
  const int q = a / b;
  return (a % b != 0 && a < 0) ? q - 1 : q;
}

using pixels::ClampByte;

// There are only 256 possible inputs, so the division and clamp run once per byte value and the
// pixels become lookups. With base 128 and scale 150, v = 101 gives -4050, floored to -41, hence
// 87; truncation would give 88.
void ScaleAroundGreyPlain(uint8_t* p, int n, int base, int scale) {
  uint8_t table[256];
  for (int v = 0; v < 256; ++v) table[v] = ClampByte(base + FloorDiv((v - 128) * scale, 100));
  for (int i = 0; i < n; ++i) p[i] = table[p[i]];
}

void SaturationHueRowPlain(const ColorTables& tables, uint8_t* y, uint8_t* u, uint8_t* v, int pairs, int step,
                           int hue) {
  for (int i = 0; i < pairs; ++i) {
    int uSum = 0, vSum = 0;
    // Both pixels of a pair read the same u[i] and v[i], so these are overwritten only after this
    // loop; writing them inside would feed the second pixel altered chroma.
    for (int k = 0; k < 2; ++k) {
      const Bgr rgb = pixels::YuvToRgb(tables, y[2 * i + k], u[i], v[i]);
      Hsl hsl = pixels::RgbToHsl(rgb.r, rgb.g, rgb.b);
      // Adding 360 keeps the left operand of % from going negative for a backward turn: h = 10
      // with hue = -30 gives 340, not -20.
      hsl.h = (hsl.h + hue + 360) % 360;
      hsl.s = std::min(255, std::max(0, hsl.s + step));
      const Bgr out = pixels::HslToRgb(hsl);
      const Yuv yuv = pixels::RgbToYuv(tables, out.b, out.g, out.r);
      y[2 * i + k] = yuv.y;
      uSum += yuv.u;
      vSum += yuv.v;
    }
    u[i] = static_cast<uint8_t>(uSum >> 1);
    v[i] = static_cast<uint8_t>(vSum >> 1);
  }
}

void Yuy2ToPlanarRowPlain(const uint8_t* src, uint8_t* y, uint8_t* u, uint8_t* v, int pairs) {
  for (int i = 0; i < pairs; ++i) {
    y[2 * i] = src[4 * i];
    u[i] = src[4 * i + 1];
    y[2 * i + 1] = src[4 * i + 2];
    v[i] = src[4 * i + 3];
  }
}

void PlanarToYuy2RowPlain(const uint8_t* y, const uint8_t* u, const uint8_t* v, uint8_t* dst, int pairs) {
  for (int i = 0; i < pairs; ++i) {
    dst[4 * i] = y[2 * i];
    dst[4 * i + 1] = u[i];
    dst[4 * i + 2] = y[2 * i + 1];
    dst[4 * i + 3] = v[i];
  }
}

// Each term is shifted before the addition, so the sum is at most 63 + 127 + 63 = 253 and fits a
// byte. The dropped bits are not recovered: a flat area of 255 comes out as 253.
void BlendRowPlain(uint8_t* dst, const uint8_t* a, const uint8_t* b, const uint8_t* c, int n) {
  for (int x = 0; x < n; ++x) dst[x] = static_cast<uint8_t>((a[x] >> 2) + (b[x] >> 1) + (c[x] >> 2));
}

void GreedyRowPlain(uint8_t* v, const uint8_t* a, const uint8_t* c, int n) {
  for (int x = 0; x < n; ++x) {
    const int lo = a[x] < c[x] ? a[x] : c[x];
    const int hi = a[x] < c[x] ? c[x] : a[x];
    // Values equal to a bound are kept. Where a and c are equal the range is one value, so a
    // differing pixel takes exactly that value.
    if (v[x] > hi || v[x] < lo) v[x] = static_cast<uint8_t>((a[x] + c[x]) >> 1);
  }
}

// dst must not be one of the three input lines, since pixel x still needs the unfiltered neighbour
// at x - 1.
void SharpenRowPlain(uint8_t* dst, const uint8_t* above, const uint8_t* cur, const uint8_t* below, int w) {
  const uint8_t* rows[3] = {above, cur, below};
  for (int x = 1; x < w - 1; ++x) {
    dst[x] = ClampByte(Convolve3x3At(rows, x, kSharpenKernel) / kSharpenDivisor);
  }
}

void EdgeRowPlain(uint8_t* dst, const uint8_t* above, const uint8_t* cur, const uint8_t* below, int w) {
  const uint8_t* rows[3] = {above, cur, below};
  for (int x = 1; x < w - 1; ++x) {
    int sum = 0;
    // Absolute values are summed so that responses of opposite sign add up instead of cancelling.
    for (const auto& kernel : kEdgeKernels) sum += std::abs(Convolve3x3At(rows, x, kernel));
    dst[x] = static_cast<uint8_t>(sum > 255 ? 255 : sum);
  }
}

void MixRowPlain(uint8_t* d, const uint8_t* s, const uint8_t* e, int n) {
  // The weights e and 255 - e total 255, so the result lies between s and d and the cast loses
  // nothing. With s = 200, d = 100, e = 51 it is 30600 / 255 = 120.
  for (int x = 0; x < n; ++x) d[x] = static_cast<uint8_t>((s[x] * e[x] + (255 - e[x]) * d[x]) / 255);
}

void BytesToFloatsPlain(const uint8_t* src, float* dst, int n) {
  for (int i = 0; i < n; ++i) dst[i] = static_cast<float>(src[i]);
}

void FloatsToBytesPlain(const float* src, uint8_t* dst, int n) {
  for (int i = 0; i < n; ++i) {
    const float x = src[i] + 0.5f;
    // Written as a negated comparison so that NaN, which compares false with everything, lands
    // here. Both range tests must precede the cast, because converting an out-of-range float to
    // int is undefined.
    if (!(x > 0.0f)) {
      dst[i] = 0;
    } else if (x >= 255.0f) {
      dst[i] = 255;
    } else {
      dst[i] = static_cast<uint8_t>(static_cast<int>(x));
    }
  }
}

void GarrotePlain(float* v, int n, float threshold) {
  const float t2 = threshold * threshold;
  // With threshold 16, a coefficient of 20 becomes 20 - 256 / 20 = 7.2 while 160 only drops to
  // 158.4. A zero coefficient takes the first branch, so it is never a divisor.
  for (int i = 0; i < n; ++i) v[i] = std::fabs(v[i]) <= threshold ? 0.0f : v[i] - t2 / v[i];
}

void CopyPlanePlain(uint8_t* dst, ptrdiff_t dstStride, const uint8_t* src, ptrdiff_t srcStride, int bytes, int rows) {
  if (bytes <= 0 || rows <= 0) return;
  // Rows without gaps form one block, and for a single row the strides do not matter. A negative
  // stride cannot equal bytes, so such planes of several rows go row by row.
  if (rows == 1 || (dstStride == bytes && srcStride == bytes)) {
    std::memcpy(dst, src, static_cast<size_t>(bytes) * (rows == 1 ? 1 : static_cast<size_t>(rows)));
    return;
  }
  for (int r = 0; r < rows; ++r) std::memcpy(dst + r * dstStride, src + r * srcStride, static_cast<size_t>(bytes));
}

// The entries are positional and must follow the member order of DspTable. Blend, sharpen and edge
// share one signature, as do greedy and mix, so swapping them would still compile.
const DspTable kPlain = {
    "plain",
    ScaleAroundGreyPlain,
    SaturationHueRowPlain,
    Yuy2ToPlanarRowPlain,
    PlanarToYuy2RowPlain,
    BlendRowPlain,
    GreedyRowPlain,
    SharpenRowPlain,
    EdgeRowPlain,
    MixRowPlain,
    BytesToFloatsPlain,
    FloatsToBytesPlain,
    GarrotePlain,
    CopyPlanePlain,
};

}  // namespace

const DspTable& PlainDsp() { return kPlain; }

const DspTable& DspFor(CpuFlags flags) {
  const std::vector<const DspTable*> simd = X86DspTables(flags);
  // The list runs from slowest to fastest, hence back(). The reference is to the table itself, not
  // to the local vector, which dies on return.
  return simd.empty() ? kPlain : *simd.back();
}

const DspTable& Dsp() {
  static const DspTable& table = DspFor(GetCpuFlags());
  return table;
}

std::vector<const DspTable*> AllDspFor(CpuFlags flags) {
  std::vector<const DspTable*> tables = {&kPlain};
  for (const DspTable* simd : X86DspTables(flags)) tables.push_back(simd);
  return tables;
}

}  // namespace imgproc
