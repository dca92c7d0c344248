/*
 * Computes the three correlation sums in a plain loop, and hands callers the SSE2 form instead
 * when the processor supports it.
 */
#include "stabilizer/ncc_kernels.h"

#include "stabilizer/x86/ncc_kernels_x86.h"

namespace stabilizer {

namespace {

void SumsPlain(const int16_t* k, ptrdiff_t kStride, const int16_t* v, ptrdiff_t vStride, int rows, int n,
               int64_t sums[3]) {
  int64_t l = 0, ll = 0, kl = 0;
  for (int r = 0; r < rows; ++r, k += kStride, v += vStride) {
    // Row sums fit 32 bits: 33,025 samples of 255 * 255 give 2,147,450,625, just under the int32_t
    // maximum; longer rows could overflow.
    int32_t rowL = 0, rowLL = 0, rowKL = 0;
    for (int i = 0; i < n; ++i) {
      rowL += v[i];
      rowLL += int32_t(v[i]) * v[i];
      rowKL += int32_t(k[i]) * v[i];
    }
    l += rowL;
    ll += rowLL;
    kl += rowKL;
  }
  sums[0] = l;
  sums[1] = ll;
  sums[2] = kl;
}

NccKernels Pick() {
  NccKernels kernels{SumsPlain};
  if (NccSumsFn sse2 = NccSumsSse2IfSupported()) kernels.sums = sse2;
  return kernels;
}

}  // namespace

NccSumsFn NccSumsPlain() { return SumsPlain; }

const NccKernels& ActiveNccKernels() {
  static const NccKernels kernels = Pick();
  return kernels;
}

}  // namespace stabilizer
