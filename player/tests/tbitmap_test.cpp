/*
 * Checks how TBitmap loads, creates and saves BMP pictures. Input files are built in a scratch
 * directory from a BmpDescription, patterned pixels and, for 8-bit pictures, a palette, so that
 * header fields can disagree with the data on purpose. The round trip saves what was loaded and
 * reads it again through CDibImage, a second loader, to compare rows whatever order they are
 * stored in. The other tests cover what remains after a failure, how large the buffer gets, which
 * file names are accepted and when the watermark is left out.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "base/testing/file_bytes.h"
#include "base/testing/scratch_dir.h"
#include "player/testing/bmp_test_files.h"
#include "player/shared/dib_image.h"
#include "player/shared/tbitmap.h"

namespace player {

using testbmp::BmpDescription;

namespace {

// Rows of `pixels` in top-down order, without padding.
std::vector<uint8_t> RowTopDown(const std::vector<uint8_t>& pixels, int width, int height, int bits, int row) {
  // The stride includes the padding, so it is used to find the row, while the returned copy stops
  // at the last byte that holds pixels.
  const uint64_t stride = testbmp::Stride(width, bits);
  const int rows = height < 0 ? -height : height;
  // A negative height means the top row is stored first. With height 5, row 0 is stored as row 4;
  // with height -5 it is stored as row 0.
  const int stored = height < 0 ? row : rows - 1 - row;
  const auto begin = pixels.begin() + stride * stored;
  // The bit count is rounded up to whole bytes: 13 pixels of 24 bits give 39 bytes out of a stride
  // of 40.
  return std::vector<uint8_t>(begin, begin + (uint64_t(width) * bits + 7) / 8);
}

// One BMP layout to send through load and save. A negative height asks for a top-down file.
struct RoundTripCase {
  const char* name;
  int width, height, bits;
  // Writes 0 as biSizeImage, so the loader has to work out the size from the width, height and
  // depth.
  bool sizeImageZero;
  uint32_t clrUsed;
};

class TBitmapRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

}  // namespace

TEST_P(TBitmapRoundTrip, LoadKeepsPixelsAndSaveWritesThemBottomUp) {
  const base::testing::ScratchDir scratch;
  const RoundTripCase& c = GetParam();
  BmpDescription layout;
  layout.width = c.width;
  layout.height = c.height;
  layout.bits = c.bits;
  layout.clrUsed = c.clrUsed;
  const std::vector<uint8_t> pixels = testbmp::PatternPixels(c.width, c.height, c.bits, 7);
  // The true size counts the row padding, because the pattern is made with padded rows.
  layout.sizeImage = c.sizeImageZero ? 0 : uint32_t(pixels.size());
  // In an 8-bit file a colour count of 0 stands for the full 256 entries; the other depths get no
  // palette here.
  const auto palette =
      c.bits == 8 ? testbmp::PatternPalette(c.clrUsed ? c.clrUsed : 256) : std::vector<player::RgbQuad>{};
  const std::string in = scratch.Path(std::string("rt_in_") + c.name + ".bmp");
  base::testing::WriteFileBytes(in, testbmp::MakeBmp(layout, pixels, palette));

  TBitmap bitmap;
  ASSERT_TRUE(bitmap.Load(in)) << bitmap.LastError();
  const int rows = c.height < 0 ? -c.height : c.height;
  EXPECT_EQ(bitmap.Width(), c.width);
  EXPECT_EQ(bitmap.Height(), rows);
  EXPECT_EQ(bitmap.InfoHeader().biHeight, c.height);  // kept as stored, for drawing
  // This must hold even when the header said 0: 10 x 6 at 24 bits gives rows of 32 bytes and 192
  // in all.
  EXPECT_EQ(bitmap.ImageSize(), pixels.size());
  // Loading keeps the rows in file order, so the buffer matches the file byte for byte, padding
  // included. Turning them over is left to saving.
  ASSERT_EQ(0, std::memcmp(bitmap.Bits(), pixels.data(), pixels.size()));
  for (size_t i = 0; i < palette.size(); ++i) {
    EXPECT_EQ(bitmap.Palette()[i].red, palette[i].red) << i;
  }

  const std::string out = scratch.Path(std::string("rt_out_") + c.name + ".bmp");
  ASSERT_EQ(bitmap.SaveBmp(out, false), BmpSaveResult::kSaved);
  CDibImage reread;  // the verifier's strict loader: bottom-up only
  ASSERT_TRUE(reread.LoadBmp(out));
  EXPECT_EQ(reread.GetInfo()->header.biHeight, rows);
  std::vector<uint8_t> saved(reread.GetBits(), reread.GetBits() + reread.GetBitsSize());
  for (int row = 0; row < rows; ++row) {
    // Each side is read with its own height sign. For the 13 x -5 case, top row 0 is stored row 4
    // in the saved file but stored row 0 in the input.
    ASSERT_EQ(RowTopDown(saved, c.width, rows, c.bits, row), RowTopDown(pixels, c.width, c.height, c.bits, row))
        << "row " << row;
  }
  if (c.bits == 8) {
    // A short palette stays short, 16 entries in and 16 out, while a count of 0 comes back as 256.
    ASSERT_EQ(reread.GetInfo()->palette.size(), c.clrUsed ? c.clrUsed : 256u);
    for (size_t i = 0; i < palette.size(); ++i) EXPECT_EQ(reread.GetInfo()->palette[i].green, palette[i].green);
  }
}

// The widths cover rows with and without padding: 13 pixels at 24 bits need 39 bytes and take 40,
// whereas 7 pixels at 32 bits fill 28 exactly.
INSTANTIATE_TEST_SUITE_P(Formats, TBitmapRoundTrip,
                         ::testing::Values(RoundTripCase{"BottomUp24", 13, 5, 24, false, 0},
                                           RoundTripCase{"TopDown24", 13, -5, 24, false, 0},
                                           RoundTripCase{"TopDown32Odd", 7, -7, 32, true, 0},
                                           RoundTripCase{"SizeImageZero24", 10, 6, 24, true, 0},
                                           RoundTripCase{"Palette8Full", 9, 4, 8, false, 256},
                                           RoundTripCase{"Palette8ClrUsedZero", 9, 4, 8, true, 0},
                                           RoundTripCase{"Palette8Short", 9, 4, 8, false, 16},
                                           RoundTripCase{"Bits16", 5, 3, 16, true, 0},
                                           RoundTripCase{"Bits32", 8, 8, 32, false, 0}),
                         [](const ::testing::TestParamInfo<RoundTripCase>& info) {
                           // The name becomes part of the test's name, so it has to be unique and
                           // made of letters, digits or underscores.
                           return std::string(info.param.name);
                         });

TEST(TBitmap, FailedLoadLeavesAnEmptyPicture) {
  const base::testing::ScratchDir scratch;
  const std::string good = scratch.Path("tb_good.bmp");
  BmpDescription layout;
  base::testing::WriteFileBytes(good, testbmp::MakeBmp(layout, testbmp::PatternPixels(8, 8, 24, 1)));
  BmpDescription liar = layout;
  // Eight rows of 24 bytes need 192.
  liar.sizeImage = 10;  // smaller than the rows: drawing would read past the buffer
  const std::string bad = scratch.Path("tb_bad_size_image.bmp");
  base::testing::WriteFileBytes(bad, testbmp::MakeBmp(liar, testbmp::PatternPixels(8, 8, 24, 1)));
  const std::string junk = scratch.Path("tb_junk.bin");
  // Begins with neither the BMP nor the JPEG signature.
  base::testing::WriteFileBytes(junk, std::vector<uint8_t>{'G', 'I', 'F', '8', '9', 'a'});
  const std::string jpeg = scratch.Path("tb_fake.bmp");
  base::testing::WriteFileBytes(jpeg, std::vector<uint8_t>{0xFF, 0xD8, 0xFF, 0xE0, 0, 0});

  // The last path is never written, which adds the case of a file that does not exist.
  for (const std::string& path : {bad, junk, jpeg, scratch.Path("tb_missing.bmp")}) {
    TBitmap bitmap;
    // A good picture is loaded first, so a failed load has pixels and header fields to clear.
    ASSERT_TRUE(bitmap.Load(good));
    EXPECT_FALSE(bitmap.Load(path)) << path;
    EXPECT_FALSE(bitmap.HasPixels()) << path;
    EXPECT_EQ(bitmap.Width(), 0);
    EXPECT_EQ(bitmap.InfoHeader().biBitCount, 0);
    EXPECT_FALSE(bitmap.LastError().empty());
    // The missing picture is reported even though a watermark was asked for.
    EXPECT_EQ(bitmap.SaveBmp(scratch.Path("tb_after_fail.bmp"), true), BmpSaveResult::kNoPicture);
    // The bitmap stays usable.
    EXPECT_TRUE(bitmap.Load(good));
  }
}

TEST(TBitmap, SizeImageLargerThanRowsKeepsWhatTheFileHolds) {
  const base::testing::ScratchDir scratch;
  // Some writers pad the pixels by two bytes and count them in biSizeImage.
  const auto pixels = testbmp::PatternPixels(4, 2, 24, 3);
  auto padded = pixels;
  padded.push_back(0xAB);
  padded.push_back(0xCD);
  struct Case {
    const char* name;
    uint32_t sizeImage;
    std::vector<uint8_t> data;
    // The smaller of the size the header claims and the bytes the file really has.
    uint64_t held;
  };
  const Case cases[] = {{"padding_in_file", 26, padded, 26},
                        {"padding_missing", 26, pixels, 24},
                        {"claims_512MiB", 512u << 20, pixels, 24}};  // no huge buffer for a tiny file
  for (const Case& c : cases) {
    BmpDescription layout;
    layout.width = 4;
    layout.height = 2;
    layout.sizeImage = c.sizeImage;
    const std::string path = scratch.Path(std::string("tb_") + c.name + ".bmp");
    base::testing::WriteFileBytes(path, testbmp::MakeBmp(layout, c.data));
    TBitmap bitmap;
    ASSERT_TRUE(bitmap.Load(path)) << c.name;
    EXPECT_EQ(bitmap.ImageSize(), c.held) << c.name;
    // The buffer has to be sized by the data present, not by the header's claim.
    EXPECT_LE(bitmap.Capacity(), 26) << c.name;
    EXPECT_EQ(0, std::memcmp(bitmap.Bits(), c.data.data(), c.held)) << c.name;
    const std::string out = scratch.Path(std::string("tb_") + c.name + "_out.bmp");
    ASSERT_EQ(bitmap.SaveBmp(out, false), BmpSaveResult::kSaved);
    // 54 is the 14-byte file header plus the 40-byte info header; a 24-bit picture has no palette
    // between them and the pixels.
    EXPECT_EQ(base::testing::ReadFileBytes(out).size(), 54u + c.held) << c.name;
  }
}

TEST(TBitmap, CreateFillsTheInfoHeader) {
  TBitmap bitmap;
  ASSERT_TRUE(bitmap.Create(801, 600, 24));
  const player::DibInfoHeader& h = bitmap.InfoHeader();
  EXPECT_EQ(h.biSize, 40u);
  EXPECT_EQ(h.biWidth, 801);
  EXPECT_EQ(h.biHeight, 600);
  EXPECT_EQ(h.biPlanes, 1);
  // 801 pixels of 3 bytes make 2403, padded to 2404 per row.
  EXPECT_EQ(h.biSizeImage, 2404u * 600);
  EXPECT_EQ(h.biXPelsPerMeter, 120);
  EXPECT_EQ(h.biClrUsed, 0u);
  ASSERT_TRUE(bitmap.Create(16, 16, 8));
  EXPECT_EQ(bitmap.InfoHeader().biClrUsed, 256u);
  // The 16 x 16 picture needs only 256 bytes of pixels, so this capacity can only come from the
  // first Create.
  EXPECT_GE(bitmap.Capacity(), 2404 * 600);  // the larger buffer is reused

  // Refused are a zero width, a negative height (which Load does accept), the depths 1 and 12, and
  // a width of 40000. The failure also drops the 16 x 16 picture created above.
  for (const auto& args : {std::vector<int>{0, 8, 24}, {8, -8, 24}, {8, 8, 1}, {8, 8, 12}, {40000, 8, 24}}) {
    EXPECT_FALSE(bitmap.Create(args[0], args[1], args[2]));
    EXPECT_FALSE(bitmap.HasPixels());
  }
}

TEST(TBitmap, SaveWritesOnlyBmpNamesAndReportsFailures) {
  const base::testing::ScratchDir scratch;
  TBitmap bitmap;
  ASSERT_TRUE(bitmap.Create(16, 8, 24));
  struct Case {
    const char* name;
    BmpSaveResult result;
  };
  // Letter case does not matter, and characters after ".bmp" are tolerated, as in
  // "save_mixed.bMpx"; a shorter ending such as ".bm" is not.
  const Case cases[] = {
      {"save_lower.bmp", BmpSaveResult::kSaved},         {"save_upper.BMP", BmpSaveResult::kSaved},
      {"save_mixed.bMpx", BmpSaveResult::kSaved},        {"save_photo.jpg", BmpSaveResult::kNotBmpName},
      {"save_no_extension", BmpSaveResult::kNotBmpName}, {"save_short.bm", BmpSaveResult::kNotBmpName}};
  for (const Case& c : cases) {
    const std::string path = scratch.Path(c.name);
    // Removes any earlier file, so its existence afterwards depends on this save alone.
    std::remove(path.c_str());
    EXPECT_EQ(bitmap.SaveBmp(path, false), c.result) << c.name;
    EXPECT_EQ(base::testing::FileExists(path), c.result == BmpSaveResult::kSaved) << c.name;
  }
  // SaveBmp does not create the folder, so the name passes the check and the write itself fails.
  EXPECT_EQ(bitmap.SaveBmp(scratch.Path("no_such_folder/x.bmp"), false), BmpSaveResult::kWriteFailed);
  EXPECT_FALSE(bitmap.LastError().empty());
}

TEST(TBitmap, WatermarkIsSkippedAndReportedForPicturesThatCannotCarryIt) {
  const base::testing::ScratchDir scratch;
  struct Case {
    int width, height, bits;
    BmpSaveResult result;
  };
  // Both 24 and 32 bits can carry the mark, but 801 x 600 and 640 x 481 are turned down at 24 bits
  // because of their size. A skipped mark still leaves a saved file.
  const Case cases[] = {{640, 480, 24, BmpSaveResult::kSaved},
                        {64, 32, 32, BmpSaveResult::kSaved},
                        {801, 600, 24, BmpSaveResult::kSavedWithoutWatermark},
                        {640, 481, 24, BmpSaveResult::kSavedWithoutWatermark},
                        {64, 64, 8, BmpSaveResult::kSavedWithoutWatermark},  // would write past the copy
                        {64, 64, 16, BmpSaveResult::kSavedWithoutWatermark}};
  for (const Case& c : cases) {
    TBitmap bitmap;
    ASSERT_TRUE(bitmap.Create(c.width, c.height, c.bits));
    const auto pattern = testbmp::PatternPixels(c.width, c.height, c.bits, 5);
    // The pattern uses the same padded rows as Create, so it fills the pixel buffer exactly.
    std::memcpy(bitmap.Bits(), pattern.data(), pattern.size());
    const std::string path = scratch.Path("wm_" + std::to_string(c.width) + "x" + std::to_string(c.height) + "x" +
                                          std::to_string(c.bits) + ".bmp");
    EXPECT_EQ(bitmap.SaveBmp(path, true), c.result) << path;
    const auto file = base::testing::ReadFileBytes(path);
    ASSERT_GE(file.size(), pattern.size());
    // The pixels end the file, so counting back from the end finds them whether or not a palette
    // comes before them. The size check above keeps this from reaching before the start.
    const bool unchanged = std::equal(pattern.begin(), pattern.end(), file.end() - pattern.size());
    // The result code has to agree with the bytes: kSaved means the mark changed some pixels,
    // kSavedWithoutWatermark that none changed.
    EXPECT_EQ(unchanged, c.result == BmpSaveResult::kSavedWithoutWatermark) << path;
    // The picture in memory never carries the mark.
    EXPECT_EQ(0, std::memcmp(bitmap.Bits(), pattern.data(), pattern.size()));
  }
}

TEST(TBitmap, JpegSignatureGoesToTheJpegLoaderWhateverTheName) {
  const base::testing::ScratchDir scratch;
  const std::string path = scratch.Path("backbg.bmp");
  base::testing::WriteFileBytes(path, std::vector<uint8_t>{0xFF, 0xD8, 0xFF, 0xDB, 0, 0, 0, 0});
  TBitmap bitmap;
  EXPECT_FALSE(bitmap.Load(path));
  EXPECT_FALSE(bitmap.HasPixels());
  // The load fails either way, so the error text is what shows that the JPEG loader took the file
  // despite its .bmp name.
  EXPECT_NE(bitmap.LastError().find("JPEG"), std::string::npos) << bitmap.LastError();
}

TEST(TBitmap, OverlongPathIsRefused) {
  TBitmap bitmap;
  // The folder's 250 characters stay below the 260 of Windows' MAX_PATH, but with the 18 of the
  // file name the path goes past it.
  EXPECT_FALSE(bitmap.LoadFile(std::string(250, 'a'), "skin_button_up.bmp"));
  EXPECT_FALSE(bitmap.HasPixels());
}

}  // namespace player
