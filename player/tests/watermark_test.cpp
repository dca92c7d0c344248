#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "player/testing/bmp_test_files.h"
#include "player/shared/watermark.h"

namespace player {

namespace {

std::vector<uint8_t> Marked(const player::DibInfoHeader& header, const std::vector<uint8_t>& pixels) {
  CWatermark mark;
  mark.Attach(header, pixels.data());
  EXPECT_TRUE(mark.Embed());
  return std::vector<uint8_t>(mark.GetBits(), mark.GetBits() + mark.GetBitsSize());
}

struct VerifyResult {
  bool accepted;
  bool tampered;
  std::vector<uint8_t> processed;
};

VerifyResult Check(const player::DibInfoHeader& header, const std::vector<uint8_t>& pixels) {
  CWatermark check;
  check.Attach(header, pixels.data());
  VerifyResult r;
  r.accepted = check.Verify();
  r.tampered = check.IsTampered();
  r.processed.assign(check.GetBits(), check.GetBits() + check.GetBitsSize());
  return r;
}

// The 8x8 blocks (column, row in storage order) where two pictures differ.
std::set<std::pair<int, int>> ChangedBlocks(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int width,
                                            int bits) {
  std::set<std::pair<int, int>> blocks;
  const uint64_t stride = testbmp::Stride(width, bits);
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i]) blocks.insert({int((i % stride) / (bits / 8)) / 8, int(i / stride) / 8});
  }
  return blocks;
}

uint8_t& Red(std::vector<uint8_t>& pixels, int width, int bits, int x, int y) {
  return pixels[y * testbmp::Stride(width, bits) + x * (bits / 8) + 2];
}

}  // namespace

// Saved snapshots carry marks made with these constants, so they must never
// change. The marks of two blocks, worked out by hand from the scheme (the
// upper 5 bits of the red bytes sampled; their mean in cells 8 to 15 and
// their deviation in cells 40 to 47, most significant bit first; the cells
// walked from 0x2B by the x^6 + x^5 + 1 shift register; each cell in bit 0
// of the red byte of the pixel with its number). The carrying pixels are
// 1, 12, 17, 22, 24, 27, 32, 36, 41, 44, 46, 49, 53, 57, 60 and 62:
//  - block A, red of pixel k (row by row) = (37 k + 11) mod 256: samples
//    mean 16, deviation 9; pixels 1, 44 and 53 carry a 1;
//  - block B, red 0x80 and 0x81 in turn: mean 16, deviation 0; pixel 44
//    carries the only 1.
TEST(WatermarkKnownAnswer, TwoBlocksMarkedAsWorkedOutByHand) {
  const uint8_t redA[64] = {0x0B, 0x30, 0x55, 0x7A, 0x9F, 0xC4, 0xE9, 0x0E, 0x33, 0x58, 0x7D, 0xA2, 0xC7,
                            0xEC, 0x11, 0x36, 0x5B, 0x80, 0xA5, 0xCA, 0xEF, 0x14, 0x39, 0x5E, 0x83, 0xA8,
                            0xCD, 0xF2, 0x17, 0x3C, 0x61, 0x86, 0xAB, 0xD0, 0xF5, 0x1A, 0x3F, 0x64, 0x89,
                            0xAE, 0xD3, 0xF8, 0x1D, 0x42, 0x67, 0x8C, 0xB1, 0xD6, 0xFB, 0x20, 0x45, 0x6A,
                            0x8F, 0xB4, 0xD9, 0xFE, 0x23, 0x48, 0x6D, 0x92, 0xB7, 0xDC, 0x01, 0x26};
  const uint8_t markedA[64] = {0x0B, 0x31, 0x55, 0x7A, 0x9F, 0xC4, 0xE9, 0x0E, 0x33, 0x58, 0x7D, 0xA2, 0xC6,
                               0xEC, 0x11, 0x36, 0x5B, 0x80, 0xA5, 0xCA, 0xEF, 0x14, 0x38, 0x5E, 0x82, 0xA8,
                               0xCD, 0xF2, 0x17, 0x3C, 0x61, 0x86, 0xAA, 0xD0, 0xF5, 0x1A, 0x3E, 0x64, 0x89,
                               0xAE, 0xD3, 0xF8, 0x1D, 0x42, 0x67, 0x8C, 0xB0, 0xD6, 0xFB, 0x20, 0x45, 0x6A,
                               0x8F, 0xB5, 0xD9, 0xFE, 0x23, 0x48, 0x6D, 0x92, 0xB6, 0xDC, 0x00, 0x26};
  const uint8_t markedB[64] = {0x80, 0x80, 0x80, 0x81, 0x80, 0x81, 0x80, 0x81, 0x80, 0x81, 0x80, 0x81, 0x80,
                               0x81, 0x80, 0x81, 0x80, 0x80, 0x80, 0x81, 0x80, 0x81, 0x80, 0x81, 0x80, 0x81,
                               0x80, 0x80, 0x80, 0x81, 0x80, 0x81, 0x80, 0x81, 0x80, 0x81, 0x80, 0x81, 0x80,
                               0x81, 0x80, 0x80, 0x80, 0x81, 0x81, 0x81, 0x80, 0x81, 0x80, 0x80, 0x80, 0x81,
                               0x80, 0x80, 0x80, 0x81, 0x80, 0x80, 0x80, 0x81, 0x80, 0x81, 0x80, 0x81};
  // 16 x 8 pixels of 24 bits, rows as stored (48 bytes, no padding needed):
  // block A on the left, block B on the right; blue and green never change.
  const auto header = player::MakeDibInfoHeader(16, 8, 24);
  std::vector<uint8_t> picture(16 * 8 * 3), expected;
  for (int row = 0; row < 8; ++row)
    for (int x = 0; x < 16; ++x) {
      uint8_t* p = &picture[static_cast<size_t>(row * 48 + x * 3)];
      p[0] = static_cast<uint8_t>(0x10 + x);
      p[1] = static_cast<uint8_t>(0x20 + row);
      p[2] = x < 8 ? redA[row * 8 + x] : static_cast<uint8_t>(0x80 | (x & 1));
    }
  expected = picture;
  for (int row = 0; row < 8; ++row)
    for (int x = 0; x < 16; ++x)
      expected[static_cast<size_t>(row * 48 + x * 3 + 2)] = x < 8 ? markedA[row * 8 + x] : markedB[row * 8 + x - 8];
  EXPECT_EQ(Marked(header, picture), expected);
  const VerifyResult check = Check(header, expected);
  EXPECT_TRUE(check.accepted);
  EXPECT_FALSE(check.tampered);
}

