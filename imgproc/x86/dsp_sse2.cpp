// SSE2 forms of the inner loops. Each gives exactly the plain form's bytes and
// floats; lines need no alignment (unaligned loads and stores throughout), and
// whatever is left of a line after the last whole vector is done one sample at
// a time with the plain arithmetic.
#include <emmintrin.h>

#include <cmath>
#include <cstdlib>

#include "imgproc/color_tables.h"
#include "imgproc/convolve3x3.h"
#include "imgproc/dsp.h"
#include "imgproc/x86/dsp_x86.h"

namespace imgproc {

namespace {

__m128i Load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
void Store(uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
__m128i Load8(const uint8_t* p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)); }

uint8_t ClampByte(int v) { return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); }

int FloorDiv100(int a) {
  const int q = a / 100;
  return (a % 100 != 0 && a < 0) ? q - 1 : q;
}

// base + floor((v - 128) * scale / 100) in 16-bit lanes. t = v * scale +
// 25600 - 128 * scale is (v - 128) * scale + 25600, which lies in 0..51000 and
// so fits an unsigned lane; floor(t / 100) = floor((t >> 2) / 25), and for
// t >> 2 up to 12750 that quotient is the multiply-high by 20972 shifted
// right by 3 (checked for every t). The result, base - 256 + that quotient,
// is saturated to 0..255 when packed.
__m128i ScaleWords(__m128i v, __m128i scale, __m128i offset, __m128i baseMinus256) {
  const __m128i t = _mm_add_epi16(_mm_mullo_epi16(v, scale), offset);
  const __m128i q = _mm_srli_epi16(_mm_mulhi_epu16(_mm_srli_epi16(t, 2), _mm_set1_epi16(20972)), 3);
  return _mm_add_epi16(q, baseMinus256);
}

void ScaleAroundGreySse2(uint8_t* p, int n, int base, int scale) {
  const __m128i zero = _mm_setzero_si128(), s = _mm_set1_epi16(static_cast<int16_t>(scale));
  const __m128i offset = _mm_set1_epi16(static_cast<int16_t>(25600 - 128 * scale));
  const __m128i b = _mm_set1_epi16(static_cast<int16_t>(base - 256));
  int x = 0;
  for (; x + 16 <= n; x += 16) {
    const __m128i v = Load(p + x);
    const __m128i lo = ScaleWords(_mm_unpacklo_epi8(v, zero), s, offset, b);
    const __m128i hi = ScaleWords(_mm_unpackhi_epi8(v, zero), s, offset, b);
    Store(p + x, _mm_packus_epi16(lo, hi));
  }
  for (; x < n; ++x) p[x] = ClampByte(base + FloorDiv100((p[x] - 128) * scale));
}

__m128i Clamp255(__m128i v) { return _mm_min_epi16(_mm_max_epi16(v, _mm_setzero_si128()), _mm_set1_epi16(255)); }
__m128i Select(__m128i mask, __m128i a, __m128i b) {
  return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b));
}

// trunc(scale x num / den) of signed 16-bit lanes, through single-precision
// floats: numerators and denominators stay far below 2^24, where the quotient
// correctly rounded to a float truncates to the exact integer quotient.
// Lanes with den = 0 give -32768 (callers mask them).
__m128i QuotientWords(__m128i num, __m128i den, float scale) {
  const __m128 k = _mm_set1_ps(scale);
  const __m128i numLo = _mm_srai_epi32(_mm_unpacklo_epi16(num, num), 16);
  const __m128i numHi = _mm_srai_epi32(_mm_unpackhi_epi16(num, num), 16);
  const __m128i denLo = _mm_srai_epi32(_mm_unpacklo_epi16(den, den), 16);
  const __m128i denHi = _mm_srai_epi32(_mm_unpackhi_epi16(den, den), 16);
  const __m128 lo = _mm_div_ps(_mm_mul_ps(_mm_cvtepi32_ps(numLo), k), _mm_cvtepi32_ps(denLo));
  const __m128 hi = _mm_div_ps(_mm_mul_ps(_mm_cvtepi32_ps(numHi), k), _mm_cvtepi32_ps(denHi));
  return _mm_packs_epi32(_mm_cvttps_epi32(lo), _mm_cvttps_epi32(hi));
}

