// AVX2 forms of the loops that gain from 32-byte registers; every other entry
// is the SSE2 form. Each gives exactly the plain form's bytes and floats, with
// unaligned loads and stores; what is left of a line after the last whole
// register goes to the SSE2 form. Built with -mavx2 and run only when the
// processor and the system support AVX2.
#include <immintrin.h>

#include "imgproc/x86/dsp_x86.h"

namespace imgproc {

namespace {

__m256i Load32(const uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
void Store32(uint8_t* p, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
// 16 bytes widened to 16 words.
__m256i Words(const uint8_t* p) { return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))); }
// Two vectors of 16 words packed (saturated) back to 32 bytes in order.
__m256i PackInOrder(__m256i lo, __m256i hi) {
  // The 256-bit pack works within each 128-bit half, so its quarters come out as lo low, hi low,
  // lo high, hi high. Swapping the middle two restores pixel order.
  return _mm256_permute4x64_epi64(_mm256_packus_epi16(lo, hi), _MM_SHUFFLE(3, 1, 2, 0));
}

// The SSE2 form's arithmetic (see ScaleWords there), 16 words at a time.
__m256i ScaleWords(__m256i v, __m256i scale, __m256i offset, __m256i baseMinus256) {
  // The offset biases the product by 25600, so t is (v - 128) * scale + 25600. It fits an unsigned
  // word for scales 0 to 200; at 201 a black pixel would already wrap below zero.
  const __m256i t = _mm256_add_epi16(_mm256_mullo_epi16(v, scale), offset);
  // Divides t by 100: a shift by 2, then 20972 / 2^19 standing in for 1/25. With v 200, scale 150
  // and base 128, t is 36400, q is 364, and adding base - 256 gives 236.
  const __m256i q = _mm256_srli_epi16(_mm256_mulhi_epu16(_mm256_srli_epi16(t, 2), _mm256_set1_epi16(20972)), 3);
  return _mm256_add_epi16(q, baseMinus256);
}

void ScaleAroundGreyAvx2(uint8_t* p, int n, int base, int scale) {
  const __m256i s = _mm256_set1_epi16(static_cast<int16_t>(scale));
  const __m256i offset = _mm256_set1_epi16(static_cast<int16_t>(25600 - 128 * scale));
  const __m256i b = _mm256_set1_epi16(static_cast<int16_t>(base - 256));
  int x = 0;
  for (; x + 32 <= n; x += 32) {
    const __m256i lo = ScaleWords(Words(p + x), s, offset, b);
    const __m256i hi = ScaleWords(Words(p + x + 16), s, offset, b);
    Store32(p + x, PackInOrder(lo, hi));
  }
  Sse2Dsp().scaleAroundGrey(p + x, n - x, base, scale);
}

void BlendRowAvx2(uint8_t* dst, const uint8_t* a, const uint8_t* b, const uint8_t* c, int n) {
  const __m256i m2 = _mm256_set1_epi8(0x3F), m1 = _mm256_set1_epi8(0x7F);
  int x = 0;
  for (; x + 32 <= n; x += 32) {
    // The shifts act on 16-bit words, so bits of the upper byte slide into the lower one; the
    // masks clear them. Each term is truncated before the sum, which therefore peaks at 63 + 127 +
    // 63 = 253 and cannot overflow a byte.
    const __m256i qa = _mm256_and_si256(_mm256_srli_epi16(Load32(a + x), 2), m2);
    const __m256i hb = _mm256_and_si256(_mm256_srli_epi16(Load32(b + x), 1), m1);
    const __m256i qc = _mm256_and_si256(_mm256_srli_epi16(Load32(c + x), 2), m2);
    Store32(dst + x, _mm256_add_epi8(_mm256_add_epi8(qa, hb), qc));
  }
  Sse2Dsp().blendRow(dst + x, a + x, b + x, c + x, n - x);
}

void GreedyRowAvx2(uint8_t* v, const uint8_t* a, const uint8_t* c, int n) {
  const __m256i zero = _mm256_setzero_si256(), one = _mm256_set1_epi8(1);
  int x = 0;
  for (; x + 32 <= n; x += 32) {
    const __m256i va = Load32(a + x), vc = Load32(c + x), vv = Load32(v + x);
    const __m256i hi = _mm256_max_epu8(va, vc), lo = _mm256_min_epu8(va, vc);
    // A saturating difference is zero exactly when v does not pass the bound, which serves as an
    // unsigned compare. Values equal to either neighbour count as inside and are kept.
    const __m256i inside = _mm256_and_si256(_mm256_cmpeq_epi8(_mm256_subs_epu8(vv, hi), zero),
                                            _mm256_cmpeq_epi8(_mm256_subs_epu8(lo, vv), zero));
    // The average rounds up, so the odd bit is taken off again: 10 and 13 average to 12, corrected
    // to 11.
    const __m256i mean = _mm256_sub_epi8(_mm256_avg_epu8(va, vc), _mm256_and_si256(_mm256_xor_si256(va, vc), one));
    Store32(v + x, _mm256_blendv_epi8(mean, vv, inside));
  }
  Sse2Dsp().greedyRow(v + x, a + x, c + x, n - x);
}

// Weights s by e and d by 255 - e. The sum is at most 65025, so it fits an unsigned word.
__m256i MixWords(__m256i s, __m256i e, __m256i d) {
  const __m256i v =
      _mm256_add_epi16(_mm256_mullo_epi16(s, e), _mm256_mullo_epi16(_mm256_sub_epi16(_mm256_set1_epi16(255), e), d));
  // Exact truncating division by 255: s 200, e 128, d 100 give v 38300, then (38300 + 1 + 149) >>
  // 8 = 150.
  return _mm256_srli_epi16(_mm256_add_epi16(_mm256_add_epi16(v, _mm256_set1_epi16(1)), _mm256_srli_epi16(v, 8)), 8);
}

void MixRowAvx2(uint8_t* d, const uint8_t* s, const uint8_t* e, int n) {
  int x = 0;
  for (; x + 32 <= n; x += 32) {
    const __m256i lo = MixWords(Words(s + x), Words(e + x), Words(d + x));
    const __m256i hi = MixWords(Words(s + x + 16), Words(e + x + 16), Words(d + x + 16));
    Store32(d + x, PackInOrder(lo, hi));
  }
  Sse2Dsp().mixRow(d + x, s + x, e + x, n - x);
}

void BytesToFloatsAvx2(const uint8_t* src, float* dst, int n) {
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    // Loads just 8 bytes, so the last round never reads beyond src + n.
    const __m256i v = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(src + i)));
    _mm256_storeu_ps(dst + i, _mm256_cvtepi32_ps(v));
  }
  Sse2Dsp().bytesToFloats(src + i, dst + i, n - i);
}

