/*
 * Turns quantised coefficients into 8-bit samples with a multiplication by the quantiser, a column
 * pass, a row pass and a final shift, offset and clamp. PrescaleQuantiser folds the AAN scale
 * factors into the quantiser table beforehand, so the passes themselves need few multiplications.
 * The plain and SSE2 routines do the same 16-bit wrapping operations, so a change to the
 * arithmetic of one has to be made in the other too.
 */
#include "codec/jpegdec/jpeg_idct.h"

#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace jpegdec {
namespace {

// Constants of the 1-D transform, 14-bit fixed point.
constexpr int16_t kC23170 = 23170;  // sqrt(2)
// Each constant is its factor times 16384, so 30273 stands for about 1.8477; int16_t can hold only
// factors below 2 at this scale.
constexpr int16_t kCm30353 = -30353;
constexpr int16_t kCm12540 = -12540;
constexpr int16_t kC30273 = 30273;

// Reduces modulo 65536 as the 16-bit SSE2 lanes do: 40000 becomes -25536. Saturating here would
// make the two forms differ on extreme coefficients.
inline int16_t Wrap(int v) { return static_cast<int16_t>(static_cast<uint16_t>(v)); }
inline int16_t Add(int16_t a, int16_t b) { return Wrap(a + b); }
inline int16_t Sub(int16_t a, int16_t b) { return Wrap(a - b); }
// High 16 bits of (4 x) * c, with 4 x kept in 16 bits.
inline int16_t MulHigh(int16_t x, int16_t c) {
  // The factor 4 makes up for the 14-bit constants, since 2 + 14 bits leave with the shift by 16.
  // The shift is done on an unsigned value because x may be negative.
  const int16_t x4 = Wrap(static_cast<uint16_t>(x) << 2);
  return static_cast<int16_t>((static_cast<int32_t>(x4) * c) >> 16);
}

// Works in place on eight values `step` apart: 8 walks a column, 1 a row. The inputs are read into
// locals first because the outputs overwrite them. Odd inputs give t4 to t7, even ones t0 to t3,
// and their sums and differences give mirrored outputs.
inline void Transform1D(int16_t* v, int step) {
  const int16_t c0 = v[0], c1 = v[step], c2 = v[2 * step], c3 = v[3 * step];
  const int16_t c4 = v[4 * step], c5 = v[5 * step], c6 = v[6 * step], c7 = v[7 * step];
  const int16_t z13 = Add(c5, c3), z10 = Sub(c5, c3), z11 = Add(c1, c7), z12 = Sub(c1, c7);
  const int16_t t7 = Add(z11, z13);
  const int16_t t11 = MulHigh(Sub(z11, z13), kC23170);
  const int16_t t10 = Add(MulHigh(z10, kCm30353), MulHigh(z12, kCm12540));
  const int16_t t12 = Add(MulHigh(z10, kCm12540), MulHigh(z12, kC30273));
  const int16_t t6 = Sub(t12, t7), t5 = Sub(t11, t6), t4 = Add(t10, t5);
  const int16_t e10 = Add(c0, c4), e11 = Sub(c0, c4), e13 = Add(c2, c6);
  const int16_t e12 = Sub(MulHigh(Sub(c2, c6), kC23170), e13);
  const int16_t t0 = Add(e10, e13), t3 = Sub(e10, e13), t1 = Add(e11, e12), t2 = Sub(e11, e12);
  v[0] = Add(t0, t7);
  v[7 * step] = Sub(t0, t7);
  v[step] = Add(t1, t6);
  v[6 * step] = Sub(t1, t6);
  v[2 * step] = Add(t2, t5);
  v[5 * step] = Sub(t2, t5);
  // The signs are swapped for this pair: the sum goes to output 4 and the difference to output 3.
  v[4 * step] = Add(t3, t4);
  v[3 * step] = Sub(t3, t4);
}

inline uint8_t ToSample(int16_t v) {
  // Quantiser entry 0 is stored as 4 q, so the shift by 5 leaves dc * q / 8: dc 10 with q 16 gives
  // 640 >> 5 = 20, sample 148.
  const int s = (v >> 5) + 128;
  return static_cast<uint8_t>(s < 0 ? 0 : (s > 255 ? 255 : s));
}

}  // namespace

