// YUY2 to BGR conversion and the vertical flip.
#include <cstdint>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "storage/picture_flip.h"
#include "storage/yuy2_converter.h"

namespace storage {

namespace {

struct ColourCase {
  uint8_t y, u, v;
  uint8_t b, g, r;
};

// Known answers of the one table set; every output form must give them.
const ColourCase kColours[] = {
    {16, 128, 128, 0, 0, 0},         // black
    {235, 128, 128, 254, 254, 254},  // white, truncated
    {81, 90, 240, 0, 0, 254},        // red
    {145, 54, 34, 0, 255, 0},        // green
    {41, 240, 110, 255, 0, 0},       // blue
    {126, 128, 128, 128, 128, 128},  // mid grey
    {0, 0, 0, 0, 135, 0},            // clamps below 0 and keeps green's sum
    {255, 255, 255, 255, 125, 255},  // clamps above 255
};

TEST(Yuy2Converter, Bt601ColoursWithFixedPointTruncation) {
  CYuy2Converter converter;
  for (const ColourCase& c : kColours) {
    const uint8_t yuy2[4] = {c.y, c.u, c.y, c.v};
    uint8_t bgr[6] = {};
    converter.ToRgb24(yuy2, bgr, 2, 1);
    EXPECT_EQ(bgr[0], c.b) << int(c.y) << "," << int(c.u) << "," << int(c.v);
    EXPECT_EQ(bgr[1], c.g) << int(c.y) << "," << int(c.u) << "," << int(c.v);
    EXPECT_EQ(bgr[2], c.r) << int(c.y) << "," << int(c.u) << "," << int(c.v);
    EXPECT_EQ(0, memcmp(bgr, bgr + 3, 3));
  }
}

TEST(Yuy2Converter, RowKernelsGiveTheKnownAnswersInTheirLayouts) {
  const CYuy2Converter& converter = CYuy2Converter::Shared();
  for (const ColourCase& c : kColours) {
    SCOPED_TRACE(::testing::Message() << int(c.y) << "," << int(c.u) << "," << int(c.v));
    // Three pixels (an odd width ends on the first pixel of the second pair);
    // the pixel after them must stay untouched.
    const uint8_t yuy2[8] = {c.y, c.u, c.y, c.v, c.y, c.u, 0xEE, c.v};
    uint8_t bgr24[4 * 3];
    uint16_t rgb565[4];
    uint8_t rgb32[4 * 4];
    std::memset(bgr24, 0xA5, sizeof bgr24);
    std::memset(rgb565, 0xA5, sizeof rgb565);
    std::memset(rgb32, 0xA5, sizeof rgb32);
    converter.RowToBgr24(yuy2, bgr24, 3);
    converter.RowToRgb565(yuy2, rgb565, 3);
    converter.RowToRgb32(yuy2, rgb32, 3);
    const uint16_t word = uint16_t(((c.r >> 3) << 11) | ((c.g >> 2) << 5) | (c.b >> 3));
    for (int x = 0; x < 3; ++x) {
      EXPECT_EQ(bgr24[x * 3], c.b);
      EXPECT_EQ(bgr24[x * 3 + 1], c.g);
      EXPECT_EQ(bgr24[x * 3 + 2], c.r);
      EXPECT_EQ(rgb565[x], word);
      const uint8_t quad[4] = {c.b, c.g, c.r, 0};
      EXPECT_EQ(0, memcmp(rgb32 + x * 4, quad, 4));
    }
    EXPECT_EQ(bgr24[9], 0xA5);
    EXPECT_EQ(rgb565[3], 0xA5A5);
    EXPECT_EQ(rgb32[12], 0xA5);
    const Bgr p = converter.Pixel(c.y, c.u, c.v);
    EXPECT_EQ(p.b, c.b);
    EXPECT_EQ(p.g, c.g);
    EXPECT_EQ(p.r, c.r);
  }
  // Words of the primaries written out (red, green, blue, white, black).
  const struct {
    uint8_t y, u, v;
    uint16_t word;
  } words[] = {{81, 90, 240, 0xF800},
               {145, 54, 34, 0x07E0},
               {41, 240, 110, 0x001F},
               {235, 128, 128, 0xFFFF},
               {16, 128, 128, 0x0000}};
  for (const auto& w : words) {
    const uint8_t pair[4] = {w.y, w.u, w.y, w.v};
    uint16_t out[2] = {};
    converter.RowToRgb565(pair, out, 2);
    EXPECT_EQ(out[0], w.word) << int(w.y);
    EXPECT_EQ(out[1], w.word) << int(w.y);
  }
}

TEST(Yuy2Converter, FirstInputRowBecomesLastOutputRow) {
  // Two rows of two pixels: black on top, white below.
  const uint8_t yuy2[8] = {16, 128, 16, 128, 235, 128, 235, 128};
  uint8_t bgr[12] = {};
  CYuy2Converter().ToRgb24(yuy2, bgr, 2, 2);
  EXPECT_EQ(bgr[0], 254);  // output row 0 = input row 1 (white)
  EXPECT_EQ(bgr[6], 0);    // output row 1 = input row 0 (black)
}

TEST(Yuy2Converter, BadArgumentsWriteNothing) {
  const uint8_t yuy2[4] = {235, 128, 235, 128};
  uint8_t bgr[6] = {7, 7, 7, 7, 7, 7};
  CYuy2Converter converter;
  converter.ToRgb24(yuy2, bgr, 1, 1);  // odd width
  converter.ToRgb24(yuy2, bgr, 2, 0);
  converter.ToRgb24(nullptr, bgr, 2, 1);
  EXPECT_EQ(bgr[0], 7);
}

struct FlipCase {
  int bits, width, height;
};

TEST(FlipRowsVertically, SwapsRowsOfAnyLength) {
  // Rows past 64,000 bytes (the old fixed row buffer), odd heights, bit rows.
  const FlipCase cases[] = {{24, 720, 576}, {32, 20000, 3}, {24, 30001, 2}, {1, 13, 5}, {16, 1, 1}};
  for (const FlipCase& c : cases) {
    const size_t row = (size_t(c.bits) * c.width + 7) / 8;
    std::vector<uint8_t> image(row * c.height);
    for (size_t i = 0; i < image.size(); ++i) image[i] = uint8_t(i * 7 + i / row);
    std::vector<uint8_t> original = image;
    FlipRowsVertically(image.data(), c.bits, c.height, c.width);
    for (int k = 0; k < c.height; ++k) {
      ASSERT_EQ(0, memcmp(&image[k * row], &original[(c.height - 1 - k) * row], row))
          << c.bits << "x" << c.width << "x" << c.height << " row " << k;
    }
  }
}

TEST(FlipRowsVertically, BadArgumentsLeaveTheImage) {
  std::vector<uint8_t> image = {1, 2, 3, 4};
  FlipRowsVertically(image.data(), 8, 2, -2);
  FlipRowsVertically(image.data(), 0, 2, 2);
  FlipRowsVertically(nullptr, 8, 2, 2);
  EXPECT_EQ(image, (std::vector<uint8_t>{1, 2, 3, 4}));
}

}  // namespace

}  // namespace storage