TEST(WatermarkMaths, PermutationWalkVisitsEveryNonZeroIndexOnce) {
  std::set<int> seen;
  int p = CWatermark::kPermutationStart;
  for (int i = 0; i < 63; ++i) {
    p = CWatermark::NextPermutationIndex(p);
    EXPECT_GT(p, 0);
    EXPECT_LT(p, 64);
    seen.insert(p);
  }
  EXPECT_EQ(seen.size(), 63u);
  EXPECT_EQ(p, CWatermark::kPermutationStart);
  static_assert(CWatermark::kMarkedBit < (1 << (8 - CWatermark::kSampledBits)), "marked bit below the samples");
}

TEST(WatermarkMaths, MeanAndDeviationRoundHalfAwayFromZero) {
  struct Case {
    const char* name;
    uint8_t first, rest;
    int firstCount;
    int mean, deviation;
  };
  const Case cases[] = {
      {"uniform", 7, 7, 64, 7, 0},     {"half0half2", 0, 2, 32, 1, 1},
      {"half0half1", 0, 1, 32, 1, 1},  // mean 0.5 -> 1; deviation sqrt(0.5) -> 1
      {"oneOutlier", 31, 0, 1, 0, 4},  // mean 0.48 -> 0; deviation sqrt(961/64) = 3.88 -> 4
      {"extremes", 0, 31, 32, 16, 16},
  };
  for (const Case& c : cases) {
    uint8_t samples[64];
    for (int k = 0; k < 64; ++k) samples[k] = k < c.firstCount ? c.first : c.rest;
    const int mean = CWatermark::BlockMean(samples);
    EXPECT_EQ(mean, c.mean) << c.name;
    EXPECT_EQ(CWatermark::BlockStdDev(samples, mean), c.deviation) << c.name;
  }
}

class WatermarkFormats : public ::testing::TestWithParam<int> {};