// floor(v / 60) for 0 <= v <= 15300: the multiply-high by 17477 shifted right by 4.
__m128i DivideBy60(__m128i v) { return _mm_srli_epi16(_mm_mulhi_epu16(v, _mm_set1_epi16(17477)), 4); }

// One HSL channel for hue h (0..359): rising from m1 to m2 over 0..60, m2 to
// 180, falling to m1 over 180..240, m1 after.
__m128i HslChannelWords(__m128i m1, __m128i m2, __m128i h) {
  const __m128i span = _mm_sub_epi16(m2, m1);
  const __m128i up = _mm_add_epi16(m1, DivideBy60(_mm_mullo_epi16(span, h)));
  const __m128i down = _mm_add_epi16(m1, DivideBy60(_mm_mullo_epi16(span, _mm_sub_epi16(_mm_set1_epi16(240), h))));
  const __m128i below60 = _mm_cmplt_epi16(h, _mm_set1_epi16(60));
  const __m128i below180 = _mm_cmplt_epi16(h, _mm_set1_epi16(180));
  const __m128i below240 = _mm_cmplt_epi16(h, _mm_set1_epi16(240));
  return Select(below60, up, Select(below180, m2, Select(below240, down, m1)));
}

// Saturation and hue, four pixel pairs at a time: table look-ups gather the
// RGB terms, the integer HSL round trip runs in eight 16-bit lanes, and each
// pair's Y, U and V come back from the side-by-side forward tables.
void SaturationHueRowSse2(const ColorTables& t, uint8_t* y, uint8_t* u, uint8_t* v, int pairs, int step, int hue) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i c128 = _mm_set1_epi16(128), c360 = _mm_set1_epi16(360), c359 = _mm_set1_epi16(359);
  const __m128i turn = _mm_set1_epi16(static_cast<int16_t>(hue + 360)),
                add = _mm_set1_epi16(static_cast<int16_t>(step));
  const __m128i yuvBias = _mm_setr_epi16(16, 128, 128, 0, 16, 128, 128, 0);
  alignas(16) int16_t lumaTerm[8], redTerm[8], greenTerm[8], blueTerm[8];
  alignas(16) uint16_t red[8], green[8], blue[8];
  int i = 0;
  for (; i + 4 <= pairs; i += 4) {
    // YUV to RGB. The Y tables of R, G and B are one table (same coefficient
    // and offset); the U term of R and the V term of B are zero tables.
    for (int p = 0; p < 8; ++p) lumaTerm[p] = t.rFromY[y[2 * i + p]];
    for (int k = 0; k < 4; ++k) {
      const int cu = u[i + k], cv = v[i + k];
      redTerm[2 * k] = redTerm[2 * k + 1] = static_cast<int16_t>(t.rFromU[cu] + t.rFromV[cv]);
      greenTerm[2 * k] = greenTerm[2 * k + 1] = static_cast<int16_t>(t.gFromU[cu] + t.gFromV[cv]);
      blueTerm[2 * k] = blueTerm[2 * k + 1] = static_cast<int16_t>(t.bFromU[cu] + t.bFromV[cv]);
    }
    const __m128i luma = _mm_load_si128(reinterpret_cast<const __m128i*>(lumaTerm));
    // Saturating adds: only a blue sum can pass 32767, and it clamps to 255 either way.
    const __m128i r =
        Clamp255(_mm_srai_epi16(_mm_adds_epi16(luma, _mm_load_si128(reinterpret_cast<const __m128i*>(redTerm))), 6));
    const __m128i g =
        Clamp255(_mm_srai_epi16(_mm_adds_epi16(luma, _mm_load_si128(reinterpret_cast<const __m128i*>(greenTerm))), 6));
    const __m128i b =
        Clamp255(_mm_srai_epi16(_mm_adds_epi16(luma, _mm_load_si128(reinterpret_cast<const __m128i*>(blueTerm))), 6));

    // RGB to HSL.
    const __m128i mx = _mm_max_epi16(r, _mm_max_epi16(g, b)), mn = _mm_min_epi16(r, _mm_min_epi16(g, b));
    const __m128i sum = _mm_add_epi16(mx, mn), spread = _mm_sub_epi16(mx, mn);
    const __m128i l = _mm_srli_epi16(sum, 1);
    const __m128i grey = _mm_cmpeq_epi16(spread, zero);
    const __m128i dark = _mm_cmplt_epi16(l, c128);
    __m128i s = QuotientWords(spread, Select(dark, sum, _mm_sub_epi16(_mm_set1_epi16(510), sum)), 255.0f);
    const __m128i redMax = _mm_cmpeq_epi16(r, mx);
    const __m128i greenMax = _mm_andnot_si128(redMax, _mm_cmpeq_epi16(g, mx));
    const __m128i blueMax = _mm_andnot_si128(_mm_or_si128(redMax, greenMax), _mm_cmpeq_epi16(zero, zero));
    const __m128i diff = _mm_or_si128(
        _mm_or_si128(_mm_and_si128(redMax, _mm_sub_epi16(g, b)), _mm_and_si128(greenMax, _mm_sub_epi16(b, r))),
        _mm_and_si128(blueMax, _mm_sub_epi16(r, g)));
    const __m128i offset =
        _mm_or_si128(_mm_and_si128(greenMax, _mm_set1_epi16(120)), _mm_and_si128(blueMax, _mm_set1_epi16(240)));
    __m128i h = _mm_add_epi16(QuotientWords(diff, spread, 60.0f), offset);
    h = _mm_add_epi16(h, _mm_and_si128(_mm_cmplt_epi16(h, zero), c360));
    h = _mm_andnot_si128(grey, h);
    s = _mm_andnot_si128(grey, s);

    // Turn the hue, step the saturation.
    h = _mm_add_epi16(h, turn);
    h = _mm_sub_epi16(h, _mm_and_si128(_mm_cmpgt_epi16(h, c359), c360));
    h = _mm_sub_epi16(h, _mm_and_si128(_mm_cmpgt_epi16(h, c359), c360));
    s = Clamp255(_mm_add_epi16(s, add));

    // HSL to RGB. l x s / 255 rounded down: l x s fits an unsigned lane.
    const __m128i ls = _mm_mullo_epi16(l, s);
    const __m128i q = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(ls, _mm_set1_epi16(1)), _mm_srli_epi16(ls, 8)), 8);
    const __m128i m2 = Select(dark, _mm_add_epi16(l, q), _mm_sub_epi16(_mm_add_epi16(l, s), q));
    const __m128i m1 = _mm_sub_epi16(_mm_slli_epi16(l, 1), m2);
    __m128i hr = _mm_add_epi16(h, _mm_set1_epi16(120));
    hr = _mm_sub_epi16(hr, _mm_and_si128(_mm_cmpgt_epi16(hr, c359), c360));
    __m128i hb = _mm_sub_epi16(h, _mm_set1_epi16(120));
    hb = _mm_add_epi16(hb, _mm_and_si128(_mm_cmplt_epi16(hb, zero), c360));
    const __m128i colourless = _mm_cmpeq_epi16(s, zero);
    _mm_store_si128(reinterpret_cast<__m128i*>(red), Clamp255(Select(colourless, l, HslChannelWords(m1, m2, hr))));
    _mm_store_si128(reinterpret_cast<__m128i*>(green), Clamp255(Select(colourless, l, HslChannelWords(m1, m2, h))));
    _mm_store_si128(reinterpret_cast<__m128i*>(blue), Clamp255(Select(colourless, l, HslChannelWords(m1, m2, hb))));

    // RGB to YUV, a pair at a time: {Y, U, V, 0} of both pixels in one register.
    for (int k = 0; k < 4; ++k) {
      const int p = 2 * k;
      auto pairTerms = [&](int c, const uint16_t* values) {
        return _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(t.yuvFromRgb[c][values[p]])),
                                  _mm_loadl_epi64(reinterpret_cast<const __m128i*>(t.yuvFromRgb[c][values[p + 1]])));
      };
      const __m128i terms = _mm_add_epi16(_mm_add_epi16(pairTerms(0, red), pairTerms(1, green)), pairTerms(2, blue));
      const __m128i yuv = Clamp255(_mm_add_epi16(_mm_srai_epi16(terms, 6), yuvBias));
      const __m128i both = _mm_add_epi16(yuv, _mm_srli_si128(yuv, 8));
      y[2 * (i + k)] = static_cast<uint8_t>(_mm_extract_epi16(yuv, 0));
      y[2 * (i + k) + 1] = static_cast<uint8_t>(_mm_extract_epi16(yuv, 4));
      u[i + k] = static_cast<uint8_t>(_mm_extract_epi16(both, 1) >> 1);
      v[i + k] = static_cast<uint8_t>(_mm_extract_epi16(both, 2) >> 1);
    }
  }
  if (i < pairs) PlainDsp().saturationHueRow(t, y + 2 * i, u + i, v + i, pairs - i, step, hue);
}

