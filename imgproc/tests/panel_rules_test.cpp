/*
 * Checks the rules that turn panel actions into filter settings: stepping a value, finding the
 * adjustment behind a control, formatting a value, choosing a deinterlace mode, limiting the
 * filter list and reading layout rectangles. Each test that needs settings builds its own block,
 * so no state passes between tests. Control identifiers lead to an adjustment and a step, the
 * adjustment selects a field, and the encoded block shows where that field lands. The deinterlace
 * test is one sequence in which each click starts from the state left by the one before.
 */
#include "imgproc/panel_rules.h"

#include <gtest/gtest.h>

#include <string>

namespace imgproc {
namespace {

TEST(PanelRulesTest, StepsStopAtTheBounds) {
  struct Case {
    Adjustment adjustment;
    int from;
    int step;
    bool changes;
    int to;
  };
  const Case cases[] = {
      {Adjustment::kBrightness, -100, -1, false, -100},
      {Adjustment::kBrightness, -100, 1, true, -99},
      {Adjustment::kBrightness, 100, 1, false, 100},
      {Adjustment::kContrast, 99, 1, true, 100},
      {Adjustment::kSaturation, -100, -1, false, -100},
      {Adjustment::kHue, -180, -1, false, -180},
      {Adjustment::kHue, 179, 1, true, 180},
      {Adjustment::kHue, 180, 1, false, 180},
      {Adjustment::kGamma, 1, -1, false, 1},
      {Adjustment::kGamma, 50, 1, false, 50},
      {Adjustment::kGamma, 10, -1, true, 9},
  };
  for (const Case& c : cases) {
    FilterSettings s = FilterSettings::Neutral();
    SetValue(&s, c.adjustment, c.from);
    // The copy is taken after the starting value is set, so it isolates the step. A step refused
    // at a bound must leave the whole block equal to it, not just the adjusted value.
    const FilterSettings before = s;
    EXPECT_EQ(StepValue(&s, c.adjustment, c.step), c.changes) << static_cast<int>(c.adjustment) << " " << c.from;
    EXPECT_EQ(ValueOf(s, c.adjustment), c.to);
    if (!c.changes) EXPECT_EQ(s, before);
  }
}

TEST(PanelRulesTest, EachControlReachesItsOwnField) {
  // The five sliders and their buttons write five different fields of the block.
  const int ids[kAdjustmentCount][3] = {
      {1008, 1031, 1032}, {1009, 1033, 1034}, {1010, 1035, 1036}, {1011, 1037, 1038}, {1012, 1039, 1040}};
  // These are byte offsets in the encoded block, indexed by adjustment. Saturation and hue are
  // stored in the reverse of their adjustment order, so an offset cannot be computed as 4 * i.
  const size_t offsets[kAdjustmentCount] = {0, 4, 12, 8, 16};  // brightness, contrast, saturation, hue, gamma
  for (int i = 0; i < kAdjustmentCount; ++i) {
    for (int k = 0; k < 3; ++k) {
      Adjustment a;
      // The step starts at a value no control yields, so a slider has to write its 0 explicitly.
      int step = 99;
      ASSERT_TRUE(AdjustmentOfControl(ids[i][k], &a, &step));
      EXPECT_EQ(static_cast<int>(a), i);
      EXPECT_EQ(step, k == 0 ? 0 : k == 1 ? -1 : 1);
    }
    // The block starts zeroed and not neutral, because the neutral gamma of 10 would add a nonzero
    // byte to the count below. The value 7 fits in one byte, so exactly one may be set.
    FilterSettings s{};
    SetValue(&s, static_cast<Adjustment>(i), 7);
    const auto bytes = EncodeSettings(s);
    EXPECT_EQ(bytes[offsets[i]], 7) << i;
    int nonZero = 0;
    for (uint8_t b : bytes) nonZero += b != 0;
    EXPECT_EQ(nonZero, 1);
  }
  Adjustment a;
  int step;
  EXPECT_FALSE(AdjustmentOfControl(kIdSharpen, &a, &step));
  EXPECT_EQ(ControlsOf(Adjustment::kHue).minimum, -180);
  EXPECT_EQ(ControlsOf(Adjustment::kGamma).neutral, 10);
}

// Gamma is held in tenths and shown with one decimal, so 15 reads "1.5"; the other adjustments
// tested here print as plain integers.
TEST(PanelRulesTest, ValueTexts) {
  EXPECT_EQ(ValueText(Adjustment::kGamma, 10), "1.0");
  EXPECT_EQ(ValueText(Adjustment::kGamma, 1), "0.1");
  EXPECT_EQ(ValueText(Adjustment::kGamma, 50), "5.0");
  EXPECT_EQ(ValueText(Adjustment::kGamma, 15), "1.5");
  EXPECT_EQ(ValueText(Adjustment::kBrightness, -100), "-100");
  EXPECT_EQ(ValueText(Adjustment::kHue, 180), "180");
}

// The box carries its new state before the handler runs. On/off and mode are separate fields, so
// unticking clears only the first.
TEST(PanelRulesTest, DeinterlaceBoxKeepsTheChosenMode) {
  FilterSettings s = FilterSettings::Neutral();
  DeinterlaceButtons b;
  // First tick with no mode chosen: BOB.
  b.box = true;
  DeinterlaceBoxClicked(&b, &s);
  EXPECT_TRUE(b.bob);
  EXPECT_FALSE(b.greedy);
  EXPECT_EQ(s.deinterlaceOn, 1);
  EXPECT_EQ(s.deinterlaceMode, 1);
  // Untick: off, but BOB stays chosen and stored.
  b.box = false;
  DeinterlaceBoxClicked(&b, &s);
  EXPECT_EQ(s.deinterlaceOn, 0);
  EXPECT_EQ(s.deinterlaceMode, 1);
  EXPECT_TRUE(b.bob);
  b.box = true;
  DeinterlaceBoxClicked(&b, &s);
  EXPECT_EQ(s.deinterlaceMode, 1);
  EXPECT_TRUE(b.bob);
  // Greedy chosen, untick and tick again: still Greedy.
  DeinterlaceModeClicked(2, &b, &s);
  EXPECT_FALSE(b.bob);
  EXPECT_TRUE(b.greedy);
  EXPECT_EQ(s.deinterlaceMode, 2);
  for (bool box : {false, true}) {
    b.box = box;
    DeinterlaceBoxClicked(&b, &s);
    EXPECT_EQ(s.deinterlaceOn, box ? 1 : 0);
    EXPECT_EQ(s.deinterlaceMode, 2);
    EXPECT_TRUE(b.greedy);
    EXPECT_FALSE(b.bob);
  }
  DeinterlaceModeClicked(1, &b, &s);
  EXPECT_TRUE(b.bob);
  EXPECT_EQ(s.deinterlaceMode, 1);
}

// The limit is eight entries, and a count already above it must be refused as well, so a test for
// equality with 8 would not do.
TEST(PanelRulesTest, FilterListRoomCountsElements) {
  EXPECT_TRUE(FilterListHasRoom(0));
  EXPECT_TRUE(FilterListHasRoom(7));
  EXPECT_FALSE(FilterListHasRoom(8));
  EXPECT_FALSE(FilterListHasRoom(12));  // a longer list from the host
}

TEST(PanelRulesTest, LayoutValues) {
  struct Case {
    const char* value;
    bool ok;
    PanelRect rect;
  };
  const Case cases[] = {
      {"26,56,146,72", true, {26, 56, 146, 72}},
      {" 6 , 7 ,22,23", true, {6, 7, 22, 23}},
      {"10,20", true, {10, 20, 0, 0}},
      {"-5,-6,7,8", true, {-5, -6, 7, 8}},
      {"99999999999,1,2,3", true, {2147483647, 1, 2, 3}},
      {"", false, {0, 0, 0, 0}},
      {"1,2,3,4,5", true, {1, 2, 3, 4}},
  };
  for (const Case& c : cases) {
    // The nonzero start shows that every field is written: "10,20" leaves right and bottom at 0,
    // and the empty text clears all four although it returns false. Numbers too large for an int
    // stop at 2147483647, and a fifth number is ignored.
    PanelRect r{9, 9, 9, 9};
    EXPECT_EQ(ParseLayoutRect(c.value, &r), c.ok) << c.value;
    EXPECT_EQ(r.left, c.rect.left) << c.value;
    EXPECT_EQ(r.top, c.rect.top) << c.value;
    EXPECT_EQ(r.right, c.rect.right) << c.value;
    EXPECT_EQ(r.bottom, c.rect.bottom) << c.value;
  }
  EXPECT_TRUE((PanelRect{10, 20, 0, 0}.Empty()));
}

}  // namespace
}  // namespace imgproc