// The table is filled once, on the first call, and the static initialiser makes concurrent first
// calls wait for it. Each entry is the product of a row and a column factor: entry 0 is 16384,
// entry 1 is 22725.
int AanScale(int n) {
  static const int* table = [] {
    static int s[64];
    const double pi = std::acos(-1.0);
    for (int i = 0; i < 64; ++i) {
      const int u = i / 8, v = i % 8;
      const double fu = u == 0 ? 1.0 : std::sqrt(2.0) * std::cos(u * pi / 16);
      const double fv = v == 0 ? 1.0 : std::sqrt(2.0) * std::cos(v * pi / 16);
      s[i] = static_cast<int>(std::lround(16384.0 * fu * fv));
    }
    return s;
  }();
  return table[n & 63];
}

int16_t PrescaleQuantiser(uint32_t q, int n) {
  // Dropping 12 of the 14 fraction bits keeps two; 2048 rounds to nearest. q = 16 at position 1
  // gives (363600 + 2048) >> 12 = 89, where truncation would give 88.
  const uint32_t scaled = (q * static_cast<uint32_t>(AanScale(n)) + 2048u) >> 12;
  return static_cast<int16_t>(static_cast<uint16_t>(scaled));
}

void IdctBlockPlain(const int16_t* coef, const int16_t* quant, uint8_t* out, ptrdiff_t stride) {
  int16_t w[64];
  for (int i = 0; i < 64; ++i) w[i] = Wrap(coef[i] * quant[i]);
  for (int column = 0; column < 8; ++column) Transform1D(w + column, 8);
  for (int row = 0; row < 8; ++row) {
    Transform1D(w + row * 8, 1);
    for (int x = 0; x < 8; ++x) out[row * stride + x] = ToSample(w[row * 8 + x]);
  }
}

// With only c0 set, Transform1D copies it to all eight outputs, so both passes would just spread
// this product over the block.
void IdctBlockDcOnly(int16_t dc, int16_t quant0, uint8_t* out, ptrdiff_t stride) {
  const uint8_t sample = ToSample(Wrap(dc * quant0));
  for (int row = 0; row < 8; ++row) std::memset(out + row * stride, sample, 8);
}