void Yuy2ToPlanarRowSse2(const uint8_t* src, uint8_t* y, uint8_t* u, uint8_t* v, int pairs) {
  const __m128i low = _mm_set1_epi16(0x00FF);
  int i = 0;
  for (; i + 16 <= pairs; i += 16) {
    const __m128i a = Load(src + 4 * i), b = Load(src + 4 * i + 16);
    const __m128i c = Load(src + 4 * i + 32), d = Load(src + 4 * i + 48);
    Store(y + 2 * i, _mm_packus_epi16(_mm_and_si128(a, low), _mm_and_si128(b, low)));
    Store(y + 2 * i + 16, _mm_packus_epi16(_mm_and_si128(c, low), _mm_and_si128(d, low)));
    const __m128i uv0 = _mm_packus_epi16(_mm_srli_epi16(a, 8), _mm_srli_epi16(b, 8));
    const __m128i uv1 = _mm_packus_epi16(_mm_srli_epi16(c, 8), _mm_srli_epi16(d, 8));
    Store(u + i, _mm_packus_epi16(_mm_and_si128(uv0, low), _mm_and_si128(uv1, low)));
    Store(v + i, _mm_packus_epi16(_mm_srli_epi16(uv0, 8), _mm_srli_epi16(uv1, 8)));
  }
  for (; i < pairs; ++i) {
    y[2 * i] = src[4 * i];
    u[i] = src[4 * i + 1];
    y[2 * i + 1] = src[4 * i + 2];
    v[i] = src[4 * i + 3];
  }
}

