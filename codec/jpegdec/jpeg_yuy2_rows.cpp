/*
 * Interleaves a row of luma with chroma into two bytes per pixel, 16 pixels at a time with SSE2
 * and singly for the rest. Both loops share x, so the scalar one resumes where the vector one
 * stopped, or does the whole row without SSE2.
 */
#include "codec/jpegdec/jpeg_yuy2_rows.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace jpegdec {
namespace {

#if defined(__SSE2__)
inline __m128i Load16(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
// The low halves make pixels 0 to 7, the high halves pixels 8 to 15.
inline void Store32(uint8_t* out, __m128i y, __m128i chroma) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(y, chroma));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), _mm_unpackhi_epi8(y, chroma));
}
#endif

}  // namespace

void PackGreyRow(uint8_t* out, const uint8_t* y, int width) {
  int x = 0;
#if defined(__SSE2__)
  const __m128i neutral = _mm_set1_epi8(static_cast<char>(128));
  for (; x + 16 <= width; x += 16) Store32(out + 2 * x, Load16(y + x), neutral);
#endif
  for (; x < width; ++x) {
    out[2 * x] = y[x];
    out[2 * x + 1] = 128;
  }
}

void PackFullChromaRow(uint8_t* out, const uint8_t* y, const uint8_t* cb, const uint8_t* cr, int width) {
  int x = 0;
#if defined(__SSE2__)
  // The mask keeps even bytes from Cb, its complement odd bytes from Cr.
  const __m128i evenBytes = _mm_set1_epi16(0x00FF);
  for (; x + 16 <= width; x += 16) {
    const __m128i chroma =
        _mm_or_si128(_mm_and_si128(Load16(cb + x), evenBytes), _mm_andnot_si128(evenBytes, Load16(cr + x)));
    Store32(out + 2 * x, Load16(y + x), chroma);
  }
#endif
  for (; x < width; ++x) {
    out[2 * x] = y[x];
    out[2 * x + 1] = (x & 1) ? cr[x] : cb[x];
  }
}

void PackHalfChromaRow(uint8_t* out, const uint8_t* y, const uint8_t* cb, const uint8_t* cr, int width) {
  int x = 0;
#if defined(__SSE2__)
  for (; x + 16 <= width; x += 16) {
    // Eight samples per plane serve 16 pixels, so a 16-byte load could run past the row.
    const __m128i u = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(cb + x / 2));
    const __m128i v = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(cr + x / 2));
    Store32(out + 2 * x, Load16(y + x), _mm_unpacklo_epi8(u, v));
  }
#endif
  for (; x < width; ++x) {
    out[2 * x] = y[x];
    // At width 5 the last pixel, x = 4, reads cb[2], so cb needs (width + 1) / 2 samples.
    out[2 * x + 1] = (x & 1) ? cr[x / 2] : cb[x / 2];
  }
}

}  // namespace jpegdec