#if defined(__SSE2__)
namespace {

// _mm_mulhi_epi16 keeps the high half of each signed product, which matches the shift by 16 in
// MulHigh.
inline __m128i MulHighV(__m128i x, __m128i c) { return _mm_mulhi_epi16(_mm_slli_epi16(x, 2), c); }

// Eight 1-D transforms at once: lane i of v[0..7] holds inputs c0..c7 of transform i.
inline void Transform1DV(__m128i* v) {
  const __m128i k23170 = _mm_set1_epi16(kC23170), km30353 = _mm_set1_epi16(kCm30353);
  const __m128i km12540 = _mm_set1_epi16(kCm12540), k30273 = _mm_set1_epi16(kC30273);
  const __m128i z13 = _mm_add_epi16(v[5], v[3]), z10 = _mm_sub_epi16(v[5], v[3]);
  const __m128i z11 = _mm_add_epi16(v[1], v[7]), z12 = _mm_sub_epi16(v[1], v[7]);
  const __m128i t7 = _mm_add_epi16(z11, z13);
  const __m128i t11 = MulHighV(_mm_sub_epi16(z11, z13), k23170);
  const __m128i t10 = _mm_add_epi16(MulHighV(z10, km30353), MulHighV(z12, km12540));
  const __m128i t12 = _mm_add_epi16(MulHighV(z10, km12540), MulHighV(z12, k30273));
  const __m128i t6 = _mm_sub_epi16(t12, t7), t5 = _mm_sub_epi16(t11, t6), t4 = _mm_add_epi16(t10, t5);
  const __m128i e10 = _mm_add_epi16(v[0], v[4]), e11 = _mm_sub_epi16(v[0], v[4]);
  const __m128i e13 = _mm_add_epi16(v[2], v[6]);
  const __m128i e12 = _mm_sub_epi16(MulHighV(_mm_sub_epi16(v[2], v[6]), k23170), e13);
  const __m128i t0 = _mm_add_epi16(e10, e13), t3 = _mm_sub_epi16(e10, e13);
  const __m128i t1 = _mm_add_epi16(e11, e12), t2 = _mm_sub_epi16(e11, e12);
  v[0] = _mm_add_epi16(t0, t7);
  v[7] = _mm_sub_epi16(t0, t7);
  v[1] = _mm_add_epi16(t1, t6);
  v[6] = _mm_sub_epi16(t1, t6);
  v[2] = _mm_add_epi16(t2, t5);
  v[5] = _mm_sub_epi16(t2, t5);
  v[4] = _mm_add_epi16(t3, t4);
  v[3] = _mm_sub_epi16(t3, t4);
}

// Interleaves 16-, 32- and then 64-bit units, so that lane c of v[r] ends up in lane r of v[c].
// For example, b0 holds lanes 0 and 1 of rows 0 to 3, and joined with b4 from rows 4 to 7 it makes
// the new v[0] and v[1].
inline void Transpose8x8(__m128i* v) {
  const __m128i a0 = _mm_unpacklo_epi16(v[0], v[1]), a1 = _mm_unpackhi_epi16(v[0], v[1]);
  const __m128i a2 = _mm_unpacklo_epi16(v[2], v[3]), a3 = _mm_unpackhi_epi16(v[2], v[3]);
  const __m128i a4 = _mm_unpacklo_epi16(v[4], v[5]), a5 = _mm_unpackhi_epi16(v[4], v[5]);
  const __m128i a6 = _mm_unpacklo_epi16(v[6], v[7]), a7 = _mm_unpackhi_epi16(v[6], v[7]);
  const __m128i b0 = _mm_unpacklo_epi32(a0, a2), b1 = _mm_unpackhi_epi32(a0, a2);
  const __m128i b2 = _mm_unpacklo_epi32(a1, a3), b3 = _mm_unpackhi_epi32(a1, a3);
  const __m128i b4 = _mm_unpacklo_epi32(a4, a6), b5 = _mm_unpackhi_epi32(a4, a6);
  const __m128i b6 = _mm_unpacklo_epi32(a5, a7), b7 = _mm_unpackhi_epi32(a5, a7);
  v[0] = _mm_unpacklo_epi64(b0, b4);
  v[1] = _mm_unpackhi_epi64(b0, b4);
  v[2] = _mm_unpacklo_epi64(b1, b5);
  v[3] = _mm_unpackhi_epi64(b1, b5);
  v[4] = _mm_unpacklo_epi64(b2, b6);
  v[5] = _mm_unpackhi_epi64(b2, b6);
  v[6] = _mm_unpacklo_epi64(b3, b7);
  v[7] = _mm_unpackhi_epi64(b3, b7);
}

}  // namespace

void IdctBlockSse2(const int16_t* coef, const int16_t* quant, uint8_t* out, ptrdiff_t stride) {
  __m128i v[8];
  for (int r = 0; r < 8; ++r) {
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(coef + 8 * r));
    const __m128i q = _mm_loadu_si128(reinterpret_cast<const __m128i*>(quant + 8 * r));
    v[r] = _mm_mullo_epi16(c, q);
  }
  Transform1DV(v);  // columns: lane = column
  // The vector transform combines whole registers, so rows have to become lanes before the second
  // pass; the later transpose restores row order for storing.
  Transpose8x8(v);
  Transform1DV(v);  // rows: lane = row
  Transpose8x8(v);
  const __m128i bias = _mm_set1_epi16(128);
  for (int r = 0; r < 8; r += 2) {
    const __m128i a = _mm_add_epi16(_mm_srai_epi16(v[r], 5), bias);
    const __m128i b = _mm_add_epi16(_mm_srai_epi16(v[r + 1], 5), bias);
    // Unsigned saturation does the clamping of ToSample. The bias cannot overflow before it, since
    // shifted values lie between -1024 and 1023. The low 8 bytes are row r, the high 8 row r + 1.
    const __m128i packed = _mm_packus_epi16(a, b);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + r * stride), packed);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + (r + 1) * stride), _mm_srli_si128(packed, 8));
  }
}
#endif

}  // namespace jpegdec
