// What the exports, BMP save and print write: output sizes, the size-change
// split and its file names with frame counts, the frame rate of a finished
// file, BMP files (read back by the BMP reader and checked by the watermark
// verifier) and printed crops with padded rows.
#include <gtest/gtest.h>

#include <cstring>

#include "base/dib_layout.h"
#include "base/endian.h"
#include "enhancer/app/output_rules.h"
#include "player/shared/byte_source.h"
#include "player/shared/watermark.h"

namespace enhancer {
namespace {

const uint32_t kXvid = base::MakeFourCc("XVID");
const uint32_t kInt = base::MakeFourCc("INT$");

// Two rules work on the source size. A wide picture of few rows gets its height doubled (640 x 320
// to 640 x 640), and a narrow one of 480 rows its width (352 x 480 to 704 x 480). For INT$, 720
// columns are also written as 704, so 720 x 240 becomes 704 x 480.
TEST(OutputRules, OutputSizes) {
  struct Case {
    uint32_t fourcc;
    int w, h;
    PictureSize out;
  } cases[] = {
      {kXvid, 704, 240, {704, 480}}, {kXvid, 352, 240, {352, 240}},   {kXvid, 352, 480, {704, 480}},
      {kXvid, 704, 480, {704, 480}}, {kXvid, 1280, 720, {1280, 720}}, {kXvid, 640, 320, {640, 640}},
      {kInt, 720, 240, {704, 480}},  {kInt, 720, 480, {704, 480}},    {kInt, 704, 352, {704, 704}},
      {kInt, 704, 576, {704, 576}},  {kInt, 352, 288, {352, 288}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ExportOutputSize(c.fourcc, c.w, c.h), c.out) << c.w << "x" << c.h;
  }
}

// The file's size is compared with the size the next frame would be written at, not with its
// source size. A 704 x 240 frame therefore goes on into a 704 x 480 file.
TEST(OutputRules, ANewFileStartsExactlyWhenTheWrittenSizeChanges) {
  struct Case {
    PictureSize file;
    uint32_t fourcc;
    int w, h;
    bool change;
  } cases[] = {
      {{704, 480}, kXvid, 1280, 720, true},  // both above 352 x 288, yet another size
      {{704, 480}, kXvid, 704, 240, false},  // a field is written 704 x 480 too
      {{704, 480}, kXvid, 352, 240, true},  {{352, 240}, kXvid, 352, 240, false}, {{704, 480}, kInt, 720, 240, false},
      {{704, 480}, kInt, 704, 480, false},  {{704, 480}, kInt, 720, 576, true},   {{352, 288}, kInt, 352, 288, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsExportSizeChange(c.file, c.fourcc, c.w, c.h), c.change) << c.w << "x" << c.h;
  }
}

// The number goes before the extension, which comes out as lower-case .avi. The one-letter name is
// shorter than ".avi" itself, so cutting four characters without looking would run off its front.
TEST(OutputRules, PartPaths) {
  EXPECT_EQ(ExportPartPath("C:\\My Videos\\clip.avi", 1), "C:\\My Videos\\clip_1.avi");
  EXPECT_EQ(ExportPartPath("D:\\out.AVI", 2), "D:\\out_2.avi");
  EXPECT_EQ(ExportPartPath("noext", 1), "noext_1.avi");
  EXPECT_EQ(ExportPartPath("a", 3), "a_3.avi");
}

// A return to an earlier written size does not reopen the earlier file. The first file keeps the
// plain path, suffixes start at _1, and no frames means no files.
TEST(OutputRules, SizeChangeSplitCountsFramesPerFile) {
  std::vector<ExportFrameInput> frames;
  for (int i = 0; i < 10; ++i) frames.push_back({kXvid, 704, 480});
  for (int i = 0; i < 5; ++i) frames.push_back({kXvid, 352, 240});
  for (int i = 0; i < 3; ++i) frames.push_back({kXvid, 704, 240});  // back to 704 x 480 written: a third file
  const std::vector<ExportFilePlan> files = PlanExportFiles("C:\\out\\clip.avi", frames);
  ASSERT_EQ(files.size(), 3u);
  EXPECT_EQ(files[0].path, "C:\\out\\clip.avi");
  EXPECT_EQ(files[0].frames, 10);
  EXPECT_EQ(files[1].path, "C:\\out\\clip_1.avi");
  EXPECT_EQ(files[1].frames, 5);
  EXPECT_EQ(files[1].size, (PictureSize{352, 240}));
  EXPECT_EQ(files[2].path, "C:\\out\\clip_2.avi");
  EXPECT_EQ(files[2].frames, 3);
  EXPECT_TRUE(PlanExportFiles("x.avi", {}).empty());
}

// The results follow (first argument + 1) * 1000 / elapsed ms, so the argument acts as the index
// of the last frame: 150 * 1000 / 5000 = 30, where 149 would give 29. Time of zero or less is
// taken as 1 ms, which also avoids a division by zero.
TEST(OutputRules, FramesPerSecondOfAFinishedFile) {
  EXPECT_EQ(ExportFramesPerSecond(149, 5000), 30);
  EXPECT_EQ(ExportFramesPerSecond(0, 5000), 1);  // below one: 1
  EXPECT_EQ(ExportFramesPerSecond(0, 0), 1000);  // elapsed counts as 1 ms
  EXPECT_EQ(ExportFramesPerSecond(9, -20), 10000);
}

// Rows are packed without padding. Neighbouring bytes differ by 7 or 8 modulo 256, so a copy
// shifted by one byte or one pixel does not compare equal.
std::vector<uint8_t> Gradient(int w, int h) {
  std::vector<uint8_t> p(size_t(w) * 3 * h);
  for (size_t i = 0; i < p.size(); ++i) p[i] = uint8_t(i * 7 + i / 13);
  return p;
}

TEST(OutputRules, BmpOfAFieldIsWrittenAtTwiceItsHeightAndVerifiesClean) {
  const std::vector<uint8_t> picture = Gradient(704, 240);
  BmpSnapshot bmp;
  ASSERT_TRUE(BuildSnapshotBmp(picture.data(), 704, 240, &bmp));
  EXPECT_EQ(bmp.size, (PictureSize{704, 480}));
  EXPECT_TRUE(bmp.marked);
  ASSERT_EQ(bmp.bytes.size(), 54u + 704u * 3 * 480);
  EXPECT_EQ(base::LoadLe32(&bmp.bytes[2]), bmp.bytes.size());  // file size field = the file's length
  EXPECT_EQ(base::LoadLe32(&bmp.bytes[10]), 54u);

  player::CWatermark check;
  player::MemoryByteSource source(bmp.bytes.data(), bmp.bytes.size());
  ASSERT_TRUE(check.LoadBmp(source));
  EXPECT_EQ(check.Width(), 704);
  EXPECT_EQ(check.Height(), 480);
  EXPECT_TRUE(check.Verify());
  EXPECT_FALSE(check.IsTampered());
  // Rows 0 and 1 of the file are both the picture's first row (the watermark
  // touches only the lowest bit of red bytes).
  const uint8_t* rows = bmp.bytes.data() + 54;
  // OR-ing both sides with 1 masks the bit the mark may change: 230 and 231 compare equal, 230 and
  // 232 do not.
  for (int x = 0; x < 704 * 3; ++x) {
    EXPECT_EQ(rows[x] | 1, picture[x] | 1) << x;
    EXPECT_EQ(rows[704 * 3 + x] | 1, picture[x] | 1) << x;
  }
}

TEST(OutputRules, BmpRowsArePaddedToFourBytes) {
  const std::vector<uint8_t> picture = Gradient(10, 6);
  BmpSnapshot bmp;
  ASSERT_TRUE(BuildSnapshotBmp(picture.data(), 10, 6, &bmp));
  EXPECT_FALSE(bmp.marked);  // 10 x 6 cannot carry the 8 x 8 block mark
  ASSERT_EQ(bmp.bytes.size(), 54u + 32u * 6);
  EXPECT_EQ(base::LoadLe32(&bmp.bytes[2]), 246u);
  EXPECT_EQ(base::LoadLe32(&bmp.bytes[14 + 20]), 192u);  // biSizeImage
  for (int y = 0; y < 6; ++y) {
    EXPECT_EQ(0, std::memcmp(&bmp.bytes[54 + 32 * y], &picture[30 * y], 30)) << y;
    EXPECT_EQ(bmp.bytes[54 + 32 * y + 30], 0);
  }
  // Both sizes must be refused before a pixel is read: the picture holds 180 bytes, and 1921 x 6
  // would need 34578.
  EXPECT_FALSE(BuildSnapshotBmp(picture.data(), 0, 6, &bmp));
  EXPECT_FALSE(BuildSnapshotBmp(picture.data(), 1921, 6, &bmp));
}

TEST(OutputRules, PrintedCropOfANarrowPictureDoublesPixelsIntoPaddedRows) {
  const int w = 352, h = 480;
  const std::vector<uint8_t> picture = Gradient(w, h);
  const ViewRect crop{1, 2, 8, 5};  // 7 x 3 from the top-left area
  std::vector<uint8_t> out;
  PictureSize size;
  ASSERT_TRUE(BuildPrintCrop(picture.data(), w, h, crop, &out, &size));
  EXPECT_EQ(size, (PictureSize{14, 3}));
  const size_t stride = base::DibStride(14, 24);
  ASSERT_EQ(stride, 44u);
  ASSERT_EQ(out.size(), stride * 3);
  for (int row = 0; row < 3; ++row) {
    // Rows are stored bottom first while the crop is measured from the top. With bottom 5 of 480,
    // output row 0 is stored row 475, the crop's lowest line.
    const uint8_t* source = &picture[size_t(w) * 3 * (h - crop.bottom + row) + 3 * crop.left];
    for (int x = 0; x < 7; ++x) {
      EXPECT_EQ(0, std::memcmp(&out[stride * row + 6 * x], source + 3 * x, 3));
      EXPECT_EQ(0, std::memcmp(&out[stride * row + 6 * x + 3], source + 3 * x, 3));
    }
    EXPECT_EQ(out[stride * row + 42], 0);
    EXPECT_EQ(out[stride * row + 43], 0);
  }
}

TEST(OutputRules, Yuy2PicturesAreDoubledForTheExport) {
  // 640 x 2: one field, rows twice; 2 x 480: narrow, pixels twice.
  std::vector<uint8_t> field(640 * 2 * 2);
  for (size_t i = 0; i < field.size(); ++i) field[i] = uint8_t(i);
  std::vector<uint8_t> out;
  EXPECT_EQ(DoubleYuy2Picture(field.data(), 640, 2, &out), (PictureSize{640, 4}));
  ASSERT_EQ(out.size(), 640u * 2 * 4);
  EXPECT_EQ(0, std::memcmp(&out[0], &field[0], 1280));
  EXPECT_EQ(0, std::memcmp(&out[1280], &field[0], 1280));
  EXPECT_EQ(0, std::memcmp(&out[3840], &field[1280], 1280));

  std::vector<uint8_t> narrow(2 * 2 * 480);
  for (int y = 0; y < 480; ++y) {
    const uint8_t pair[4] = {10, 20, 30, 40};  // Y0 U Y1 V
    std::memcpy(&narrow[4 * y], pair, 4);
  }
  EXPECT_EQ(DoubleYuy2Picture(narrow.data(), 2, 480, &out), (PictureSize{4, 480}));
  // Each brightness value fills a pair of its own, and both new pairs carry the same U and V.
  // Copying the four bytes twice would give the order Y0 Y1 Y0 Y1 instead.
  const uint8_t doubled[8] = {10, 20, 10, 40, 30, 20, 30, 40};
  EXPECT_EQ(0, std::memcmp(&out[8 * 479], doubled, 8));
}

// After the start code 00 00 01 B6, the top two bits of the next byte give the picture type: 0x10
// and 0x30 begin with 00 (intra), 0x40 with 01, 0x80 with 10. For the empty case data() may be
// null, so the size has to be looked at first.
TEST(OutputRules, KeyFramesAreToldByTheEncodedPicture) {
  struct Case {
    std::vector<uint8_t> bytes;
    bool key;
  } cases[] = {
      {{0, 0, 1, 0xB0, 0xF5, 0, 0, 1, 0xB6, 0x10}, true},  // after a sequence header: intra
      {{0, 0, 1, 0xB6, 0x30}, true},
      {{0, 0, 1, 0xB6, 0x40}, false},  // predicted
      {{0, 0, 1, 0xB6, 0x80}, false},  // bidirectional
      {{0, 0, 1, 0xB6}, false},        // cut short
      {{0, 0, 1, 0xB3, 0x00}, false},  // no picture header
      {{}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsMpeg4KeyFrame(c.bytes.data(), c.bytes.size()), c.key);
}

TEST(OutputRules, PrintedCropsOutsideThePictureAreRefused) {
  const std::vector<uint8_t> picture = Gradient(16, 16);
  std::vector<uint8_t> out;
  PictureSize size;
  const ViewRect bad[] = {{-1, 0, 4, 4}, {0, 0, 17, 4}, {0, 0, 4, 17}, {4, 4, 4, 8}, {5, 5, 4, 8}};
  for (const ViewRect& r : bad) EXPECT_FALSE(BuildPrintCrop(picture.data(), 16, 16, r, &out, &size));
  ASSERT_TRUE(BuildPrintCrop(picture.data(), 16, 16, {0, 0, 16, 16}, &out, &size));
  EXPECT_EQ(out, picture);  // the whole picture, rows already 48 bytes
}

}  // namespace
}  // namespace enhancer