void PlanarToYuy2RowSse2(const uint8_t* y, const uint8_t* u, const uint8_t* v, uint8_t* dst, int pairs) {
  int i = 0;
  for (; i + 8 <= pairs; i += 8) {
    const __m128i luma = Load(y + 2 * i);
    const __m128i uv = _mm_unpacklo_epi8(Load8(u + i), Load8(v + i));
    Store(dst + 4 * i, _mm_unpacklo_epi8(luma, uv));
    Store(dst + 4 * i + 16, _mm_unpackhi_epi8(luma, uv));
  }
  for (; i < pairs; ++i) {
    dst[4 * i] = y[2 * i];
    dst[4 * i + 1] = u[i];
    dst[4 * i + 2] = y[2 * i + 1];
    dst[4 * i + 3] = v[i];
  }
}

void BlendRowSse2(uint8_t* dst, const uint8_t* a, const uint8_t* b, const uint8_t* c, int n) {
  const __m128i m2 = _mm_set1_epi8(0x3F), m1 = _mm_set1_epi8(0x7F);
  int x = 0;
  for (; x + 16 <= n; x += 16) {
    const __m128i qa = _mm_and_si128(_mm_srli_epi16(Load(a + x), 2), m2);
    const __m128i hb = _mm_and_si128(_mm_srli_epi16(Load(b + x), 1), m1);
    const __m128i qc = _mm_and_si128(_mm_srli_epi16(Load(c + x), 2), m2);
    Store(dst + x, _mm_add_epi8(_mm_add_epi8(qa, hb), qc));
  }
  for (; x < n; ++x) dst[x] = static_cast<uint8_t>((a[x] >> 2) + (b[x] >> 1) + (c[x] >> 2));
}

