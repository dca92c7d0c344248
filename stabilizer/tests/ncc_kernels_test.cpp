// Every form of the correlation sums against the plain one, on random
// samples of awkward sizes and offsets.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "stabilizer/ncc_kernels.h"
#include "stabilizer/x86/ncc_kernels_x86.h"

using namespace stabilizer;

TEST(NccKernels, EveryFormAgreesWithThePlainOne) {
  std::vector<std::pair<const char*, NccSumsFn>> forms = {{"active", ActiveNccKernels().sums}};
  if (NccSumsFn sse2 = NccSumsSse2IfSupported()) forms.push_back({"sse2", sse2});
  std::mt19937 rng(12);
  std::uniform_int_distribution<int> value(0, 255);
  // The sizes come from the trial number and the samples from a fixed seed, so a failure repeats
  // exactly.
  for (int trial = 0; trial < 400; ++trial) {
    const int n = 1 + trial % 41;  // 1..41 samples a row: every tail length
    const int rows = 1 + (trial * 7) % 19;
    const int offset = trial % 5;  // unaligned starts
    // The two strides differ in most trials, so a form that steps both blocks by the same stride
    // gives wrong sums.
    const ptrdiff_t kStride = n + 8 + trial % 3, vStride = n + 8 + trial % 4;
    std::vector<int16_t> k(size_t(kStride) * rows + offset + 16), v(size_t(vStride) * rows + offset + 16);
    for (int16_t& x : k) x = int16_t(value(rng));
    for (int16_t& x : v) x = int16_t(value(rng));
    int64_t expected[3];
    NccSumsPlain()(k.data() + offset, kStride, v.data() + offset, vStride, rows, n, expected);
    for (const auto& [name, form] : forms) {
      // The samples are 0 to 255, so neither they nor their products can add up to -1; an output
      // left unwritten shows as a mismatch.
      int64_t got[3] = {-1, -1, -1};
      form(k.data() + offset, kStride, v.data() + offset, vStride, rows, n, got);
      for (int s = 0; s < 3; ++s)
        ASSERT_EQ(got[s], expected[s]) << name << " n " << n << " rows " << rows << " sum " << s;
    }
  }
  // The largest grid: 66,051 samples of 255 (sums near 2^32).
  const int rows = 3, n = 22017;
  std::vector<int16_t> full(size_t(n + 8) * rows, 255);
  int64_t expected[3];
  NccSumsPlain()(full.data(), n + 8, full.data(), n + 8, rows, n, expected);
  // 66,051 * 65,025 = 4,294,966,275, only 1,021 below 2^32. The sum no longer fits a signed 32-bit
  // integer, and one more such sample would overflow an unsigned one.
  EXPECT_EQ(expected[1], int64_t(66051) * 65025);
  for (const auto& [name, form] : forms) {
    int64_t got[3];
    form(full.data(), n + 8, full.data(), n + 8, rows, n, got);
    for (int s = 0; s < 3; ++s) EXPECT_EQ(got[s], expected[s]) << name;
  }
}
