// Sharpen on planes whose results are worked out by hand.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "imgproc/sharpen.h"
#include "imgproc/testing/test_frames.h"

namespace imgproc {
namespace {

using testing::TestPlane;

TEST(SharpenTest, FlatPlanesAndBordersStay) {
  std::mt19937 rng(8);
  for (int v : {0, 1, 100, 254, 255}) {
    TestPlane p(23, 9, 3, 1);
    p.Fill(static_cast<uint8_t>(v));
    ASSERT_TRUE(Sharpen(p.Ref()).Ok());
    for (uint8_t b : p.Bytes()) ASSERT_EQ(b, v);
  }
  const TestPlane before = [&] {
    TestPlane p(31, 7, 9, 2);
    p.FillRandom(rng);
    return p;
  }();
  TestPlane p(before);
  ASSERT_TRUE(Sharpen(p.Ref()).Ok());
  for (int x = 0; x < 31; ++x) {
    EXPECT_EQ(p.At(x, 0), before.At(x, 0));
    EXPECT_EQ(p.At(x, 6), before.At(x, 6));
  }
  for (int y = 0; y < 7; ++y) {
    EXPECT_EQ(p.At(0, y), before.At(0, y));
    EXPECT_EQ(p.At(30, y), before.At(30, y));
  }
  EXPECT_TRUE(p.GuardsIntact());
}

TEST(SharpenTest, BrightPixelGivesASymmetricHalo) {
  // 200 on 100: the pixel gives (15 x 200 - 8 x 100) / 7 = 314, clamped to 255;
  // each neighbour (1500 - 700 - 200) / 7 = 85, on every side alike: every
  // pixel is computed from the plane as it was, not from pixels already sharpened.
  TestPlane p(5, 5);
  p.Fill(100);
  p.At(2, 2) = 200;
  ASSERT_TRUE(Sharpen(p.Ref()).Ok());
  const std::vector<std::vector<int>> expected = {{100, 100, 100, 100, 100},
                                                  {100, 85, 85, 85, 100},
                                                  {100, 85, 255, 85, 100},
                                                  {100, 85, 85, 85, 100},
                                                  {100, 100, 100, 100, 100}};
  for (int y = 0; y < 5; ++y) {
    for (int x = 0; x < 5; ++x) EXPECT_EQ(p.At(x, y), expected[y][x]) << x << ", " << y;
  }
}

TEST(SharpenTest, DarkPixelStaysDark) {
  // 0 amid 255: s = -2040 clamps to 0 (its magnitude would have turned it
  // white); the neighbours' 8 x 255 / 7 clamp to 255.
  TestPlane p(5, 5);
  p.Fill(255);
  p.At(2, 2) = 0;
  ASSERT_TRUE(Sharpen(p.Ref()).Ok());
  EXPECT_EQ(p.At(2, 2), 0);
  EXPECT_EQ(p.At(1, 2), 255);
  EXPECT_EQ(p.At(3, 3), 255);
}

TEST(SharpenTest, EdgeGetsAnUndershootAndAnOvershoot) {
  // A vertical step 40 to 160: the dark side dips, the bright side rises.
  TestPlane p(6, 3);
  p.Set({{40, 40, 40, 160, 160, 160}, {40, 40, 40, 160, 160, 160}, {40, 40, 40, 160, 160, 160}});
  ASSERT_TRUE(Sharpen(p.Ref()).Ok());
  EXPECT_EQ(p.At(1, 1), 40);
  EXPECT_EQ(p.At(2, 1), 0);    // (15 x 40 - 5 x 40 - 3 x 160) / 7 = -11, clamped
  EXPECT_EQ(p.At(3, 1), 211);  // (15 x 160 - 5 x 160 - 3 x 40) / 7
  EXPECT_EQ(p.At(4, 1), 160);
}

TEST(SharpenTest, TwoPassesSharpenTwice) {
  TestPlane once(9, 9), twice(9, 9);
  for (TestPlane* p : {&once, &twice}) {
    p->Fill(100);
    p->At(4, 4) = 120;
  }
  ASSERT_TRUE(Sharpen(once.Ref()).Ok());
  ASSERT_TRUE(Sharpen(twice.Ref()).Ok());
  ASSERT_TRUE(Sharpen(twice.Ref()).Ok());
  EXPECT_EQ(once.At(4, 4), (15 * 120 - 800) / 7);
  EXPECT_NE(once.Bytes(), twice.Bytes());
}

TEST(SharpenTest, PlanesWithoutInnerPixels) {
  for (int w = 1; w <= 4; ++w) {
    for (int h = 1; h <= 4; ++h) {
      if (w >= 3 && h >= 3) continue;
      TestPlane p(w, h, 7);
      p.Fill(33);
      p.At(0, 0) = 250;
      const std::vector<uint8_t> before = p.Bytes();
      ASSERT_TRUE(Sharpen(p.Ref()).Ok());
      EXPECT_EQ(p.Bytes(), before);
      EXPECT_TRUE(p.GuardsIntact());
    }
  }
  EXPECT_FALSE(Sharpen({nullptr, 10, 10, 10}).Ok());
}

}  // namespace
}  // namespace imgproc
