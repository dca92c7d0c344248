/*
 * Adds up, over a block of 16-bit samples, the three sums that depend on the second input: its
 * values, their squares and their products with the first input. The kernel is reached only
 * through a function pointer, which is null when the build or the processor lacks SSE2, so a
 * caller must check it.
 */
#include "stabilizer/x86/ncc_kernels_x86.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace stabilizer {

#if defined(__SSE2__)

namespace {

// Each 32-bit lane gathers a quarter of the samples: at most 16,513 products
// of at most 65,025, within 31 bits.
void SumsSse2(const int16_t* k, ptrdiff_t kStride, const int16_t* v, ptrdiff_t vStride, int rows, int n,
              int64_t sums[3]) {
  const __m128i ones = _mm_set1_epi16(1);
  // Lanes of the last group of 8 that hold samples.
  const int tail = n % 8;
  // For n = 13, whole is 8 and tail is 5, so lanes 0 to 4 keep their samples.
  alignas(16) int16_t maskLanes[8];
  for (int i = 0; i < 8; ++i) maskLanes[i] = int16_t(i < tail ? -1 : 0);
  const __m128i mask = _mm_load_si128(reinterpret_cast<const __m128i*>(maskLanes));
  const int whole = n - tail;
  __m128i l = _mm_setzero_si128(), ll = _mm_setzero_si128(), kl = _mm_setzero_si128();
  for (int r = 0; r < rows; ++r, k += kStride, v += vStride) {
    for (int i = 0; i < whole; i += 8) {
      const __m128i kv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(k + i));
      const __m128i vv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(v + i));
      l = _mm_add_epi32(l, _mm_madd_epi16(vv, ones));
      ll = _mm_add_epi32(ll, _mm_madd_epi16(vv, vv));
      kl = _mm_add_epi32(kl, _mm_madd_epi16(kv, vv));
    }
    // The loads still read 8 samples, up to 7 past n, so that memory must be readable in both
    // inputs; the mask only keeps it out of the sums.
    if (tail) {
      const __m128i kv = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(k + whole)), mask);
      const __m128i vv = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(v + whole)), mask);
      l = _mm_add_epi32(l, _mm_madd_epi16(vv, ones));
      ll = _mm_add_epi32(ll, _mm_madd_epi16(vv, vv));
      kl = _mm_add_epi32(kl, _mm_madd_epi16(kv, vv));
    }
  }
  alignas(16) int32_t lanes[3][4];
  _mm_store_si128(reinterpret_cast<__m128i*>(lanes[0]), l);
  _mm_store_si128(reinterpret_cast<__m128i*>(lanes[1]), ll);
  _mm_store_si128(reinterpret_cast<__m128i*>(lanes[2]), kl);
  // Widened before adding, as four lanes near 2^30 together exceed 32 bits.
  for (int s = 0; s < 3; ++s) sums[s] = int64_t(lanes[s][0]) + lanes[s][1] + lanes[s][2] + lanes[s][3];
}

}  // namespace

NccSumsFn NccSumsSse2IfSupported() {
#if defined(__GNUC__)
  __builtin_cpu_init();
  if (!__builtin_cpu_supports("sse2")) return nullptr;
#endif
  return SumsSse2;
}

#else

NccSumsFn NccSumsSse2IfSupported() { return nullptr; }

#endif

}  // namespace stabilizer