void GreedyRowSse2(uint8_t* v, const uint8_t* a, const uint8_t* c, int n) {
  const __m128i zero = _mm_setzero_si128(), one = _mm_set1_epi8(1);
  int x = 0;
  for (; x + 16 <= n; x += 16) {
    const __m128i va = Load(a + x), vc = Load(c + x), vv = Load(v + x);
    const __m128i hi = _mm_max_epu8(va, vc), lo = _mm_min_epu8(va, vc);
    // Inside [lo, hi] exactly when v - hi and lo - v both saturate to 0.
    const __m128i inside =
        _mm_and_si128(_mm_cmpeq_epi8(_mm_subs_epu8(vv, hi), zero), _mm_cmpeq_epi8(_mm_subs_epu8(lo, vv), zero));
    const __m128i mean = _mm_sub_epi8(_mm_avg_epu8(va, vc), _mm_and_si128(_mm_xor_si128(va, vc), one));
    Store(v + x, _mm_or_si128(_mm_and_si128(inside, vv), _mm_andnot_si128(inside, mean)));
  }
  for (; x < n; ++x) {
    const int l = a[x] < c[x] ? a[x] : c[x];
    const int h = a[x] < c[x] ? c[x] : a[x];
    if (v[x] > h || v[x] < l) v[x] = static_cast<uint8_t>((a[x] + c[x]) >> 1);
  }
}

// The three neighbours of 8 pixels as words: left (x - 1), centre, right (x + 1).
struct Taps {
  __m128i left, centre, right;
};
Taps LoadTaps(const uint8_t* row, int x, bool high) {
  const __m128i zero = _mm_setzero_si128();
  auto widen = [&](__m128i v) { return high ? _mm_unpackhi_epi8(v, zero) : _mm_unpacklo_epi8(v, zero); };
  return {widen(Load(row + x - 1)), widen(Load(row + x)), widen(Load(row + x + 1))};
}

// Sharpen of 8 pixels: s = 16 x centre - the 3 x 3 sum; clamp(s / 7) with the
// quotient of s >= 0 taken as a multiply-high, exact for s up to 15 x 255.
__m128i SharpenWords(const Taps& a, const Taps& c, const Taps& b) {
  const __m128i sum = _mm_add_epi16(
      _mm_add_epi16(_mm_add_epi16(a.left, a.centre), _mm_add_epi16(a.right, c.left)),
      _mm_add_epi16(_mm_add_epi16(c.centre, c.right), _mm_add_epi16(_mm_add_epi16(b.left, b.centre), b.right)));
  const __m128i s = _mm_sub_epi16(_mm_slli_epi16(c.centre, 4), sum);
  return _mm_mulhi_epu16(_mm_max_epi16(s, _mm_setzero_si128()), _mm_set1_epi16(9363));
}

__m128i AbsWords(__m128i v) { return _mm_max_epi16(v, _mm_sub_epi16(_mm_setzero_si128(), v)); }

