// The two deinterlacers on combed planes, spot values, the lines and columns
// they touch, and small or missing planes.
#include <gtest/gtest.h>

#include <vector>

#include "imgproc/deinterlace.h"
#include "imgproc/testing/test_frames.h"

namespace imgproc {
namespace {

using testing::TestPlane;

// Even lines `even`, odd lines `odd`: the comb of two fields.
TestPlane Combed(int width, int height, int even, int odd, int offset = 1) {
  // With 3 bytes of padding, successive lines usually start at different alignments.
  TestPlane p(width, height, offset, 3);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) p.At(x, y) = static_cast<uint8_t>(y % 2 == 0 ? even : odd);
  }
  return p;
}

// Lines (and columns) that differ between two planes.
std::vector<int> ChangedLines(const TestPlane& a, const TestPlane& b) {
  std::vector<int> lines;
  for (int y = 0; y < a.Height(); ++y) {
    for (int x = 0; x < a.Width(); ++x) {
      if (a.At(x, y) != b.At(x, y)) {
        // One difference is enough; going on would list the line again.
        lines.push_back(y);
        break;
      }
    }
  }
  return lines;
}

// Both ends are included: Range(1, 573, 2) ends with 573.
std::vector<int> Range(int first, int last, int step = 1) {
  std::vector<int> v;
  for (int i = first; i <= last; i += step) v.push_back(i);
  return v;
}

TEST(DeinterlaceTest, BlendOfAFullFrame) {
  const TestPlane before = Combed(704, 576, 0, 200);
  TestPlane p(before);
  ASSERT_TRUE(DeinterlaceBlend(p.Ref()).Ok());
  EXPECT_EQ(ChangedLines(before, p), Range(1, 574));
  for (int y = 1; y <= 574; ++y) {
    for (int x = 0; x < 704; ++x) ASSERT_EQ(p.At(x, y), 100) << x << ", " << y;
  }
  EXPECT_TRUE(p.GuardsIntact());
}

// Dropping the fraction of each term darkens flat areas slightly: 255 gives 63 + 127 + 63 = 253,
// and 1 gives 0 + 0 + 0. Summing before dividing would keep both values.
TEST(DeinterlaceTest, BlendShiftsEachTermSeparately) {
  TestPlane white = Combed(16, 5, 255, 255);
  ASSERT_TRUE(DeinterlaceBlend(white.Ref()).Ok());
  for (int x = 0; x < 16; ++x) {
    EXPECT_EQ(white.At(x, 0), 255);
    EXPECT_EQ(white.At(x, 2), 253);
    EXPECT_EQ(white.At(x, 4), 255);
  }
  TestPlane ones = Combed(8, 3, 1, 1);
  ASSERT_TRUE(DeinterlaceBlend(ones.Ref()).Ok());
  EXPECT_EQ(ones.At(3, 1), 0);
}

// Of 60 columns, 56 fill seven blocks and the last four must stay untouched. Both kinds of line
// come to 49 here: 45 + 2 + 2 and 5 + 22 + 22.
TEST(DeinterlaceTest, BlendWorksOnWholeEightByteBlocks) {
  const TestPlane before = Combed(60, 7, 10, 90);
  TestPlane p(before);
  ASSERT_TRUE(DeinterlaceBlend(p.Ref()).Ok());
  for (int y = 1; y <= 5; ++y) {
    for (int x = 0; x < 56; ++x) ASSERT_EQ(p.At(x, y), y % 2 ? 45 + 2 + 2 : 5 + 22 + 22) << x << ", " << y;
    for (int x = 56; x < 60; ++x) ASSERT_EQ(p.At(x, y), before.At(x, y)) << x << ", " << y;
  }
}

TEST(DeinterlaceTest, GreedyOfAFullFrame) {
  // Every odd line with a line below is pulled to its neighbours, in every
  // column: lines 1 to 573 of 576; line 575 has no line below and stays.
  const TestPlane before = Combed(704, 576, 100, 200);
  TestPlane p(before);
  ASSERT_TRUE(DeinterlaceGreedy(p.Ref()).Ok());
  EXPECT_EQ(ChangedLines(before, p), Range(1, 573, 2));
  for (int y = 1; y <= 573; y += 2) {
    for (int x = 0; x < 704; ++x) ASSERT_EQ(p.At(x, y), 100) << x << ", " << y;
  }
}

