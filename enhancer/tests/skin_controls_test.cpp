// The skin button's states and the slider's arithmetic, apart from drawing:
// which bitmap shows after each mouse event, when a command is sent, and
// where the thumb sits for a position (empty and huge ranges included).
#include <gtest/gtest.h>

#include <climits>

#include "enhancer/skin_button_state.h"
#include "enhancer/slider_geometry.h"

namespace enhancer {
namespace {

// Checks the button's state object and the slider's two mapping functions by calling them
// directly, with no window. Button makes a button with or without its hover and unavailable
// bitmaps; the transition table replays events on it, each step starting from the state the
// previous one left. The slider tables test the two directions separately, from position to thumb
// and from point to position, on the same track.
SkinButtonState Button(bool withHover = true, bool withUnavailable = true) {
  SkinButtonState b;
  b.SetBitmaps("IDB_PLAY4PLAY_UP", "IDB_PLAY4PLAY_DW", withHover ? "IDB_PLAY4PLAY_ON" : "",
               withUnavailable ? "IDB_PLAY4PLAY_UN" : "");
  return b;
}

TEST(SkinButtonState, Transitions) {
  struct Step {
    enum Kind { kDown, kUp, kMove, kMoveDragging, kDisable, kEnable } kind;
    // Whether the event landed on the button; the disable and enable steps do not read it.
    bool hit;
    const char* shows;
    bool command;
  };
  // A command needs both the press and the release to hit. Dragging off keeps the pressed bitmap,
  // and a release shows the resting one even with the pointer still over the button. A latched
  // button rests on DW, shows UP while pressed, and is still latched after the click.
  struct Case {
    const char* name;
    bool latched, hover, unavailable;
    std::vector<Step> steps;
  } cases[] = {
      {"click",
       false,
       true,
       true,
       {{Step::kMove, true, "IDB_PLAY4PLAY_ON", false},
        {Step::kDown, true, "IDB_PLAY4PLAY_DW", false},
        {Step::kMoveDragging, false, "IDB_PLAY4PLAY_DW", false},
        {Step::kUp, true, "IDB_PLAY4PLAY_UP", true},
        {Step::kMove, false, "IDB_PLAY4PLAY_UP", false}}},
      {"release outside",
       false,
       true,
       true,
       {{Step::kDown, true, "IDB_PLAY4PLAY_DW", false}, {Step::kUp, false, "IDB_PLAY4PLAY_UP", false}}},
      {"press on a black pixel",
       false,
       true,
       true,
       {{Step::kDown, false, "IDB_PLAY4PLAY_UP", false}, {Step::kUp, true, "IDB_PLAY4PLAY_UP", false}}},
      {"latched",
       true,
       true,
       true,
       {{Step::kMove, true, "IDB_PLAY4PLAY_DW", false},
        {Step::kDown, true, "IDB_PLAY4PLAY_UP", false},
        {Step::kUp, true, "IDB_PLAY4PLAY_DW", true}}},
      {"no hover bitmap", false, false, true, {{Step::kMove, true, "IDB_PLAY4PLAY_UP", false}}},
      {"disabled",
       false,
       true,
       true,
       {{Step::kDisable, false, "IDB_PLAY4PLAY_UN", false},
        {Step::kMove, true, "IDB_PLAY4PLAY_UN", false},
        {Step::kDown, true, "IDB_PLAY4PLAY_UN", false},
        {Step::kUp, true, "IDB_PLAY4PLAY_UN", false},
        {Step::kEnable, false, "IDB_PLAY4PLAY_UP", false}}},
      {"disabled without UN stays as last drawn",
       false,
       true,
       false,
       {{Step::kDisable, false, "IDB_PLAY4PLAY_UP", false}}},
  };
  for (const Case& c : cases) {
    SkinButtonState b = Button(c.hover, c.unavailable);
    b.SetLatched(c.latched);
    // Draws once before the steps: the case without an unavailable bitmap expects the last drawn
    // one to stay, so there must be one.
    b.NameToDraw();
    for (size_t i = 0; i < c.steps.size(); ++i) {
      const Step& s = c.steps[i];
      SkinButtonState::Effect e;
      switch (s.kind) {
        case Step::kDown:
          e = b.OnLButtonDown(s.hit);
          break;
        case Step::kUp:
          e = b.OnLButtonUp(s.hit);
          break;
        case Step::kMove:
          e = b.OnMouseMove(s.hit, false);
          break;
        case Step::kMoveDragging:
          e = b.OnMouseMove(s.hit, true);
          break;
        case Step::kDisable:
          e = b.Enable(false, true);
          break;
        case Step::kEnable:
          e = b.Enable(true, false);
          break;
      }
      // These steps ask for the name to draw first, so Current() below is read after a draw; mouse
      // steps are checked through Current() alone.
      if (s.kind == Step::kDisable || s.kind == Step::kEnable) {
        EXPECT_EQ(b.NameToDraw(), s.shows) << c.name << " step " << i;
      }
      EXPECT_EQ(b.Current(), s.shows) << c.name << " step " << i;
      EXPECT_EQ(e.command, s.command) << c.name << " step " << i;
    }
  }
}

TEST(SliderGeometry, ThumbPlacesAndPositions) {
  // Track from 10 to 210 (200 wide), thumb 12 wide.
  struct Case {
    // An empty range has no width to divide by, so the thumb stays at the left end whatever the
    // position.
    int minimum, maximum, position;
    int thumbLeft;
  } cases[] = {
      {0, 100, 0, 4},
      {0, 100, 50, 104},
      {0, 100, 100, 204},
      {0, 100, 150, 204},  // clamped to 100
      {0, 100, -5, 4},
      {0, 0, 0, 4},
      {0, 0, 7, 4},  // a one-record file: range 0..0
      {0, INT_MAX, INT_MAX / 2, 103},
      {0, 3600000, 3599999, 203},  // a long file in milliseconds
      {-50, 50, 0, 104},
  };
  for (const Case& c : cases) {
    const SliderRange r{c.minimum, c.maximum};
    // The thumb is centred on its point: 10 + 50 * 200 / 100 - 6 = 104. Fractions are dropped, so
    // 3599999 of 3600000 gives 199 and a left edge of 203. INT_MAX / 2 times 200 needs more than
    // 32 bits.
    EXPECT_EQ(SliderThumbLeft(r, c.position, 10, 200, 12), c.thumbLeft) << c.maximum << " " << c.position;
  }
}

TEST(SliderGeometry, PointsOnTheTrackMapToPositions) {
  struct Case {
    // Points off the track count as its nearer end: 0 gives the minimum and 400 the maximum.
    int minimum, maximum, x;
    int position;
  } cases[] = {
      {0, 100, 10, 0},
      {0, 100, 210, 100},
      {0, 100, 110, 50},
      {0, 100, 0, 0},
      {0, 100, 400, 100},
      {0, 0, 110, 0},
      {0, 3600000, 110, 1800000},  // above 65,535: kept whole
      {0, INT_MAX, 210, INT_MAX},
  };
  for (const Case& c : cases) {
    const SliderRange r{c.minimum, c.maximum};
    // The thumb's width plays no part here: x = 110 is 100 of 200 along the track, so a range of
    // 3600000 gives 1800000.
    EXPECT_EQ(SliderPositionAt(r, c.x, 10, 200), c.position) << c.maximum << " " << c.x;
  }
}

}  // namespace
}  // namespace enhancer
