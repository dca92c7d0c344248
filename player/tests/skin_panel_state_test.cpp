// The skin panel's rules: placing buttons from their images, strict hit
// tests, presses of each kind, hover and tooltips, disabled and missing
// images, the knobs' range and markers, and a language switch while a
// playback timer draws the knob.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "player/app/skin_panel_state.h"
#include "player/app/skin_table.h"
#include "base/testing/scratch_dir.h"

namespace player {

namespace {

struct Drawn {
  std::string what;
  int x, y;
  bool operator==(const Drawn& o) const { return what == o.what && x == o.x && y == o.y; }
};

class RecordingCanvas : public ISkinCanvas {
 public:
  bool Bound() const override { return bound; }
  void DrawButton(const TBitmap& image, int x, int y) override {
    buttons.push_back({std::to_string(image.Width()) + "x" + std::to_string(image.Height()), x, y});
  }
  void DrawSlider(const SkinSlider& s, const TBitmap* a, int aLeft, const TBitmap* b, int bLeft) override {
    ++sliders;
    knobLeft = s.KnobLeft();
    markerA = a ? aLeft : -999;
    markerB = b ? bLeft : -999;
  }
  void ShowTip(const std::string& text, int x, int y) override {
    tooltip = text;
    tipX = x;
    tipY = y;
  }
  void HideTip() override { tooltip.clear(); }

  std::atomic<bool> bound{true};
  std::vector<Drawn> buttons;
  std::atomic<int> sliders{0};
  int knobLeft = 0, markerA = 0, markerB = 0;
  std::string tooltip;
  int tipX = 0, tipY = 0;
};

// Small BMP files of given sizes, written once.
class SkinFiles {
 public:
  SkinFiles() : folder_(scratch_.Path()) {}
  std::string Image(int w, int h) {
    const std::string path = folder_ + "/" + std::to_string(w) + "x" + std::to_string(h) + ".bmp";
    if (!std::filesystem::exists(path)) {
      TBitmap bmp;
      EXPECT_TRUE(bmp.Create(w, h, 24));
      EXPECT_EQ(bmp.SaveBmp(path, false), BmpSaveResult::kSaved);
    }
    return path;
  }
  std::string Missing() const { return folder_ + "/missing.bmp"; }

 private:
  base::testing::ScratchDir scratch_;
  std::string folder_;
};

struct SkinPanelFixture : ::testing::Test {
  RecordingCanvas canvas;
  SkinPanelState panel{&canvas};
  SkinFiles files;