// A pixel between its two neighbours, bounds included, is kept; one outside is replaced by their
// mean, rounded down, as (100 + 101) / 2 gives 100. The width of 17 leaves one column over after a
// 16-byte block, and checking every column makes sure that the leftover follows the same rule.
TEST(DeinterlaceTest, GreedyPixelRule) {
  struct Case {
    int above, pixel, below, expected;
  } cases[] = {
      {100, 110, 120, 110},                        // inside: kept
      {100, 130, 120, 110},                        // above both: the mean
      {100, 90, 120, 110},                         // below both: the mean
      {100, 100, 120, 100},                        // equal to a bound: inside, kept
      {120, 120, 100, 120}, {100, 200, 101, 100},  // the mean rounds down
      {50, 50, 50, 50},     {50, 51, 50, 50},     {0, 255, 255, 255}, {255, 0, 0, 0}, {0, 255, 1, 0},
  };
  for (const Case& c : cases) {
    TestPlane p(17, 3, 5);
    for (int x = 0; x < 17; ++x) {
      p.At(x, 0) = static_cast<uint8_t>(c.above);
      p.At(x, 1) = static_cast<uint8_t>(c.pixel);
      p.At(x, 2) = static_cast<uint8_t>(c.below);
    }
    ASSERT_TRUE(DeinterlaceGreedy(p.Ref()).Ok());
    for (int x = 0; x < 17; ++x) {
      ASSERT_EQ(p.At(x, 1), c.expected) << c.above << " " << c.pixel << " " << c.below << " column " << x;
    }
  }
}

TEST(DeinterlaceTest, GreedyReachesTheBottomLines) {
  struct Case {
    int height;
    std::vector<int> lines;
  } cases[] = {{1, {}}, {2, {}}, {3, {1}}, {4, {1}}, {5, {1, 3}}, {6, {1, 3}}, {7, {1, 3, 5}}};
  for (const Case& c : cases) {
    const TestPlane before = Combed(9, c.height, 10, 250);
    TestPlane p(before);
    ASSERT_TRUE(DeinterlaceGreedy(p.Ref()).Ok());
    EXPECT_EQ(ChangedLines(before, p), c.lines) << "height " << c.height;
    EXPECT_TRUE(p.GuardsIntact());
  }
}

TEST(DeinterlaceTest, SmallPlanesStayInside) {
  for (int w = 1; w <= 17; ++w) {
    for (int h = 1; h <= 4; ++h) {
      for (DeinterlaceMode mode : {DeinterlaceMode::kBob, DeinterlaceMode::kGreedy, DeinterlaceMode::kOff}) {
        // The widths 1 to 17 also run the offset through all values from 0 to 15.
        TestPlane p = Combed(w, h, 0, 255, w % 16);
        ASSERT_TRUE(Deinterlace(p.Ref(), mode).Ok());
        ASSERT_TRUE(p.GuardsIntact()) << w << " x " << h;
        // Under three lines no line has neighbours on both sides, so both modes must leave the
        // picture alone. The reference plane has another offset, which does not matter as Bytes()
        // skips the padding.
        if (h < 3 || mode == DeinterlaceMode::kOff) {
          ASSERT_EQ(p.Bytes(), Combed(w, h, 0, 255).Bytes());
        }
      }
    }
  }
}

TEST(DeinterlaceTest, PackedYuy2FrameBlendsEveryByte) {
  // 8 pixels = 16 bytes a line: Y, U and V bytes are all blended.
  std::vector<uint8_t> frame(16 * 3);
  for (int y = 0; y < 3; ++y) {
    for (int i = 0; i < 16; ++i) frame[y * 16 + i] = static_cast<uint8_t>(y == 1 ? 200 : 40);
  }
  // The width is given in pixels, and the blend has to cover twice as many bytes.
  ASSERT_TRUE(DeinterlaceBlendYuy2(frame.data(), 8, 3).Ok());
  for (int i = 0; i < 16; ++i) EXPECT_EQ(frame[16 + i], 10 + 100 + 10) << i;
  EXPECT_EQ(frame[0], 40);
  EXPECT_EQ(frame[47], 40);
}

TEST(DeinterlaceTest, MissingOrImpossiblePlanesAreRefused) {
  EXPECT_FALSE(DeinterlaceBlendYuy2(nullptr, 720, 576).Ok());
  EXPECT_FALSE(DeinterlaceBlend({nullptr, 720, 720, 576}).Ok());
  EXPECT_FALSE(DeinterlaceGreedy({nullptr, 720, 720, 576}).Ok());
  uint8_t bytes[16] = {};
  // In the order data, stride, width, height these have no width, no height, a stride shorter than
  // the line, too wide a line and too many lines. The array holds only 16 bytes, so the sizes must
  // be refused before any access.
  const PlaneRef bad[] = {
      {bytes, 4, 0, 4}, {bytes, 4, 4, 0}, {bytes, 3, 4, 4}, {bytes, 4000, 4000, 1}, {bytes, 4, 4, 1201}};
  for (const PlaneRef& p : bad) {
    EXPECT_FALSE(DeinterlaceBlend(p).Ok());
    EXPECT_FALSE(DeinterlaceGreedy(p).Ok());
  }
  EXPECT_FALSE(DeinterlaceBlendYuy2(bytes, 1921, 1).Ok());
}

}  // namespace
}  // namespace imgproc
