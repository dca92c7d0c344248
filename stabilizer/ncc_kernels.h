// The inner loop of the correlation search, with a plain form and SIMD forms
// (x86/) picked once from the processor's features through a table.
#pragma once
#include <cstddef>
#include <cstdint>

namespace stabilizer {

// Sums over a grid of `rows` rows of n samples each (row r of k at
// k + r * kStride, of v at v + r * vStride): sums[0] = sum v, sums[1] =
// sum v^2, sums[2] = sum k * v. Values are 0..255; a row holds at most
// 33,025 samples and the grid at most 66,051. Both k and v must be readable
// up to n rounded up to a multiple of 8 in every row; the samples past n
// take no part.
using NccSumsFn = void (*)(const int16_t* k, ptrdiff_t kStride, const int16_t* v, ptrdiff_t vStride, int rows, int n,
                           int64_t sums[3]);

struct NccKernels {
  NccSumsFn sums;
};

// The forms this build holds, the plain one first; and the one in use.
NccSumsFn NccSumsPlain();
const NccKernels& ActiveNccKernels();

}  // namespace stabilizer
