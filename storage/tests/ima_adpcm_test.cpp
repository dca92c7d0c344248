// IMA ADPCM decoding: blocks with known samples, damaged step indexes,
// capacity checks, and a round trip through the fixtures' encoder.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "base/endian.h"
#include "fixtures/ima_adpcm_encoder.h"
#include "storage/ima_adpcm_decoder.h"

namespace storage {

namespace {

std::vector<uint8_t> Block(int16_t first, uint8_t index, uint8_t codeByte) {
  std::vector<uint8_t> b(255, codeByte);
  base::StoreLe16(b.data(), uint16_t(first));
  b[2] = index;
  return b;
}

std::vector<uint8_t> Blocks16(int16_t first, uint8_t index, uint8_t codeByte) {
  std::vector<uint8_t> all;
  for (int i = 0; i < 16; ++i) {
    const auto b = Block(first, index, codeByte);
    all.insert(all.end(), b.begin(), b.end());
  }
  return all;
}

TEST(ImaAdpcm, BlocksWithKnownSamples) {
  struct Case {
    int16_t first;
    uint8_t index, codes;
    int16_t second;  // the first decoded nibble
    int16_t settle;  // every later sample
  } cases[] = {
      {1000, 0, 0x00, 1000, 1000},    // step 7 / 8 = 0: the predictor never moves
      {0, 88, 0x77, 32767, 32767},    // code 7 from index 88 drives to the top and holds
      {0, 88, 0xFF, -32768, -32768},  // code 15 drives to the bottom
      {0, 100, 0x77, 32767, 32767},   // a damaged index above 88 is taken as 88
      {0, 127, 0x77, 32767, 32767},   //
      {0, 128, 0x77, 11, 32767},      // the index byte is signed: 128 to 255 are taken as 0
      {0, 255, 0x77, 11, 32767},      // (step 7: 1 + 3 + 7)
  };
  for (const auto& c : cases) {
    const auto src = Blocks16(c.first, c.index, c.codes);
    std::vector<int16_t> pcm(16 * 505);
    CImaAdpcmDecoder d;
    size_t bytes = 0;
    ASSERT_TRUE(d.DecodeBlocks(src.data(), src.size(), pcm.data(), pcm.size() * 2, bytes, 1));
    EXPECT_EQ(bytes, 16160u);
    EXPECT_EQ(pcm[0], c.first);
    EXPECT_EQ(pcm[1], c.second) << int(c.index);
    EXPECT_EQ(pcm[504], c.settle) << int(c.index);
    EXPECT_EQ(pcm[505], c.first);  // each block starts again from its own header
    EXPECT_LE(d.StepIndex(), 88);
  }
}

TEST(ImaAdpcm, RefusesSmallOutputAndDecodesPartialRecords) {
  const auto src = Blocks16(5, 10, 0x31);
  std::vector<int16_t> pcm(16 * 505);
  CImaAdpcmDecoder d;
  size_t bytes = 99;
  EXPECT_FALSE(d.DecodeBlocks(src.data(), src.size(), pcm.data(), pcm.size() * 2 - 2, bytes, 1));
  EXPECT_EQ(bytes, 0u);
  EXPECT_TRUE(d.DecodeBlocks(src.data(), src.size(), pcm.data(), pcm.size() * 2, bytes, 0));
  EXPECT_EQ(bytes, 0u);
  // A 4,040-byte record of a .dvr file: 8,000 samples, nothing read past it.
  std::vector<uint8_t> record(src.begin(), src.begin() + 4040);
  ASSERT_TRUE(d.DecodeBlocks(record.data(), record.size(), pcm.data(), pcm.size() * 2, bytes, 1));
  EXPECT_EQ(bytes, 16000u);
}

TEST(ImaAdpcm, ProtocolPacketsOfAnyLength) {
  // The recorder protocol's codec-9 packet: 4,040 bytes, 8,000 samples; a
  // shorter packet yields what it holds; bytes past 4,040 are not read.
  auto src = Blocks16(-7, 200, 0x12);
  src.resize(5000, 0xEE);
  const struct {
    size_t bytes;
    size_t samples;
  } kCases[] = {{4040, 8000}, {5000, 8000}, {255, 505}, {258, 506}, {2, 0}, {0, 0}};
  for (const auto& c : kCases) {
    std::vector<int16_t> pcm(8000, 0x5555);
    CImaAdpcmDecoder d;
    size_t bytes = 99;
    ASSERT_TRUE(d.DecodePacket(src.data(), c.bytes, pcm.data(), pcm.size() * 2, bytes)) << c.bytes;
    EXPECT_EQ(bytes, c.samples * 2) << c.bytes;
    if (c.samples > 0) {
      EXPECT_EQ(pcm[0], -7);
    }
    EXPECT_LE(d.StepIndex(), 88);
  }
  std::vector<int16_t> small(7999);
  size_t bytes = 0;
  CImaAdpcmDecoder d;
  EXPECT_FALSE(d.DecodePacket(src.data(), 4040, small.data(), small.size() * 2, bytes));
}

TEST(ImaAdpcm, RoundTripFollowsTheTone) {
  const auto tone = fixtures::Tone(440.0, 8000, 0, 505);
  fixtures::ImaAdpcmEncoder enc;
  std::vector<uint8_t> block(255);
  enc.EncodeBlock(tone.data(), block.data());
  std::vector<uint8_t> src;
  for (int i = 0; i < 16; ++i) src.insert(src.end(), block.begin(), block.end());
  std::vector<int16_t> pcm(16 * 505);
  CImaAdpcmDecoder d;
  size_t bytes = 0;
  ASSERT_TRUE(d.DecodeBlocks(src.data(), src.size(), pcm.data(), pcm.size() * 2, bytes, 1));
  double err = 0;
  for (int i = 0; i < 505; ++i) err += std::abs(double(pcm[size_t(i)]) - tone[size_t(i)]);
  EXPECT_LT(err / 505, 300.0);
}

}  // namespace

}  // namespace storage
