// YUY2 to BGR conversion and the vertical flip.
#include <cstdint>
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

TEST(Yuy2Converter, Bt601ColoursWithFixedPointTruncation) {
  const ColourCase cases[] = {
      {16, 128, 128, 0, 0, 0},         // black
      {235, 128, 128, 254, 254, 254},  // white, truncated
      {81, 90, 240, 0, 0, 254},        // red
      {0, 0, 0, 0, 135, 0},            // clamps below 0 and keeps green's sum
      {255, 255, 255, 255, 125, 255},  // clamps above 255
  };
  CYuy2Converter converter;
  for (const ColourCase& c : cases) {
    const uint8_t yuy2[4] = {c.y, c.u, c.y, c.v};
    uint8_t bgr[6] = {};
    converter.ToRgb24(yuy2, bgr, 2, 1);
    EXPECT_EQ(bgr[0], c.b) << int(c.y) << "," << int(c.u) << "," << int(c.v);
    EXPECT_EQ(bgr[1], c.g) << int(c.y) << "," << int(c.u) << "," << int(c.v);
    EXPECT_EQ(bgr[2], c.r) << int(c.y) << "," << int(c.u) << "," << int(c.v);
    EXPECT_EQ(0, memcmp(bgr, bgr + 3, 3));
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
