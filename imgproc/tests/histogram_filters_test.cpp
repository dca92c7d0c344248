// Normalize and equalize on planes with known histograms.
#include <gtest/gtest.h>

#include <vector>

#include "imgproc/color_engine.h"
#include "imgproc/testing/test_frames.h"

namespace imgproc {
namespace {

using testing::TestFrame;

// A frame whose luma holds `count` samples of each `value`, in that order
// (the frame is one line high when the total fits, else as many lines as needed).
TestFrame FrameWith(const std::vector<std::pair<int, int>>& valueCounts, int width) {
  int total = 0;
  for (const auto& vc : valueCounts) total += vc.second;
  TestFrame f(width, total / width, 3, 2);
  int i = 0;
  for (const auto& vc : valueCounts) {
    for (int k = 0; k < vc.second; ++k, ++i) f.Y().At(i % width, i / width) = static_cast<uint8_t>(vc.first);
  }
  return f;
}

struct Mapping {
  int in, out;
};

void ExpectMapping(const TestFrame& before, TestFrame& after, const std::vector<Mapping>& mapping) {
  const std::vector<uint8_t> a = before.Y().Bytes(), b = after.Y().Bytes();
  for (const Mapping& m : mapping) {
    bool seen = false;
    for (size_t i = 0; i < a.size(); ++i) {
      if (a[i] != m.in) continue;
      seen = true;
      ASSERT_EQ(b[i], m.out) << "value " << m.in;
    }
    EXPECT_TRUE(seen) << "value " << m.in << " not in the plane";
  }
}

TEST(HistogramFiltersTest, Normalize) {
  const CColorEngine engine;
  struct Case {
    const char* name;
    std::vector<std::pair<int, int>> histogram;
    int width;
    bool changes;
    std::vector<Mapping> mapping;
  } cases[] = {
      // 10,000 samples, t = 100: low is 10 (running sum 150), high 200 (running sum 120).
      {"one percent cut",
       {{0, 50}, {10, 100}, {100, 9730}, {200, 40}, {255, 80}},
       100,
       true,
       {{0, 0}, {10, 0}, {100, 120}, {200, 254}, {255, 255}}},
      {"two values", {{50, 500}, {150, 500}}, 100, true, {{50, 0}, {150, 254}}},
      // Fewer than 100 samples: t is 0, the bounds are the extremes present.
      {"small plane", {{30, 4}, {40, 40}, {90, 4}}, 8, true, {{30, 0}, {40, 42}, {90, 254}}},
      {"flat grey", {{100, 600}}, 20, false, {{100, 100}}},
      {"all black", {{0, 600}}, 20, false, {{0, 0}}},
      {"all white", {{255, 600}}, 20, false, {{255, 255}}},
  };
  for (Case& c : cases) {
    const TestFrame before = FrameWith(c.histogram, c.width);
    TestFrame f(before);
    bool changed = !c.changes;
    ASSERT_TRUE(engine.NormalizeLuma(f.Ref(), &changed).Ok()) << c.name;
    EXPECT_EQ(changed, c.changes) << c.name;
    ExpectMapping(before, f, c.mapping);
    EXPECT_EQ(f.U().Bytes(), before.U().Bytes()) << c.name;
  }
}

TEST(HistogramFiltersTest, Equalize) {
  const CColorEngine engine;
  struct Case {
    const char* name;
    std::vector<std::pair<int, int>> histogram;
    int width;
    bool changes;
    std::vector<Mapping> mapping;
  } cases[] = {
      // Measured from the darkest value present: 25 % at 50 maps to 0, the
      // brightest to 255, the middle by its share of the rest.
      {"three values", {{50, 100}, {100, 200}, {200, 100}}, 40, true, {{50, 0}, {100, 170}, {200, 255}}},
      {"with black", {{0, 100}, {128, 300}}, 40, true, {{0, 0}, {128, 255}}},
      {"ramp",
       {{10, 10}, {20, 10}, {30, 10}, {40, 10}, {50, 10}},
       10,
       true,
       {{10, 0}, {20, 63}, {30, 127}, {40, 191}, {50, 255}}},
      // Nothing to spread: a flat grey frame stays grey (it does not turn white).
      {"flat grey", {{100, 600}}, 20, false, {{100, 100}}},
      {"all black", {{0, 600}}, 20, false, {{0, 0}}},
  };
  for (Case& c : cases) {
    const TestFrame before = FrameWith(c.histogram, c.width);
    TestFrame f(before);
    bool changed = !c.changes;
    ASSERT_TRUE(engine.EqualizeLuma(f.Ref(), &changed).Ok()) << c.name;
    EXPECT_EQ(changed, c.changes) << c.name;
    ExpectMapping(before, f, c.mapping);
  }
}

TEST(HistogramFiltersTest, EqualizeAfterNormalizeWorksOnTheNormalizedPlane) {
  const CColorEngine engine;
  const TestFrame before = FrameWith({{60, 100}, {70, 200}, {80, 100}}, 40);
  TestFrame f(before);
  ASSERT_TRUE(engine.NormalizeLuma(f.Ref()).Ok());
  ExpectMapping(before, f, {{60, 0}, {70, 127}, {80, 254}});
  ASSERT_TRUE(engine.EqualizeLuma(f.Ref()).Ok());
  ExpectMapping(before, f, {{60, 0}, {70, 170}, {80, 255}});
}

}  // namespace
}  // namespace imgproc