// Edge strength of 8 pixels: |K1| + |K2| + |K3| + |K4| (saturated to 255 when packed).
__m128i EdgeWords(const Taps& a, const Taps& c, const Taps& b) {
  const __m128i k1 = _mm_sub_epi16(_mm_add_epi16(_mm_add_epi16(b.left, b.centre), b.right),
                                   _mm_add_epi16(_mm_add_epi16(a.left, a.centre), a.right));
  const __m128i k2 = _mm_sub_epi16(_mm_add_epi16(_mm_add_epi16(a.right, c.right), b.right),
                                   _mm_add_epi16(_mm_add_epi16(a.left, c.left), b.left));
  const __m128i k3 = _mm_sub_epi16(_mm_add_epi16(_mm_add_epi16(a.centre, a.right), c.right),
                                   _mm_add_epi16(_mm_add_epi16(c.left, b.left), b.centre));
  const __m128i k4 = _mm_sub_epi16(_mm_add_epi16(_mm_add_epi16(c.right, b.centre), b.right),
                                   _mm_add_epi16(_mm_add_epi16(a.left, a.centre), c.left));
  return _mm_add_epi16(_mm_add_epi16(AbsWords(k1), AbsWords(k2)), _mm_add_epi16(AbsWords(k3), AbsWords(k4)));
}

template <__m128i (*kWords)(const Taps&, const Taps&, const Taps&)>
int FilterRowSse2(uint8_t* dst, const uint8_t* above, const uint8_t* cur, const uint8_t* below, int w) {
  // Pixels x .. x + 15 read x - 1 .. x + 16, so the last vector ends at w - 2.
  int x = 1;
  for (; x + 17 <= w; x += 16) {
    const __m128i lo = kWords(LoadTaps(above, x, false), LoadTaps(cur, x, false), LoadTaps(below, x, false));
    const __m128i hi = kWords(LoadTaps(above, x, true), LoadTaps(cur, x, true), LoadTaps(below, x, true));
    Store(dst + x, _mm_packus_epi16(lo, hi));
  }
  return x;
}

void SharpenRowSse2(uint8_t* dst, const uint8_t* above, const uint8_t* cur, const uint8_t* below, int w) {
  const uint8_t* rows[3] = {above, cur, below};
  for (int x = FilterRowSse2<SharpenWords>(dst, above, cur, below, w); x < w - 1; ++x) {
    dst[x] = ClampByte(Convolve3x3At(rows, x, kSharpenKernel) / kSharpenDivisor);
  }
}

void EdgeRowSse2(uint8_t* dst, const uint8_t* above, const uint8_t* cur, const uint8_t* below, int w) {
  const uint8_t* rows[3] = {above, cur, below};
  for (int x = FilterRowSse2<EdgeWords>(dst, above, cur, below, w); x < w - 1; ++x) {
    int sum = 0;
    for (const auto& kernel : kEdgeKernels) sum += std::abs(Convolve3x3At(rows, x, kernel));
    dst[x] = static_cast<uint8_t>(sum > 255 ? 255 : sum);
  }
}

// (s e + (255 - e) d) / 255 in 16-bit lanes: the sum is at most 65025, and
// floor(v / 255) = (v + 1 + (v >> 8)) >> 8 for every such v.
__m128i MixWords(__m128i s, __m128i e, __m128i d) {
  const __m128i v = _mm_add_epi16(_mm_mullo_epi16(s, e), _mm_mullo_epi16(_mm_sub_epi16(_mm_set1_epi16(255), e), d));
  return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(v, _mm_set1_epi16(1)), _mm_srli_epi16(v, 8)), 8);
}

void MixRowSse2(uint8_t* d, const uint8_t* s, const uint8_t* e, int n) {
  const __m128i zero = _mm_setzero_si128();
  int x = 0;
  for (; x + 16 <= n; x += 16) {
    const __m128i vs = Load(s + x), ve = Load(e + x), vd = Load(d + x);
    const __m128i lo = MixWords(_mm_unpacklo_epi8(vs, zero), _mm_unpacklo_epi8(ve, zero), _mm_unpacklo_epi8(vd, zero));
    const __m128i hi = MixWords(_mm_unpackhi_epi8(vs, zero), _mm_unpackhi_epi8(ve, zero), _mm_unpackhi_epi8(vd, zero));
    Store(d + x, _mm_packus_epi16(lo, hi));
  }
  for (; x < n; ++x) d[x] = static_cast<uint8_t>((s[x] * e[x] + (255 - e[x]) * d[x]) / 255);
}

