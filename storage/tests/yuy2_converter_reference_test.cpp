// The converter's tables against an outside reference: libswscale's
// YUYV 4:2:2 to BGR24 conversion (BT.601, studio range), the one the ffmpeg
// command line uses, over every Y, U and V.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" {
#include <libswscale/swscale.h>
}

#include "storage/yuy2_converter.h"

namespace storage {
namespace {

// One row per luma pair (Y0, Y1 = Y0 ^ 0x80), one pixel pair per chroma
// pair: 65,536 pairs a row, each chroma pair twice so that a reference that
// interpolates chroma across pairs meets the same chroma on both sides.
constexpr int kWidth = 65536 * 4;
constexpr int kRows = 128;

std::vector<uint8_t> AllColours() {
  std::vector<uint8_t> yuy2(size_t(kWidth) * 2 * kRows);
  for (int row = 0; row < kRows; ++row) {
    uint8_t* p = yuy2.data() + size_t(row) * kWidth * 2;
    for (int uv = 0; uv < 65536; ++uv) {
      for (int twice = 0; twice < 2; ++twice, p += 4) {
        p[0] = uint8_t(row);
        p[1] = uint8_t(uv >> 8);
        p[2] = uint8_t(row ^ 0x80);
        p[3] = uint8_t(uv);
      }
    }
  }
  return yuy2;
}

TEST(Yuy2ConverterReference, AgreesWithSwscaleWithinTwoLevels) {
  const std::vector<uint8_t> yuy2 = AllColours();
  std::vector<uint8_t> ours(size_t(kWidth) * 3 * kRows), theirs(ours.size());
  const CYuy2Converter& converter = CYuy2Converter::Shared();
  for (int row = 0; row < kRows; ++row)
    converter.RowToBgr24(yuy2.data() + size_t(row) * kWidth * 2, ours.data() + size_t(row) * kWidth * 3, kWidth);

  SwsContext* sws = sws_getContext(kWidth, kRows, AV_PIX_FMT_YUYV422, kWidth, kRows, AV_PIX_FMT_BGR24, SWS_BICUBIC,
                                   nullptr, nullptr, nullptr);
  ASSERT_NE(sws, nullptr);
  const uint8_t* src[4] = {yuy2.data()};
  const int srcStride[4] = {kWidth * 2};
  uint8_t* dst[4] = {theirs.data()};
  const int dstStride[4] = {kWidth * 3};
  ASSERT_EQ(sws_scale(sws, src, srcStride, 0, kRows, dst, dstStride), kRows);
  sws_freeContext(sws);

  int worst = 0, worstStudio = 0;
  size_t worstAt = 0;
  for (size_t i = 0; i < ours.size(); ++i) {
    const int d = std::abs(int(ours[i]) - int(theirs[i]));
    const size_t pixel = i / 3, row = pixel / kWidth, column = pixel % kWidth;
    const int y = (column & 1) ? int(row ^ 0x80) : int(row);
    const int uv = int(column / 4);
    const int u = uv >> 8, v = uv & 255;
    const bool studio = y >= 16 && y <= 235 && u >= 16 && u <= 240 && v >= 16 && v <= 240;
    if (d > worst) {
      worst = d;
      worstAt = i;
    }
    if (studio && d > worstStudio) worstStudio = d;
  }
  std::printf("largest difference: %d (studio range %d) at byte %zu\n", worst, worstStudio, worstAt);
  EXPECT_LE(worstStudio, 2);
  EXPECT_LE(worst, 2);
}

}  // namespace
}  // namespace storage
