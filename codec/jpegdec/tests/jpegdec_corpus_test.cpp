// Pictures made at test time with cjpeg, decoded and compared with
// libjpeg-turbo (fast integer transform, no upsampling, chroma taken by the
// same pixel rule). Stated tolerance: no byte differs by more than 2 and the
// mean difference stays below 0.1 (the two fast transforms round
// differently; measured: at most 1, mean about 0.03).
#include <algorithm>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/testing/file_bytes.h"
#include "base/testing/scratch_dir.h"
#include "codec/jpegdec/testing/jpeg_test_pictures.h"
#include "codec/jpegdec/tesvik_api.h"
#include "codec/jpegdec/testing/turbo_reference.h"

namespace {

constexpr int kMaxDifference = 2;
constexpr double kMaxMeanDifference = 0.1;

using base::testing::ScratchDir;

// A scan script for cjpeg.
std::string WriteScans(const ScratchDir& scratch, const std::string& name, const std::string& text) {
  const std::string path = scratch.Path(name + ".scans");
  EXPECT_TRUE(base::testing::WriteFileBytes(path, text));
  return path;
}

struct Decoded {
  std::vector<uint8_t> yuy2;
  JpegDecodeInfo info{};
  bool returned = false;
};

Decoded DecodeOurs(const std::vector<uint8_t>& jpeg) {
  Decoded d;
  CJpegDecoder* decoder = InitDecoder(nullptr);
  d.info.format = 0x32595559;
  const int size = static_cast<int>(jpeg.size());
  const uint8_t* picture = DecodeFrame(decoder, jpeg.data(), &size, &d.info);
  d.returned = picture != nullptr;
  if (picture) d.yuy2.assign(picture, picture + static_cast<size_t>(d.info.width) * d.info.height * 2);
  FreeDecoder(decoder);
  return d;
}

// The test picture compressed by cjpeg; its files go to `scratch`.
std::vector<uint8_t> MakeJpeg(const ScratchDir& scratch, const std::string& name, int width, int height,
                              const std::string& options, bool grey = false) {
  return jpegtest::CompressWithCjpeg(jpegtest::MakeTestPicture(width, height), options, grey, scratch.Path(), name);
}

struct CorpusCase {
  const char* name;
  int width, height;
  const char* options;
  bool grey;
};

std::ostream& operator<<(std::ostream& os, const CorpusCase& c) { return os << c.name; }

const CorpusCase kCorpus[] = {
    {"d1_420", 704, 576, "-quality 75 -sample 2x2", false},
    {"cif_422", 352, 288, "-quality 75 -sample 2x1", false},
    {"cif_444", 352, 288, "-quality 90 -sample 1x1", false},
    {"cif_1x2", 352, 288, "-quality 75 -sample 1x2", false},
    {"grey", 160, 120, "-quality 75", true},
    {"progressive_420", 352, 288, "-quality 75 -sample 2x2 -progressive", false},
    {"progressive_444", 101, 77, "-quality 80 -sample 1x1 -progressive", false},
    {"progressive_grey", 97, 61, "-quality 75 -progressive", true},
    {"restart_every_mcu", 176, 144, "-quality 75 -sample 2x2 -restart 1B", false},
    {"restart_every_row", 176, 144, "-quality 75 -sample 2x1 -restart 1", false},
    {"odd_420", 101, 77, "-quality 75 -sample 2x2", false},
    {"odd_422_height15", 33, 15, "-quality 75 -sample 2x1", false},
    {"odd_420_height15", 40, 15, "-quality 75 -sample 2x2", false},
    {"progressive_restarts", 176, 144, "-quality 75 -sample 2x2 -progressive -restart 1B", false},
    {"one_pixel", 1, 1, "-quality 75 -sample 2x2", false},
    {"optimised_tables", 176, 144, "-quality 75 -optimize", false},
    {"quality_100", 64, 48, "-quality 100 -sample 1x1", false},
    {"quality_5", 64, 48, "-quality 5", false},
};

class Corpus : public ::testing::TestWithParam<CorpusCase> {};

TEST_P(Corpus, MatchesLibjpegTurbo) {
  const ScratchDir scratch;
  const CorpusCase& c = GetParam();
  const auto jpeg = MakeJpeg(scratch, c.name, c.width, c.height, c.options, c.grey);
  ASSERT_FALSE(jpeg.empty()) << "cjpeg failed";
  const jpegtest::TurboPicture reference = jpegtest::DecodeWithTurbo(jpeg);
  ASSERT_FALSE(reference.yuy2.empty());
  const Decoded ours = DecodeOurs(jpeg);
  ASSERT_TRUE(ours.returned) << ours.info.error;
  EXPECT_EQ(0, ours.info.error);
  ASSERT_EQ(c.width, ours.info.width);
  ASSERT_EQ(c.height, ours.info.height);
  const auto diff = jpegtest::Compare(ours.yuy2.data(), reference.yuy2.data(), reference.yuy2.size());
  EXPECT_LE(diff.maxAbs, kMaxDifference);
  EXPECT_LT(diff.meanAbs, kMaxMeanDifference);
}

INSTANTIATE_TEST_SUITE_P(Cjpeg, Corpus, ::testing::ValuesIn(kCorpus));

// One scan per component gives the same picture as the interleaved scan of
// the same coefficients: every chroma sample that a pixel pair takes is the
// same (4:4:4 takes Cb of the even and Cr of the odd pixel, not the first
// width / 2 samples).
TEST(NonInterleaved, SameAsInterleaved) {
  const ScratchDir scratch;
  const std::string scans = WriteScans(scratch, "separate", "0;\n1;\n2;\n");
  const std::string twoScans = WriteScans(scratch, "luma_then_chroma", "0;\n1 2;\n");
  for (const char* sampling : {"1x1", "2x2", "2x1", "1x2"}) {
    const std::string options = std::string("-quality 75 -sample ") + sampling;
    const auto interleaved = MakeJpeg(scratch, std::string("il_") + sampling, 99, 45, options);
    const auto separate =
        MakeJpeg(scratch, std::string("sep_") + sampling, 99, 45, options + " -scans '" + scans + "'");
    const auto split =
        MakeJpeg(scratch, std::string("split_") + sampling, 99, 45, options + " -restart 1 -scans '" + twoScans + "'");
    const Decoded a = DecodeOurs(interleaved), b = DecodeOurs(separate), c = DecodeOurs(split);
    ASSERT_TRUE(a.returned && b.returned && c.returned) << sampling;
    EXPECT_EQ(0, b.info.error) << sampling;
    EXPECT_EQ(0, c.info.error) << sampling;
    EXPECT_EQ(a.yuy2, b.yuy2) << sampling;
    EXPECT_EQ(a.yuy2, c.yuy2) << sampling;
  }
}

// Entropy data that ends early: an error, the rows decoded before the cut
// as in the whole picture, black below.
// An odd width: the last pixel carries Y and Cb.
TEST(OddWidth, LastPixelCarriesCb) {
  const ScratchDir scratch;
  const auto jpeg = MakeJpeg(scratch, "odd_width_cb", 9, 8, "-quality 95 -sample 1x1");
  const Decoded ours = DecodeOurs(jpeg);
  const jpegtest::TurboPicture reference = jpegtest::DecodeWithTurbo(jpeg);
  ASSERT_TRUE(ours.returned);
  ASSERT_EQ(9u * 8 * 2, ours.yuy2.size());
  for (int y = 0; y < 8; ++y) {
    const size_t cb = (static_cast<size_t>(y) * 9 + 8) * 2 + 1;
    EXPECT_NEAR(reference.yuy2[cb], ours.yuy2[cb], kMaxDifference) << y;
  }
}

TEST(Truncated, SequentialReportsAnErrorAndKeepsTheTopRows) {
  const ScratchDir scratch;
  const auto whole = MakeJpeg(scratch, "truncated_seq", 176, 144, "-quality 75 -sample 2x2");
  auto cut = whole;
  cut.resize(whole.size() / 2);
  const Decoded full = DecodeOurs(whole), part = DecodeOurs(cut);
  ASSERT_TRUE(part.returned);
  EXPECT_EQ(-227, part.info.error);
  const size_t row = 176 * 2;
  EXPECT_EQ(0, std::memcmp(full.yuy2.data(), part.yuy2.data(), row * 16));  // first row of MCUs
  const uint8_t* last = part.yuy2.data() + row * 143;
  for (size_t i = 0; i < row; i += 2) {
    ASSERT_EQ(16, last[i]);
    ASSERT_EQ(128, last[i + 1]);
  }
}

TEST(Truncated, ProgressiveReportsAnErrorWithThePictureSoFar) {
  const ScratchDir scratch;
  const auto whole = MakeJpeg(scratch, "truncated_prog", 176, 144, "-quality 75 -progressive");
  auto cut = whole;
  cut.resize(whole.size() * 3 / 4);
  const Decoded part = DecodeOurs(cut);
  ASSERT_TRUE(part.returned);
  EXPECT_EQ(-227, part.info.error);
  EXPECT_EQ(176, part.info.width);
}

// Pictures of 1 to 8192 pixels each way are decoded; a frame header beyond
// that is refused with the height's or the width's code (height comes first).
TEST(OutputBuffer, PicturesUpTo8192EachWay) {
  const ScratchDir scratch;
  const Decoded cif = DecodeOurs(MakeJpeg(scratch, "cif", 352, 288, "-quality 75 -sample 2x2"));
  EXPECT_EQ(202752u, cif.yuy2.size());
  const Decoded large = DecodeOurs(MakeJpeg(scratch, "large", 4000, 3000, "-quality 50 -sample 2x2"));
  ASSERT_TRUE(large.returned);
  EXPECT_EQ(0, large.info.error);
  EXPECT_EQ(4000u * 3000u * 2u, large.yuy2.size());

  const std::vector<uint8_t> small = MakeJpeg(scratch, "small", 16, 16, "-quality 75 -sample 2x2");
  size_t sof = 0;
  for (size_t i = 0; i + 1 < small.size(); ++i)
    if (small[i] == 0xFF && small[i + 1] == 0xC0) {
      sof = i;
      break;
    }
  ASSERT_NE(0u, sof);
  struct Case {
    int height, width, error;
  } cases[] = {{8192, 16, 0}, {16, 8192, 0}, {8193, 16, -206}, {16, 8193, -207}, {0, 16, -206}, {16, 0, -207}};
  for (const Case& c : cases) {
    std::vector<uint8_t> jpeg = small;
    jpeg[sof + 5] = static_cast<uint8_t>(c.height >> 8);
    jpeg[sof + 6] = static_cast<uint8_t>(c.height);
    jpeg[sof + 7] = static_cast<uint8_t>(c.width >> 8);
    jpeg[sof + 8] = static_cast<uint8_t>(c.width);
    const Decoded d = DecodeOurs(jpeg);
    if (c.error == 0) {
      // The data covers only the top-left 16 x 16: the header is accepted and
      // the rest of the picture is damaged data, not a size refusal.
      EXPECT_NE(-206, d.info.error) << c.height << " x " << c.width;
      EXPECT_NE(-207, d.info.error) << c.height << " x " << c.width;
      EXPECT_EQ(c.width, d.info.width);
    } else {
      EXPECT_EQ(c.error, d.info.error) << c.height << " x " << c.width;
      EXPECT_FALSE(d.returned);
    }
  }
}

// Damaged entropy data in one restart interval: the bad codes read as symbol
// 0, decoding goes on, and the restart marker after the interval brings the
// picture back. Every row after the damaged interval matches libjpeg-turbo.
TEST(DamagedData, RestartMarkerBringsThePictureBack) {
  const ScratchDir scratch;
  const int kWidth = 256, kHeight = 256, kMcuRows = kHeight / 16;
  const auto clean = MakeJpeg(scratch, "restart_rows", kWidth, kHeight, "-quality 75 -sample 2x2 -optimize -restart 1");
  std::vector<size_t> markers;  // offsets of the RSTn markers, one per MCU row after the first
  for (size_t i = 0; i + 1 < clean.size(); ++i)
    if (clean[i] == 0xFF && clean[i + 1] >= 0xD0 && clean[i + 1] <= 0xD7) markers.push_back(i);
  ASSERT_EQ(static_cast<size_t>(kMcuRows - 1), markers.size());

  // Six bytes in the middle of the interval of MCU row 4 (between RST3 and
  // RST4): 1-bits that are no code of the tables, zeros, and other bytes.
  const std::vector<uint8_t> damages[] = {
      {0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00}, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC}};
  for (const std::vector<uint8_t>& garbage : damages) {
    std::vector<uint8_t> damaged = clean;
    std::copy(garbage.begin(), garbage.end(), damaged.begin() + (markers[3] + markers[4]) / 2);
    const Decoded ours = DecodeOurs(damaged);
    const jpegtest::TurboPicture reference = jpegtest::DecodeWithTurbo(damaged);
    ASSERT_TRUE(ours.returned) << ours.info.error;
    EXPECT_EQ(0, ours.info.error) << int(garbage[0]);
    ASSERT_EQ(reference.yuy2.size(), ours.yuy2.size());
    const size_t rowBytes = kWidth * 2, after = 5 * 16 * rowBytes;  // from MCU row 5 on
    const auto diff =
        jpegtest::Compare(ours.yuy2.data() + after, reference.yuy2.data() + after, reference.yuy2.size() - after);
    EXPECT_LE(diff.maxAbs, kMaxDifference) << int(garbage[0]);
    EXPECT_LT(diff.meanAbs, kMaxMeanDifference) << int(garbage[0]);
    const auto before = jpegtest::Compare(ours.yuy2.data(), reference.yuy2.data(), 4 * 16 * rowBytes);
    EXPECT_LE(before.maxAbs, kMaxDifference);  // nothing before the damage changed
  }
}