void BytesToFloatsSse2(const uint8_t* src, float* dst, int n) {
  const __m128i zero = _mm_setzero_si128();
  int i = 0;
  for (; i + 16 <= n; i += 16) {
    const __m128i v = Load(src + i);
    const __m128i lo = _mm_unpacklo_epi8(v, zero), hi = _mm_unpackhi_epi8(v, zero);
    _mm_storeu_ps(dst + i, _mm_cvtepi32_ps(_mm_unpacklo_epi16(lo, zero)));
    _mm_storeu_ps(dst + i + 4, _mm_cvtepi32_ps(_mm_unpackhi_epi16(lo, zero)));
    _mm_storeu_ps(dst + i + 8, _mm_cvtepi32_ps(_mm_unpacklo_epi16(hi, zero)));
    _mm_storeu_ps(dst + i + 12, _mm_cvtepi32_ps(_mm_unpackhi_epi16(hi, zero)));
  }
  for (; i < n; ++i) dst[i] = static_cast<float>(src[i]);
}

// v + 0.5 clamped to 0..255 (maxps gives its second operand, 0, for NaN), then truncated.
__m128i RoundClamp(const float* p) {
  const __m128 x = _mm_add_ps(_mm_loadu_ps(p), _mm_set1_ps(0.5f));
  return _mm_cvttps_epi32(_mm_min_ps(_mm_max_ps(x, _mm_setzero_ps()), _mm_set1_ps(255.0f)));
}

void FloatsToBytesSse2(const float* src, uint8_t* dst, int n) {
  int i = 0;
  for (; i + 16 <= n; i += 16) {
    const __m128i lo = _mm_packs_epi32(RoundClamp(src + i), RoundClamp(src + i + 4));
    const __m128i hi = _mm_packs_epi32(RoundClamp(src + i + 8), RoundClamp(src + i + 12));
    Store(dst + i, _mm_packus_epi16(lo, hi));
  }
  for (; i < n; ++i) {
    const float x = src[i] + 0.5f;
    dst[i] = !(x > 0.0f) ? 0 : (x >= 255.0f ? 255 : static_cast<uint8_t>(static_cast<int>(x)));
  }
}

// The garrote with an exact division, so every coefficient equals the plain form's.
void GarroteSse2(float* v, int n, float threshold) {
  const float t2 = threshold * threshold;
  const __m128 t = _mm_set1_ps(threshold), tt = _mm_set1_ps(t2);
  const __m128 sign = _mm_set1_ps(-0.0f);
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    const __m128 x = _mm_loadu_ps(v + i);
    const __m128 small = _mm_cmple_ps(_mm_andnot_ps(sign, x), t);
    _mm_storeu_ps(v + i, _mm_andnot_ps(small, _mm_sub_ps(x, _mm_div_ps(tt, x))));
  }
  for (; i < n; ++i) v[i] = std::fabs(v[i]) <= threshold ? 0.0f : v[i] - t2 / v[i];
}

}  // namespace

const DspTable& Sse2Dsp() {
  static const DspTable kSse2 = {
      "sse2",
      ScaleAroundGreySse2,
      SaturationHueRowSse2,
      Yuy2ToPlanarRowSse2,
      PlanarToYuy2RowSse2,
      BlendRowSse2,
      GreedyRowSse2,
      SharpenRowSse2,
      EdgeRowSse2,
      MixRowSse2,
      BytesToFloatsSse2,
      FloatsToBytesSse2,
      GarroteSse2,
      PlainDsp().copyPlane,  // the C library's copy already uses the widest moves
  };
  return kSse2;
}

}  // namespace imgproc