__m256i RoundClamp(const float* p) {
  const __m256 x = _mm256_add_ps(_mm256_loadu_ps(p), _mm256_set1_ps(0.5f));
  // Clamping comes before the conversion, which cannot represent huge floats. The operand order of
  // max also turns NaN into 0.
  return _mm256_cvttps_epi32(_mm256_min_ps(_mm256_max_ps(x, _mm256_setzero_ps()), _mm256_set1_ps(255.0f)));
}

void FloatsToBytesAvx2(const float* src, uint8_t* dst, int n) {
  // Both packs work per 128-bit half, leaving the groups of four bytes interleaved; this order
  // puts them back in sequence.
  const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
  int i = 0;
  for (; i + 32 <= n; i += 32) {
    const __m256i ab = _mm256_packs_epi32(RoundClamp(src + i), RoundClamp(src + i + 8));
    const __m256i cd = _mm256_packs_epi32(RoundClamp(src + i + 16), RoundClamp(src + i + 24));
    Store32(dst + i, _mm256_permutevar8x32_epi32(_mm256_packus_epi16(ab, cd), order));
  }
  Sse2Dsp().floatsToBytes(src + i, dst + i, n - i);
}

void GarroteAvx2(float* v, int n, float threshold) {
  const __m256 t = _mm256_set1_ps(threshold), tt = _mm256_set1_ps(threshold * threshold);
  const __m256 sign = _mm256_set1_ps(-0.0f);
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m256 x = _mm256_loadu_ps(v + i);
    const __m256 small = _mm256_cmp_ps(_mm256_andnot_ps(sign, x), t, _CMP_LE_OQ);
    // Yields x - t*t/x, or +0 where |x| <= t: with threshold 2, 4 becomes 3 and -2 becomes 0. The
    // mask also discards the quotient of a division by zero.
    _mm256_storeu_ps(v + i, _mm256_andnot_ps(small, _mm256_sub_ps(x, _mm256_div_ps(tt, x))));
  }
  Sse2Dsp().garrote(v + i, n - i, threshold);
}

DspTable MakeAvx2Table() {
  // Starting from a full copy means an entry not replaced below still points to a working routine.
  DspTable table = Sse2Dsp();
  table.name = "avx2";
  table.scaleAroundGrey = ScaleAroundGreyAvx2;
  table.blendRow = BlendRowAvx2;
  table.greedyRow = GreedyRowAvx2;
  table.mixRow = MixRowAvx2;
  table.bytesToFloats = BytesToFloatsAvx2;
  table.floatsToBytes = FloatsToBytesAvx2;
  table.garrote = GarroteAvx2;
  return table;
}

}  // namespace

const DspTable& Avx2Dsp() {
  // Built on the first call and kept until the program ends, so callers may hold the reference.
  static const DspTable table = MakeAvx2Table();
  return table;
}

}  // namespace imgproc