// A progressive picture whose last scan (a DC refinement) is repeated: 1000
// scans in all decode like libjpeg-turbo; one more passes the scan limit,
// which keeps the picture of the first 1000 and reports -234.
TEST(Progressive, ScanLimit) {
  const ScratchDir scratch;
  const auto base = MakeJpeg(
      scratch, "scan_limit", 64, 48,
      "-quality 90 -scans " + WriteScans(scratch, "dc_refined", "0: 0 0 0 1;\n0: 1 63 0 0;\n0: 0 0 1 0;\n"), true);
  ASSERT_FALSE(base.empty());
  size_t lastScan = 0;
  for (size_t i = 0; i + 1 < base.size(); ++i)
    if (base[i] == 0xFF && base[i + 1] == 0xDA) lastScan = i;
  ASSERT_GT(lastScan, 0u);
  ASSERT_EQ(0xD9, base.back());
  const std::vector<uint8_t> refinement(base.begin() + lastScan, base.end() - 2);
  auto withScans = [&](int scans) {
    std::vector<uint8_t> jpeg(base.begin(), base.begin() + lastScan);
    for (int i = 2; i < scans; ++i) jpeg.insert(jpeg.end(), refinement.begin(), refinement.end());
    jpeg.push_back(0xFF);
    jpeg.push_back(0xD9);
    return jpeg;
  };

  const auto atLimit = withScans(1000);
  const Decoded ours = DecodeOurs(atLimit);
  EXPECT_EQ(0, ours.info.error);
  const jpegtest::TurboPicture reference = jpegtest::DecodeWithTurbo(atLimit);
  ASSERT_EQ(reference.yuy2.size(), ours.yuy2.size());
  EXPECT_LE(jpegtest::Compare(ours.yuy2.data(), reference.yuy2.data(), ours.yuy2.size()).maxAbs, kMaxDifference);

  const Decoded beyond = DecodeOurs(withScans(1001));
  EXPECT_EQ(-234, beyond.info.error);
  ASSERT_TRUE(beyond.returned);
  EXPECT_EQ(ours.yuy2, beyond.yuy2);
}

// The samples of the library test (native and under Wine) against libjpeg-turbo.
TEST(Sample, LibraryTestSamplesMatchLibjpegTurbo) {
  const std::filesystem::path folder = std::string(SUITE_SOURCE_DIR) + "/codec/jpegdec/tests/data";
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const auto jpeg = base::testing::ReadFileBytes(entry.path().string());
    const Decoded ours = DecodeOurs(jpeg);
    const jpegtest::TurboPicture reference = jpegtest::DecodeWithTurbo(jpeg);
    ASSERT_TRUE(ours.returned) << entry.path();
    ASSERT_EQ(reference.yuy2.size(), ours.yuy2.size()) << entry.path();
    const auto diff = jpegtest::Compare(ours.yuy2.data(), reference.yuy2.data(), reference.yuy2.size());
    EXPECT_LE(diff.maxAbs, kMaxDifference) << entry.path();
    EXPECT_LT(diff.meanAbs, kMaxMeanDifference) << entry.path();
    ++count;
  }
  EXPECT_EQ(4, count);
}

}  // namespace