TEST_P(WatermarkFormats, EmbedThenVerifyIsCleanAndLeavesTheSourceAlone) {
  const int bits = GetParam();
  const auto header = player::MakeDibInfoHeader(64, 48, bits);
  const auto source = testbmp::PatternPixels(64, 48, bits, 21);
  const auto before = source;
  const auto marked = Marked(header, source);
  EXPECT_EQ(source, before);  // only the copy carries the mark
  EXPECT_NE(marked, source);

  const VerifyResult r = Check(header, marked);
  EXPECT_TRUE(r.accepted);
  EXPECT_FALSE(r.tampered);
  EXPECT_EQ(r.processed, marked);

  // Only the marked bit of red bytes changes.
  for (size_t i = 0; i < source.size(); ++i) {
    const bool isRed = (i % (bits / 8)) == 2;
    EXPECT_EQ(source[i] & (isRed ? ~CWatermark::kMarkedBit : 0xFF),
              marked[i] & (isRed ? ~CWatermark::kMarkedBit : 0xFF))
        << i;
  }
}

TEST_P(WatermarkFormats, EmbeddingTwiceEqualsEmbeddingOnce) {
  const int bits = GetParam();
  const auto header = player::MakeDibInfoHeader(640, 480, bits);
  const auto once = Marked(header, testbmp::PatternPixels(640, 480, bits, 4));
  EXPECT_EQ(Marked(header, once), once);
}

TEST_P(WatermarkFormats, AnUnmarkedPictureIsReportedTampered) {
  const int bits = GetParam();
  const auto header = player::MakeDibInfoHeader(64, 64, bits);
  const VerifyResult r = Check(header, testbmp::PatternPixels(64, 64, bits, 8));
  EXPECT_TRUE(r.accepted);
  EXPECT_TRUE(r.tampered);
}

INSTANTIATE_TEST_SUITE_P(Bits, WatermarkFormats, ::testing::Values(24, 32));

TEST(Watermark, FlippingASampledBitFlagsExactlyThatBlock) {
  // Flat areas, as in the sky or a wall of a camera picture: a change of the
  // upper red bits of one pixel shows in the block's deviation.
  struct Case {
    int x, y;
    uint8_t bit;
  };
  const Case cases[] = {{0, 0, 0x80}, {13, 22, 0x40}, {63, 47, 0x20}, {40, 7, 0x80}, {9, 41, 0x20}};
  for (const int bits : {24, 32}) {
    const auto header = player::MakeDibInfoHeader(64, 48, bits);
    std::vector<uint8_t> flat(testbmp::PixelBytes(64, 48, bits));
    const uint64_t stride = testbmp::Stride(64, bits);
    for (size_t i = 0; i < flat.size(); ++i) flat[i] = uint8_t(0x60 + ((i / stride) / 8 % 4) * 16);
    const auto marked = Marked(header, flat);
    for (const Case& c : cases) {
      auto edited = marked;
      Red(edited, 64, bits, c.x, c.y) ^= c.bit;
      const VerifyResult r = Check(header, edited);
      EXPECT_TRUE(r.tampered) << c.x << "," << c.y;
      const auto changed = ChangedBlocks(edited, r.processed, 64, bits);
      ASSERT_EQ(changed.size(), 1u) << c.x << "," << c.y;
      EXPECT_EQ(*changed.begin(), std::make_pair(c.x / 8, c.y / 8));
      // The altered block: white inside, black ring, every byte of every pixel.
      for (int i = 0; i < 8; ++i) {
        for (int j = 0; j < 8; ++j) {
          const bool inner = i >= 1 && i <= 6 && j >= 1 && j <= 6;
          for (int b = 0; b < bits / 8; ++b) {
            const size_t at = ((c.y / 8) * 8 + i) * stride + ((c.x / 8) * 8 + j) * (bits / 8) + b;
            ASSERT_EQ(r.processed[at], inner ? 255 : 0) << i << "," << j;
          }
        }
      }
    }
  }
}

TEST(Watermark, EditsNeverFlagAnotherBlock) {
  // On a textured picture a small edit may leave the statistics as they were
  // (the watermark is not a checksum); whatever is flagged is the edited block.
  const auto header = player::MakeDibInfoHeader(96, 64, 24);
  const auto marked = Marked(header, testbmp::PatternPixels(96, 64, 24, 99));
  int flagged = 0;
  for (int n = 0; n < 60; ++n) {
    const int x = (n * 37) % 96, y = (n * 23) % 64;
    auto edited = marked;
    Red(edited, 96, 24, x, y) ^= uint8_t(0x08 << (n % 5));
    const VerifyResult r = Check(header, edited);
    const auto changed = ChangedBlocks(edited, r.processed, 96, 24);
    EXPECT_EQ(r.tampered, !changed.empty());
    if (!changed.empty()) {
      ++flagged;
      EXPECT_EQ(changed, (std::set<std::pair<int, int>>{{x / 8, y / 8}})) << x << "," << y;
    }
  }
  EXPECT_GT(flagged, 0);
}

