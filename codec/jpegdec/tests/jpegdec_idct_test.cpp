// The inverse transform against a plain model written here from the
// decoder's arithmetic (16-bit wrap-around, M(x, c) = high half of
// (4x in 16 bits) * c, samples (v >> 5) + 128 saturated), and the
// quantiser prescaling.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>

#include "codec/jpegdec/jpeg_idct.h"

namespace {

using jpegdec::IdctBlockDcOnly;
using jpegdec::IdctBlockPlain;

// Keeps the low 16 bits as a signed value, as a 16-bit register would: 40000 becomes -25536.
int16_t W(int v) { return static_cast<int16_t>(static_cast<uint16_t>(v & 0xFFFF)); }
// The 4x wraps before the multiply, so the result is about x * c / 16384, rounded down, only while
// x lies in -8192..8191. M(100, 23170) is 400 * 23170 >> 16 = 141, but x = 8192 turns into -32768
// and flips the sign.
int16_t M(int16_t x, int c) { return static_cast<int16_t>((static_cast<int32_t>(W(x * 4)) * c) >> 16); }

// One 8-point pass in place: odd inputs give t4..t7, even inputs t0..t3, and outputs k and 7 - k
// are the sum and difference of one pair. With only in[0] set, all eight outputs equal in[0].
void ModelPass(int16_t (&in)[8]) {
  const int16_t z13 = W(in[5] + in[3]), z10 = W(in[5] - in[3]), z11 = W(in[1] + in[7]), z12 = W(in[1] - in[7]);
  const int16_t t7 = W(z11 + z13), t11 = M(W(z11 - z13), 23170);
  // Each product is rounded down by itself before the addition; adding first could change the last
  // bit and break the byte comparison.
  const int16_t t10 = W(M(z10, -30353) + M(z12, -12540)), t12 = W(M(z10, -12540) + M(z12, 30273));
  const int16_t t6 = W(t12 - t7), t5 = W(t11 - t6), t4 = W(t10 + t5);
  const int16_t e10 = W(in[0] + in[4]), e11 = W(in[0] - in[4]), e13 = W(in[2] + in[6]);
  const int16_t e12 = W(M(W(in[2] - in[6]), 23170) - e13);
  const int16_t t0 = W(e10 + e13), t3 = W(e10 - e13), t1 = W(e11 + e12), t2 = W(e11 - e12);
  const int16_t out[8] = {W(t0 + t7), W(t1 + t6), W(t2 + t5), W(t3 - t4),
                          W(t3 + t4), W(t2 - t5), W(t1 - t6), W(t0 - t7)};
  for (int i = 0; i < 8; ++i) in[i] = out[i];
}

// Dequantises, then transforms columns before rows; because M drops bits, swapping the passes
// could change samples.
void ModelIdct(const int16_t* coef, const int16_t* quant, uint8_t* out) {
  int16_t w[8][8];
  // The product wraps too: 512 * 64 = 32768 is stored as -32768.
  for (int i = 0; i < 64; ++i) w[i / 8][i % 8] = W(coef[i] * quant[i]);
  for (int col = 0; col < 8; ++col) {
    int16_t v[8];
    for (int r = 0; r < 8; ++r) v[r] = w[r][col];
    ModelPass(v);
    for (int r = 0; r < 8; ++r) w[r][col] = v[r];
  }
  for (int r = 0; r < 8; ++r) {
    int16_t v[8];
    for (int c = 0; c < 8; ++c) v[c] = w[r][c];
    ModelPass(v);
    for (int c = 0; c < 8; ++c) {
      // The shift removes the transform's factor of 8 and the two fraction bits added by the
      // prescaling. It rounds down, so -1 gives 127. The sum stays an int because it can reach
      // 1151 before the clamp.
      const int s = (v[c] >> 5) + 128;
      out[r * 8 + c] = static_cast<uint8_t>(s < 0 ? 0 : (s > 255 ? 255 : s));
    }
  }
}

// Blocks: typical (small coefficients, a realistic table), large values that
// drive the 16-bit sums and the 4x into wrap-around, and sparse ones.
enum class BlockKind { Typical, Extreme, Sparse };

void FillBlock(std::mt19937& rng, BlockKind kind, int16_t* coef, int16_t* quant) {
  std::uniform_int_distribution<int> small(-60, 60), any(-32768, 32767), table(1, 40), index(0, 63);
  for (int i = 0; i < 64; ++i) {
    quant[i] = jpegdec::PrescaleQuantiser(static_cast<uint32_t>(table(rng)), i);
    coef[i] = 0;
  }
  if (kind == BlockKind::Typical) {
    // The first 20 coefficients in row order get the full range; the rest shrink to -7..7.
    for (int i = 0; i < 64; ++i) coef[i] = static_cast<int16_t>(i < 20 ? small(rng) : small(rng) / 8);
  } else if (kind == BlockKind::Extreme) {
    for (int i = 0; i < 64; ++i) {
      coef[i] = static_cast<int16_t>(any(rng));
      // Replaces the prescaled entry, so products use the whole 16-bit range.
      quant[i] = static_cast<int16_t>(any(rng));
    }
  } else {
    // Positions may repeat and values may be zero, so a block has at most three nonzero
    // coefficients.
    for (int n = 0; n < 3; ++n) coef[index(rng)] = static_cast<int16_t>(small(rng) * 8);
  }
}

class IdctBitExact : public ::testing::TestWithParam<BlockKind> {};

TEST_P(IdctBitExact, PlainAndSimdMatchTheModel) {
  // A fixed seed per kind (1, 7920, 15839) lets a reported trial number be reproduced.
  std::mt19937 rng(static_cast<unsigned>(GetParam()) * 7919u + 1u);
  for (int trial = 0; trial < 20000; ++trial) {
    int16_t coef[64], quant[64];
    FillBlock(rng, GetParam(), coef, quant);
    uint8_t expected[64], plain[64];
    ModelIdct(coef, quant, expected);
    // The rows must lie 8 bytes apart, since memcmp compares the block as 64 adjacent bytes.
    IdctBlockPlain(coef, quant, plain, 8);
    ASSERT_EQ(0, memcmp(expected, plain, 64)) << "plain, trial " << trial;
#if defined(__SSE2__)
    uint8_t simd[64];
    jpegdec::IdctBlockSse2(coef, quant, simd, 8);
    ASSERT_EQ(0, memcmp(expected, simd, 64)) << "SSE2, trial " << trial;
#endif
  }
}

INSTANTIATE_TEST_SUITE_P(Blocks, IdctBitExact,
                         ::testing::Values(BlockKind::Typical, BlockKind::Extreme, BlockKind::Sparse));

// The range goes past the 16-bit limit on purpose: dc 511 gives 32704 and sample 255, while dc 512
// wraps to -32768 and gives 0. The shortcut must wrap the same way.
TEST(IdctDcOnly, MatchesTheModelForEveryDcValue) {
  int16_t coef[64] = {}, quant[64];
  for (int i = 0; i < 64; ++i) quant[i] = jpegdec::PrescaleQuantiser(16, i);
  for (int dc = -2048; dc <= 2047; ++dc) {
    coef[0] = static_cast<int16_t>(dc);
    uint8_t expected[64], fast[64];
    ModelIdct(coef, quant, expected);
    IdctBlockDcOnly(coef[0], quant[0], fast, 8);
    ASSERT_EQ(0, memcmp(expected, fast, 64)) << "dc " << dc;
  }
}

// A lone DC coefficient with quantiser 16 (prescaled to 64): 10 gives 148,
// 100 saturates to 255 and -100 to 0.
struct DcCase {
  int dc;
  uint8_t sample;
};
class IdctDcSamples : public ::testing::TestWithParam<DcCase> {};

TEST_P(IdctDcSamples, EverySampleOfTheBlock) {
  int16_t coef[64] = {}, quant[64];
  for (int i = 0; i < 64; ++i) quant[i] = jpegdec::PrescaleQuantiser(16, i);
  // The expected samples depend on this 64: 10 * 64 = 640, 640 >> 5 = 20, plus 128 is 148.
  ASSERT_EQ(64, quant[0]);
  coef[0] = static_cast<int16_t>(GetParam().dc);
  uint8_t out[64];
  jpegdec::IdctBlock(coef, quant, out, 8);
  for (uint8_t s : out) ASSERT_EQ(GetParam().sample, s);
}

INSTANTIATE_TEST_SUITE_P(LoneDc, IdctDcSamples,
                         ::testing::Values(DcCase{10, 148}, DcCase{100, 255}, DcCase{-100, 0}, DcCase{0, 128}));

// Scale factors carry 14 fraction bits, so 16384 is 1.0; the shift by 12 leaves two of them in the
// quantiser. The added 2048 rounds to nearest: 16 at index 1 gives 89, where truncation would give
// 88.
TEST(Prescale, AanScaleFactorsAndRounding) {
  EXPECT_EQ(16384, jpegdec::AanScale(0));
  EXPECT_EQ(22725, jpegdec::AanScale(1));
  EXPECT_EQ(22725, jpegdec::AanScale(8));
  EXPECT_EQ(31521, jpegdec::AanScale(9));
  EXPECT_EQ(64, jpegdec::PrescaleQuantiser(16, 0));
  EXPECT_EQ((16 * 22725 + 2048) >> 12, jpegdec::PrescaleQuantiser(16, 1));
  // 16-bit entries keep the low 16 bits of the scaled value.
  EXPECT_EQ(static_cast<int16_t>(((65535u * 31521u + 2048u) >> 12) & 0xFFFF), jpegdec::PrescaleQuantiser(65535, 9));
}

}  // namespace
