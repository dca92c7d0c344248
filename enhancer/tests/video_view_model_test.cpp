// The video view's arithmetic as tables: shown sizes of doubled pictures,
// quarter-step zooms and their limits, refused zooms that keep everything,
// full screen and the fit zoom, the 4:3 zoom rectangle, scroll bars and panning.
#include <gtest/gtest.h>

#include "enhancer/app/video_view_model.h"

namespace enhancer {
namespace {

// Destinations in these tests are centred in a 720 by 576 view. A 704 by 480 picture therefore
// leaves (720 - 704) / 2 = 8 columns and (576 - 480) / 2 = 48 rows on each side.
constexpr PictureSize kWindowed{720, 576};
constexpr PictureSize kScreen{1024, 768};

// EXPECT is used because gtest's ASSERT macros need a function returning void. A refused picture
// is recorded as a failure, but the caller still gets a view and runs on.
VideoViewModel ViewWith(int w, int h) {
  VideoViewModel view(kWindowed, kScreen);
  EXPECT_TRUE(view.SetImage(w, h));
  return view;
}

TEST(VideoViewModel, DoubledPicturesAreShownAtTheirDoubledSize) {
  struct Case {
    int w, h;
    PictureSize shown;
    ViewRect destination;
  } cases[] = {
      {704, 240, {704, 480}, {8, 48, 712, 528}},  // one field: every row twice
      {352, 480, {704, 480}, {8, 48, 712, 528}},  // narrow: every pixel twice
      {352, 288, {352, 288}, {184, 144, 536, 432}},
      {704, 576, {704, 576}, {8, 0, 712, 576}},
  };
  for (const Case& c : cases) {
    const VideoViewModel view = ViewWith(c.w, c.h);
    EXPECT_EQ(view.Displayed(), c.shown) << c.w << "x" << c.h;
    EXPECT_EQ(view.Destination(), c.destination) << c.w << "x" << c.h;
    // The source stays in stored picture pixels, so 704x240 keeps 240 rows here although 480 are
    // displayed. The doubling does not count as zoom either, which stays 1.
    EXPECT_EQ(view.Source(), (ViewRect{0, 0, c.w, c.h}));
    EXPECT_FLOAT_EQ(view.Zoom(), 1.0f);
  }
}

TEST(VideoViewModel, PicturesWithoutAreaAreRefused) {
  VideoViewModel view(kWindowed, kScreen);
  EXPECT_FALSE(view.SetImage(0, 288));
  EXPECT_FALSE(view.SetImage(352, -1));
  EXPECT_FALSE(view.HasPicture());
  EXPECT_FALSE(view.ZoomIn());
  EXPECT_FALSE(view.ToggleFullScreen());
  // Neither call has its result checked, so the zoom still being 1 afterwards is the proof that
  // they do nothing without a picture.
  view.ResetZoom();
  view.ZoomToRect({0, 0, 100, 75});
  EXPECT_FLOAT_EQ(view.Zoom(), 1.0f);
}

TEST(VideoViewModel, QuarterSteps) {
  struct Case {
    float from;
    bool in;
    float to;
  } cases[] = {
      {1.3f, true, 1.5f},   {1.3f, false, 1.0f},  {1.0f, true, 1.25f},
      {1.25f, false, 1.0f}, {1.0f, false, 1.0f},  // the lower limit for a picture that fits
      {15.0f, true, 15.0f}, {14.9f, true, 15.0f}, {2.0f, false, 1.75f},
  };
  for (const Case& c : cases) {
    VideoViewModel view = ViewWith(352, 288);
    ASSERT_TRUE(view.ApplyZoom(c.from)) << c.from;
    EXPECT_TRUE(c.in ? view.ZoomIn() : view.ZoomOut()) << c.from;
    EXPECT_FLOAT_EQ(view.Zoom(), c.to) << c.from << (c.in ? " in" : " out");
  }
}

TEST(VideoViewModel, ZoomOutStopsWhereALargePictureFits) {
  VideoViewModel view = ViewWith(1920, 1200);
  // The tighter side decides: 720 / 1920 is 0.375 and 576 / 1200 is 0.48. The height becomes 1200
  // * 0.375 = 450, leaving 63 rows above and below.
  EXPECT_FLOAT_EQ(view.Zoom(), 0.375f);  // 720 / 1920
  EXPECT_EQ(view.Destination(), (ViewRect{0, 63, 720, 513}));
  EXPECT_TRUE(view.ZoomIn());
  EXPECT_FLOAT_EQ(view.Zoom(), 0.5f);
  EXPECT_TRUE(view.HorizontalBarShown());
  EXPECT_TRUE(view.VerticalBarShown());
  EXPECT_EQ(view.Source(), (ViewRect{480, 300, 1440, 900}));
  EXPECT_TRUE(view.ZoomOut());
  // The first step would go from 0.5 to 0.25 and is held at 0.375. The second starts at that limit
  // and still reports success.
  EXPECT_TRUE(view.ZoomOut());
  EXPECT_FLOAT_EQ(view.Zoom(), 0.375f);
}

TEST(VideoViewModel, ARefusedZoomKeepsTheZoomAndTheRectangles) {
  // A tall picture: at zoom 1 it would show more rows than it has.
  VideoViewModel view = ViewWith(200, 600);
  const float zoom = view.Zoom();
  const ViewRect source = view.Source(), destination = view.Destination();
  // 720 / 200, the zoom at which the width fills the view.
  EXPECT_FLOAT_EQ(zoom, 3.6f);
  EXPECT_FALSE(view.ApplyZoom(1.0f));
  view.ResetZoom();  // asks for zoom 1 as well
  EXPECT_FLOAT_EQ(view.Zoom(), zoom);
  EXPECT_EQ(view.Source(), source);
  EXPECT_EQ(view.Destination(), destination);
}

TEST(VideoViewModel, DoubleClickFitsASmallPictureThenGoesFullScreenAndBack) {
  VideoViewModel view = ViewWith(352, 288);
  // False means the mode did not change, not that nothing happened: the zoom goes from 1 to
  // min(720 / 352, 576 / 288) = 2. The picture then fills the height, so the next call does
  // switch.
  EXPECT_FALSE(view.ToggleFullScreen());  // clearly smaller than the view: fit instead
  EXPECT_FALSE(view.FullScreen());
  EXPECT_FLOAT_EQ(view.Zoom(), 2.0f);
  EXPECT_EQ(view.Destination(), (ViewRect{8, 0, 712, 576}));

  EXPECT_TRUE(view.ToggleFullScreen());
  EXPECT_TRUE(view.FullScreen());
  EXPECT_NEAR(view.Zoom(), 768.0f / 288, 1e-4);
  // The fit zoom is cut down to a quarter step, 2.67 to 2.5, while the picture is drawn at the
  // exact 768 / 288. Its width is then 938, centred from 43 to 981.
  EXPECT_FLOAT_EQ(view.FitZoom(), 2.5f);
  EXPECT_EQ(view.Destination(), (ViewRect{43, 0, 981, 768}));

  EXPECT_TRUE(view.ToggleFullScreen());
  EXPECT_FALSE(view.FullScreen());
  EXPECT_FLOAT_EQ(view.Zoom(), 2.0f);
  EXPECT_EQ(view.WorkingSize(), kWindowed);
}

// The width of the drag sets the height: 100 across gives 75 down, whatever the pointer's y. In
// the bottom case 400 across would need 300 rows, but only 76 remain below 500, so the width
// shrinks to 76 * 4 / 3 = 101 and the left edge is 600 - 101 = 499. In the last case x is clamped
// to 8, giving 92 by 69.
TEST(VideoViewModel, ZoomRectangleKeepsFourToThreeFromItsStart) {
  struct Case {
    const char* what;
    int sx, sy, x, y;
    ViewRect rect;
  } cases[] = {
      {"right and down", 300, 200, 400, 300, {300, 200, 400, 275}},
      {"left and up", 400, 300, 300, 200, {300, 225, 400, 300}},
      {"left, cut at the bottom", 600, 500, 200, 560, {499, 500, 600, 576}},
      {"outside the picture is clamped", 100, 100, 0, 90, {8, 31, 100, 100}},
  };
  for (const Case& c : cases) {
    VideoViewModel view = ViewWith(352, 288);
    // The result is ignored because this first call only fits the picture and returns false.
    view.ToggleFullScreen();  // zoom 2: destination 8,0 - 712,576
    ASSERT_TRUE(view.BeginZoomRect(c.sx, c.sy)) << c.what;
    view.TrackZoomRect(c.x, c.y);
    EXPECT_EQ(view.ZoomRect(), c.rect) << c.what;
  }
}

TEST(VideoViewModel, ZoomRectangleOutsideThePictureOrTooNarrowDoesNothing) {
  VideoViewModel view = ViewWith(352, 288);
  EXPECT_FALSE(view.BeginZoomRect(10, 10));  // outside the destination 184,144 - 536,432
  ASSERT_TRUE(view.BeginZoomRect(200, 200));
  // A drag 32 pixels wide counts as too narrow, so ending it leaves zoom and source alone.
  view.TrackZoomRect(232, 230);
  view.EndZoomRect();
  EXPECT_FLOAT_EQ(view.Zoom(), 1.0f);
  EXPECT_EQ(view.Source(), (ViewRect{0, 0, 352, 288}));
}

TEST(VideoViewModel, ZoomRectangleZoomsIntoItsPart) {
  VideoViewModel view = ViewWith(704, 576);
  ASSERT_TRUE(view.ApplyZoom(2.0f));
  const ViewRect before = view.Source();
  EXPECT_EQ(before, (ViewRect{176, 144, 528, 432}));
  // The drag starts at the centre of the view and runs right and down. Only the direction of the
  // change is checked, not exact values.
  ASSERT_TRUE(view.BeginZoomRect(360, 288));
  view.TrackZoomRect(560, 500);
  view.EndZoomRect();
  EXPECT_GT(view.Zoom(), 2.0f);
  EXPECT_LT(view.Source().Width(), before.Width());
  EXPECT_GT(view.Source().left, before.left);  // moved toward the rectangle, right of the centre
}

// At zoom 2 the source is 352 by 288 and starts centred at 176, 144, so its start can range from 0
// to 352 across and 0 to 288 down. Codes 0 and 1 move by one pixel, 4 and 5 take the position,
// clamped to the range (999 becomes 352, -5 becomes 0), and 6 and 7 go to the ends. Code 8 is not
// handled and moves nothing.
TEST(VideoViewModel, ScrollBarCodes) {
  struct Case {
    ScrollBar bar;
    int code, position;
    bool handled;
    int start;
  } cases[] = {
      {ScrollBar::kHorizontal, 0, 0, true, 175},   {ScrollBar::kHorizontal, 1, 0, true, 177},
      {ScrollBar::kHorizontal, 2, 0, true, 0},     {ScrollBar::kHorizontal, 3, 0, true, 352},
      {ScrollBar::kHorizontal, 4, 100, true, 100}, {ScrollBar::kHorizontal, 5, 999, true, 352},
      {ScrollBar::kHorizontal, 6, 0, true, 0},     {ScrollBar::kHorizontal, 7, 0, true, 352},
      {ScrollBar::kHorizontal, 8, 0, false, 176},  {ScrollBar::kVertical, 1, 0, true, 145},
      {ScrollBar::kVertical, 7, 0, true, 288},     {ScrollBar::kVertical, 4, -5, true, 0},
  };
  for (const Case& c : cases) {
    // Each case needs a fresh view, since the expected starts are counted from the centred
    // position.
    VideoViewModel view = ViewWith(704, 576);
    ASSERT_TRUE(view.ApplyZoom(2.0f));
    EXPECT_EQ(view.Scroll(c.bar, c.code, c.position), c.handled) << c.code;
    const ViewRect s = view.Source();
    if (c.bar == ScrollBar::kHorizontal) {
      EXPECT_EQ(s.left, c.start) << "code " << c.code;
      // Scrolling moves the source without resizing it.
      EXPECT_EQ(s.Width(), 352);
    } else {
      EXPECT_EQ(s.top, c.start) << "code " << c.code;
      EXPECT_EQ(s.Height(), 288);
    }
  }
}

TEST(VideoViewModel, PanningMovesTheSourceAndStopsAtTheEdges) {
  VideoViewModel view = ViewWith(704, 576);
  ASSERT_TRUE(view.ApplyZoom(2.0f));
  view.BeginPan(100, 100);
  // The picture follows the pointer, so dragging right lowers the source's left edge, from 176 to
  // 172.
  view.PanTo(110, 100);  // 10 client pixels = 4 picture pixels
  EXPECT_EQ(view.Source().left, 172);
  // A move past the edge is dropped whole, not shortened to reach 0, yet the pointer position is
  // still remembered. Without that, the next call would measure from 110 and be dropped too.
  view.PanTo(1000, 100);  // would pass the left edge: stays
  EXPECT_EQ(view.Source().left, 172);
  view.PanTo(990, 90);  // from the new last point: 10 left, 10 up
  // Ten pixels left add 4 columns, 172 to 176, and ten up add 5 rows, 144 to 149.
  EXPECT_EQ(view.Source(), (ViewRect{176, 149, 528, 437}));
  view.EndPan();
  // Once the pan has ended, pointer moves no longer shift the source.
  view.PanTo(0, 0);
  EXPECT_EQ(view.Source().left, 176);
}

}  // namespace
}  // namespace enhancer
