// Camera pictures: the colour formula against values worked out by hand, the
// sizes delivered (rounding, reduction), the padding columns, the size limit
// and the search for the JPEG data.
#include "sdk/snapshot_picture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace sdk {
namespace {

TEST(SnapshotColour, KnownPixels) {
  struct Case {
    uint8_t bgr[3];
    uint8_t y, u, v;
  } cases[] = {
      {{0, 0, 0}, 16, 128, 128},
      {{255, 255, 255}, 235, 127, 128},
      {{0, 0, 255}, 81, 90, 239},  // red: U = floor(-37.7) + 128
  };
  for (const Case& c : cases) {
    uint8_t out[4];
    BgrPairToYuy2(c.bgr, c.bgr, out);
    EXPECT_EQ(out[0], c.y);
    EXPECT_EQ(out[1], c.u);
    EXPECT_EQ(out[2], c.y);
    EXPECT_EQ(out[3], c.v);
  }
}

// A picture whose column x has blue = x & 0xFF and whose row y has green =
// y & 0xFF, so every delivered pixel tells where it came from.
std::vector<uint8_t> Gradient(int width, int height) {
  std::vector<uint8_t> bgr(size_t(width) * height * 3);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      uint8_t* p = &bgr[(size_t(y) * width + x) * 3];
      p[0] = uint8_t(x);
      p[1] = uint8_t(y);
      p[2] = 0;
    }
  }
  return bgr;
}

TEST(SnapshotSizes, DeliveredSizes) {
  struct Case {
    int width, height, outWidth, outHeight;
  } cases[] = {
      {640, 480, 640, 480},   {642, 480, 644, 480},
      {1280, 1024, 720, 576}, {704, 720, 704, 576},  // taller than 576, narrower than 720: rows reduced only
      {1, 1, 4, 1},
  };
  for (const Case& c : cases) {
    const std::vector<uint8_t> bgr = Gradient(c.width, c.height);
    const Yuy2Picture picture = SnapshotToYuy2(bgr.data(), c.width, c.height, size_t(c.width) * 3);
    EXPECT_EQ(picture.width, c.outWidth) << c.width << "x" << c.height;
    EXPECT_EQ(picture.height, c.outHeight) << c.width << "x" << c.height;
    EXPECT_EQ(picture.bytes.size(), size_t(c.outWidth) * c.outHeight * 2);
  }
}

TEST(SnapshotSizes, PaddingColumnsRepeatTheLastColumn) {
  const int width = 642, height = 2;
  const std::vector<uint8_t> bgr = Gradient(width, height);
  const Yuy2Picture picture = SnapshotToYuy2(bgr.data(), width, height, size_t(width) * 3);
  ASSERT_EQ(picture.width, 644);
  for (int y = 0; y < height; ++y) {
    const uint8_t* row = picture.bytes.data() + size_t(y) * 644 * 2;
    uint8_t last[4];
    BgrPairToYuy2(&bgr[(size_t(y) * width + 641) * 3], &bgr[(size_t(y) * width + 641) * 3], last);
    // Pixels 642 and 643 (the last pair) both come from column 641.
    EXPECT_EQ(row[642 * 2], last[0]);
    EXPECT_EQ(row[643 * 2], last[0]);
    EXPECT_EQ(row[642 * 2 + 1], last[1]);
    EXPECT_EQ(row[642 * 2 + 3], last[3]);
  }
}

TEST(SnapshotSizes, ReductionKeepsOrderAndEnds) {
  const int width = 1280, height = 1024;
  const std::vector<uint8_t> bgr = Gradient(width, height);
  const Yuy2Picture picture = SnapshotToYuy2(bgr.data(), width, height, size_t(width) * 3);
  ASSERT_EQ(picture.width, 720);
  // Row 0 comes from source row 0, the last row from near the bottom; the
  // first pair from columns 0 and 1.
  uint8_t first[4];
  BgrPairToYuy2(&bgr[0], &bgr[3], first);
  EXPECT_EQ(0, std::memcmp(picture.bytes.data(), first, 4));
  const int lastSource = 575 * 1024 / 576;  // 1022
  uint8_t lastRow[4];
  BgrPairToYuy2(&bgr[size_t(lastSource) * width * 3], &bgr[(size_t(lastSource) * width + 1) * 3], lastRow);
  EXPECT_EQ(0, std::memcmp(picture.bytes.data() + size_t(575) * 720 * 2, lastRow, 4));
}

TEST(SnapshotSizes, SizeLimitCountsTheRoundedWidth) {
  // 1,278 x 1,025 is 3,929,850 bytes of BGR but 1,280 x 1,025 x 3 =
  // 3,936,000 once rounded: above the 3,932,160-byte buffer.
  EXPECT_FALSE(SnapshotSizeFits(1278, 1025));
  EXPECT_TRUE(SnapshotSizeFits(1280, 1024));
  EXPECT_FALSE(SnapshotSizeFits(0, 10));
  EXPECT_FALSE(SnapshotSizeFits(100000, 100000));
  const std::vector<uint8_t> bgr(size_t(1278) * 1025 * 3);
  EXPECT_EQ(SnapshotToYuy2(bgr.data(), 1278, 1025, 1278 * 3).width, 0);
}

TEST(SnapshotJpegStart, SearchStaysInsideTheBody) {
  const std::vector<uint8_t> body = {'x', 0, 'y', 0xFF, 0xD8, 0xFF};
  EXPECT_EQ(FindJpegStart(body.data(), body.size()), 3);  // a zero byte before it does not end the search
  EXPECT_EQ(FindJpegStart(body.data(), 3), -1);           // nothing past the data is looked at
  EXPECT_EQ(FindJpegStart(body.data(), 0), -1);
}

}  // namespace
}  // namespace sdk
