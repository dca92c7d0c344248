// SSE2 form of the greedy line: sixteen bytes at a time, the tail through the
// plain form.
#include <emmintrin.h>

#include "outside/deinterlace/greedy_forms.h"

namespace deinterlace {

void GreedyLineSse2(const uint8_t* above, uint8_t* mid, const uint8_t* below, size_t bytes) {
  const __m128i one = _mm_set1_epi8(1);
  size_t x = 0;
  for (; x + 16 <= bytes; x += 16) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(above + x));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(mid + x));
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(below + x));
    const __m128i lo = _mm_min_epu8(a, c);
    const __m128i hi = _mm_max_epu8(a, c);
    // b is kept where clamping it into [lo, hi] leaves it as it is.
    const __m128i keep = _mm_cmpeq_epi8(_mm_min_epu8(_mm_max_epu8(b, lo), hi), b);
    // (a + c) >> 1: the rounded-up mean less the lost low bit.
    const __m128i mean = _mm_sub_epi8(_mm_avg_epu8(a, c), _mm_and_si128(_mm_xor_si128(a, c), one));
    const __m128i out = _mm_or_si128(_mm_and_si128(keep, b), _mm_andnot_si128(keep, mean));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(mid + x), out);
  }
  GreedyLinePlain(above + x, mid + x, below + x, bytes - x);
}

}  // namespace deinterlace