TEST(Watermark, BlindSpots) {
  // What the watermark cannot see (stated in the README): a whole aligned
  // block copied from another marked picture or place carries a valid mark.
  const auto header = player::MakeDibInfoHeader(32, 16, 24);
  const auto marked = Marked(header, testbmp::PatternPixels(32, 16, 24, 17));
  auto edited = marked;
  const uint64_t stride = testbmp::Stride(32, 24);
  for (int row = 0; row < 8; ++row) {
    std::memcpy(&edited[(8 + row) * stride + 16 * 3], &marked[row * stride], 8 * 3);
  }
  ASSERT_NE(edited, marked);
  EXPECT_FALSE(Check(header, edited).tampered);

  // Nor does it look at blue and green.
  auto recoloured = marked;
  for (size_t i = 0; i < recoloured.size(); i += 3) {
    recoloured[i] = uint8_t(255 - recoloured[i]);
    recoloured[i + 1] = 0;
  }
  EXPECT_FALSE(Check(header, recoloured).tampered);
}

TEST(Watermark, ExactlySixteenMarkedBitsPerBlockAreChecked) {
  const auto header = player::MakeDibInfoHeader(16, 16, 24);
  const auto marked = Marked(header, testbmp::PatternPixels(16, 16, 24, 3));
  int caught = 0;
  for (int y = 8; y < 16; ++y) {
    for (int x = 0; x < 8; ++x) {
      auto edited = marked;
      Red(edited, 16, 24, x, y) ^= CWatermark::kMarkedBit;
      const VerifyResult r = Check(header, edited);
      const auto changed = ChangedBlocks(edited, r.processed, 16, 24);
      if (r.tampered) {
        ++caught;
        EXPECT_EQ(changed, (std::set<std::pair<int, int>>{{0, 1}}));
      } else {
        EXPECT_TRUE(changed.empty());
      }
    }
  }
  EXPECT_EQ(caught, 16);
}

TEST(Watermark, RefusesPicturesItCannotMarkOrCheck) {
  struct Case {
    const char* name;
    int width, height, bits;
  };
  const Case cases[] = {{"width641", 641, 480, 24}, {"height481", 640, 481, 24}, {"height7", 8, 7, 32},
                        {"topDown", 64, -64, 24},   {"bits8", 64, 64, 8},        {"bits16", 64, 64, 16},
                        {"bits4", 64, 64, 4},       {"bits1", 64, 64, 1}};
  for (const Case& c : cases) {
    const auto header = player::MakeDibInfoHeader(c.width, c.height, c.bits);
    const auto pixels = testbmp::PatternPixels(c.width, c.height, c.bits, 2);
    CWatermark mark;
    mark.Attach(header, pixels.data());
    EXPECT_FALSE(mark.Embed()) << c.name;
    EXPECT_EQ(std::vector<uint8_t>(mark.GetBits(), mark.GetBits() + mark.GetBitsSize()), pixels) << c.name;
    EXPECT_FALSE(mark.Verify()) << c.name;
    EXPECT_FALSE(mark.IsTampered()) << c.name;
  }
  CWatermark empty;
  EXPECT_FALSE(empty.Embed());
  EXPECT_FALSE(empty.Verify());
  // A picture without rows has nothing to mark, and nothing checked is no pass.
  CWatermark noRows;
  noRows.Attach(player::MakeDibInfoHeader(64, 0, 24), nullptr);
  EXPECT_TRUE(noRows.Embed());
  EXPECT_FALSE(noRows.Verify());
}

TEST(Watermark, FreeBitsDropsTheCopy) {
  const auto header = player::MakeDibInfoHeader(8, 8, 24);
  const auto pixels = testbmp::PatternPixels(8, 8, 24, 1);
  CWatermark mark;
  mark.Attach(header, pixels.data());
  ASSERT_NE(mark.GetBits(), nullptr);
  mark.FreeBits();
  EXPECT_EQ(mark.GetBits(), nullptr);
  EXPECT_FALSE(mark.Verify());
}

}  // namespace player