  // A button with all four state images (state s has width w + s).
  void AddFourStates(int index, const char* name, int x, int y, int kind, const char* tip, int w = 40, int h = 20) {
    ASSERT_TRUE(panel.AddButton(files.Image(w, h), index, 0, tip, kind, name, x, y));
    for (int s : {2, 1, 3}) ASSERT_TRUE(panel.AddButton(files.Image(w + s, h), index, s, nullptr, -1, nullptr, -1, -1));
  }
  void LoadPositionSlider() {
    ASSERT_TRUE(panel.LoadSlider(SkinPanelState::SliderKind::Position, files.Image(12, 22), files.Image(736, 22),
                                 kPositionSlider.x, kPositionSlider.y));
  }
};

TEST_F(SkinPanelFixture, AddButtonTakesItsRectangleFromTheImageAndKeepsTextsBounded) {
  const std::string longTip(400, 't');
  AddFourStates(3, "play", 651, 668, kKindPush, longTip.c_str());
  const SkinButton& b = panel.Button(3);
  EXPECT_EQ((std::vector<int>{b.left, b.top, b.right, b.bottom}), (std::vector<int>{651, 668, 691, 688}));
  EXPECT_EQ(b.name, "play");
  EXPECT_EQ(b.tooltip.size(), kSkinTextLimit);
  EXPECT_EQ(panel.Count(), 4);
  // Further state images keep the rectangle, kind and name.
  EXPECT_EQ(b.kind, kKindPush);

  // An inert picture keeps no tooltip; a failed load changes nothing else.
  ASSERT_TRUE(panel.AddButton(files.Image(8, 8), 10, 0, "tip", kKindInert, "", 898, 76));
  EXPECT_TRUE(panel.Button(10).tooltip.empty());
  EXPECT_FALSE(panel.AddButton(files.Missing(), 20, 0, "x", kKindPush, "ghost", 5, 5));
  EXPECT_EQ(panel.Count(), 11);
  EXPECT_TRUE(panel.Button(20).name.empty());
  EXPECT_FALSE(panel.AddButton(files.Image(8, 8), kSkinButtonSlots, 0, nullptr, 1, "out", 0, 0));
}

TEST_F(SkinPanelFixture, HitTestIsStrictAndTakesTheFirstIndex) {
  AddFourStates(0, "a", 100, 100, kKindPush, nullptr);  // 100..140 x 100..120
  AddFourStates(1, "b", 120, 100, kKindPush, nullptr);  // overlaps a
  struct Case {
    int x, y, hit;
  } cases[] = {{100, 110, -1}, {101, 110, 0},  {130, 110, 0},  {139, 119, 0},  {140, 110, 1},
               {159, 110, 1},  {160, 110, -1}, {130, 100, -1}, {130, 120, -1}, {50, 50, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
    EXPECT_EQ(panel.HitTest(c.x, c.y), c.hit);
  }
}

TEST_F(SkinPanelFixture, PressesOfEachKind) {
  AddFourStates(0, "push", 0, 0, kKindPush, nullptr);
  AddFourStates(1, "sound", 0, 30, kKindToggle, nullptr);
  AddFourStates(2, "quiet", 0, 60, kKindPressOnly, nullptr);
  AddFourStates(3, "off", 0, 90, kKindPush, nullptr);
  ASSERT_TRUE(panel.SetButtonState(3, kStateDisabled));
  canvas.buttons.clear();

  // Push: drawn pressed, returned at release and drawn normal again.
  panel.ButtonDown(10, 10);
  EXPECT_EQ(panel.GetButtonState(0), kStatePressed);
  EXPECT_EQ(panel.ButtonUp(), 0);
  EXPECT_EQ(panel.GetButtonState(0), kStateNormal);
  EXPECT_EQ(canvas.buttons, (std::vector<Drawn>{{"41x20", 0, 0}, {"40x20", 0, 0}}));

  // Toggle: flips between on and off at each press.
  panel.ButtonDown(10, 40);
  EXPECT_EQ(panel.GetButtonState(1), kStatePressed);
  EXPECT_EQ(panel.ButtonUp(), 1);
  panel.ButtonDown(10, 40);
  EXPECT_EQ(panel.GetButtonState(1), kStateNormal);
  EXPECT_EQ(panel.ButtonUp(), 1);

  // Press-only: returned without a change of picture.
  canvas.buttons.clear();
  panel.ButtonDown(10, 70);
  EXPECT_EQ(panel.ButtonUp(), 2);
  EXPECT_TRUE(canvas.buttons.empty());

  // Disabled: no reaction; the press counts as one on the background.
  panel.ButtonDown(10, 100);
  EXPECT_EQ(panel.GetButtonState(3), kStateDisabled);
  EXPECT_EQ(panel.ButtonUp(), -1);
  EXPECT_TRUE(canvas.buttons.empty());
}

TEST_F(SkinPanelFixture, AMissingStateImageKeepsThePreviousPictureAndState) {
  // "power" without its pressed picture.
  ASSERT_TRUE(panel.AddButton(files.Image(40, 20), 0, 0, "Exit", kKindPush, "power", 10, 680));
  ASSERT_TRUE(panel.AddButton(files.Image(42, 20), 0, kStateHover, nullptr, -1, nullptr, -1, -1));
  EXPECT_FALSE(panel.AddButton(files.Missing(), 0, kStatePressed, nullptr, -1, nullptr, -1, -1));
  EXPECT_FALSE(panel.SetButtonState(0, kStatePressed));
  EXPECT_EQ(panel.GetButtonState(0), kStateNormal);
  panel.ButtonDown(20, 690);
  EXPECT_EQ(panel.ButtonUp(), -1);  // never became the pressed button

  // Without a window nothing is drawn and states stay.
  canvas.bound = false;
  EXPECT_FALSE(panel.SetButtonState(0, kStateHover));
  EXPECT_EQ(panel.GetButtonState(0), kStateNormal);
}

TEST_F(SkinPanelFixture, HoverHighlightsAndShowsTheTooltipUntilTheMouseLeaves) {
  AddFourStates(0, "play", 651, 668, kKindPush, "Play");
  AddFourStates(1, "pause", 607, 668, kKindPush, "Pause");
  ASSERT_TRUE(panel.AddButton(files.Image(8, 8), 2, 0, nullptr, kKindInert, "logo", 20, 20));

  panel.MouseMove(660, 670);
  EXPECT_EQ(panel.GetButtonState(0), kStateHover);
  EXPECT_EQ(canvas.tooltip, "Play");
  EXPECT_EQ(canvas.tipX, 651 - 30);
  EXPECT_EQ(canvas.tipY, 668 + 30);
  panel.MouseMove(620, 670);
  EXPECT_EQ(panel.GetButtonState(0), kStateNormal);
  EXPECT_EQ(panel.GetButtonState(1), kStateHover);
  EXPECT_EQ(canvas.tooltip, "Pause");
  panel.MouseMove(24, 24);  // an inert picture is no button
  EXPECT_EQ(panel.GetButtonState(1), kStateNormal);
  EXPECT_TRUE(canvas.tooltip.empty());

  // A press on the background suspends hover until the release.
  panel.ButtonDown(300, 300);
  panel.MouseMove(660, 670);
  EXPECT_EQ(panel.GetButtonState(0), kStateHover);  // over a button: still highlights
  panel.MouseMove(300, 300);
  EXPECT_EQ(panel.GetButtonState(0), kStateHover);  // leaving does not reset during the press
  panel.ButtonUp();
  panel.MouseMove(300, 300);
  EXPECT_EQ(panel.GetButtonState(0), kStateNormal);

  // A button disabled while the mouse is on it stays disabled when it leaves.
  panel.MouseMove(660, 670);
  ASSERT_TRUE(panel.SetButtonState(0, kStateDisabled));
  panel.MouseMove(300, 300);
  EXPECT_EQ(panel.GetButtonState(0), kStateDisabled);
  panel.MouseMove(660, 670);
  EXPECT_EQ(panel.GetButtonState(0), kStateDisabled);
  EXPECT_TRUE(canvas.tooltip.empty());
}

TEST_F(SkinPanelFixture, KnobStaysInsideItsRangeAndCarriesTheMarkers) {
  LoadPositionSlider();
  ASSERT_TRUE(panel.LoadMarkers(files.Image(11, 22), files.Image(9, 22)));
  const SkinSlider& s = panel.Slider(SkinPanelState::SliderKind::Position);
  EXPECT_EQ(s.minimum, 12 / 2 + 88 + 1);
  EXPECT_EQ(s.maximum, 736 + 88 - 12 / 2 - 1);
  const int range = s.Range();

  EXPECT_EQ(panel.GetKnobOffset(), -1);
  EXPECT_TRUE(panel.DrawPositionKnob(-1));  // no position yet: at the minimum
  EXPECT_EQ(panel.GetKnobOffset(), 0);
  EXPECT_TRUE(panel.DrawPositionKnob(range));
  EXPECT_EQ(panel.GetKnobOffset(), range);
  EXPECT_EQ(canvas.knobLeft, s.maximum - 6 - 88);
  EXPECT_FALSE(panel.DrawPositionKnob(range + 1));
  EXPECT_FALSE(panel.DrawPositionKnob(-2));
  EXPECT_EQ(panel.GetKnobOffset(), range);

  panel.SetMarkerA(100);
  panel.SetMarkerB(range + 5);  // outside: ignored
  EXPECT_EQ(panel.MarkerB(), -1);
  panel.SetMarkerB(300);
  ASSERT_TRUE(panel.DrawPositionKnob(-1));
  EXPECT_EQ(canvas.markerA, 100 + s.minimum - 11 / 2 - 88);
  EXPECT_EQ(canvas.markerB, 300 + s.minimum - 9 / 2 - 88);
  panel.ClearMarkers();
  ASSERT_TRUE(panel.DrawPositionKnob(-1));
  EXPECT_EQ(canvas.markerA, -999);

  // A slider narrower than its knob has no range and moves nowhere.
  ASSERT_TRUE(panel.LoadSlider(SkinPanelState::SliderKind::Volume, files.Image(12, 16), files.Image(10, 16), 93, 630));
  EXPECT_FALSE(panel.Slider(SkinPanelState::SliderKind::Volume).HasRange());
  EXPECT_FALSE(panel.DrawVolumeKnob(0));
}

TEST_F(SkinPanelFixture, DraggingAKnobFollowsTheMouseAndIsNoButtonPress) {
  LoadPositionSlider();
  ASSERT_TRUE(panel.DrawPositionKnob(50));
  const SkinSlider& s = panel.Slider(SkinPanelState::SliderKind::Position);
  panel.ButtonDown(s.centre + 1, 713 + 5);
  EXPECT_TRUE(panel.DraggingPosition());
  panel.MouseMove(s.minimum + 400, 700);  // leaving the slider's height still drags
  EXPECT_EQ(panel.GetKnobOffset(), 400);
  panel.MouseMove(5000, 700);  // beyond the end: the knob stays
  EXPECT_EQ(panel.GetKnobOffset(), 400);
  EXPECT_EQ(panel.ButtonUp(), -1);
  EXPECT_FALSE(panel.DraggingPosition());
  // The knob's edge is not a hit.
  panel.ButtonDown(s.centre + 6, 713 + 5);
  EXPECT_FALSE(panel.DraggingPosition());
}

TEST_F(SkinPanelFixture, ClearWhileATimerDrawsTheKnobNeverDrawsFreedImages) {
  LoadPositionSlider();
  ASSERT_TRUE(panel.LoadMarkers(files.Image(11, 22), files.Image(9, 22)));
  panel.SetMarkerA(10);
  std::atomic<bool> stop{false};
  std::thread timer([&] {
    int p = 0;
    while (!stop) panel.DrawPositionKnob(p++ % 700);
  });
  for (int i = 0; i < 200; ++i) {
    panel.Clear();
    LoadPositionSlider();
    panel.LoadMarkers(files.Image(11, 22), files.Image(9, 22));
  }
  stop = true;
  timer.join();
  EXPECT_GT(canvas.sliders.load(), 0);
}

}  // namespace

}  // namespace player
