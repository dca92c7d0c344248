// TileView: which tiles the page draws, where, with which picture and
// colour, and how selecting a channel or a layout moves the page.
#include <gtest/gtest.h>

#include <vector>

#include "player/playback/tile_view.h"
#include "player/testing/engine_fakes.h"

namespace player {

namespace {

// Given to the view at construction and expected back in its draws until SetEmptyColour replaces
// it.
constexpr uint32_t kEmpty = 0x123456;

// The view gets the address of output, so output is declared first and outlives it. The fake
// records the draws and the tests collect them with Take().
struct TileViewFixture : ::testing::Test {
  FakeOutput output;
  TileView view{&output, kEmpty};
  // The vector is spelled out with parentheses because braces would mean a list of elements, not a
  // count and a fill value.
  std::vector<uint8_t> picture = std::vector<uint8_t>(kDecodedFrameBytes, 0xAB);
  // Channels in the order Repaint asked for them; it grows with each repaint.
  std::vector<int> asked;

  void Repaint() {
    view.Repaint([this](int ch) {
      asked.push_back(ch);
      // Even channels have a picture, odd ones none.
      return ch % 2 == 0 ? TilePicture{picture.data(), 352, 288} : TilePicture{};
    });
  }
};

TEST_F(TileViewFixture, RepaintDrawsEveryPositionOfAWrappingPage) {
  // The page starts at channel 12 and channel 13 is selected.
  view.Place(LayoutKind::Eight, 12, 13);
  // The rectangles depend on both the layout and the output's size, so they are computed after
  // Place and before drawing.
  view.ComputeTileRects();
  Repaint();
  EXPECT_EQ(asked, (std::vector<int>{12, 13, 14, 15, 0, 1, 2, 3}));
  const auto draws = output.Take();
  ASSERT_EQ(draws.size(), 8u);
  for (size_t t = 0; t < draws.size(); ++t) {
    SCOPED_TRACE(t);
    EXPECT_EQ(draws[t].channel, asked[t]);
    EXPECT_EQ(draws[t].rect, view.Tiles()[t]);
    EXPECT_EQ(draws[t].withFrame, asked[t] % 2 == 0);
    EXPECT_EQ(draws[t].selected, asked[t] == 13);
  }
  EXPECT_EQ(draws[0].rect, (TileRect{0, 0, 600, 450}));  // the big tile over 3 x 3 cells
}

TEST_F(TileViewFixture, OneDrawsOnlyTheSelectedChannelOverTheWholeWindow) {
  view.Place(LayoutKind::One, 4, 4);
  view.ComputeTileRects();
  Repaint();
  EXPECT_EQ(asked, std::vector<int>{4});
  // The call still returns 1 for a channel that is off the page; the single recorded draw below
  // shows that it added nothing.
  EXPECT_EQ(view.DrawTile(5, picture.data(), 352, 288), 1);  // not shown: nothing drawn
  const auto draws = output.Take();
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0].rect, (TileRect{0, 0, 800, 600}));
  EXPECT_TRUE(draws[0].selected);
}

TEST_F(TileViewFixture, APictureTheBuffersCannotHoldIsDrawnEmpty) {
  // 720 x 576 is still accepted; 2 pixels more in either direction, or a zero width, gives an
  // empty tile. The tile is drawn in these cases too, only without the frame.
  struct {
    int width, height;
    bool drawn;
  } const cases[] = {{720, 576, true}, {722, 576, false}, {720, 578, false}, {0, 288, false}};
  view.Place(LayoutKind::Four, 0, 0);
  view.ComputeTileRects();
  for (const auto& c : cases) {
    EXPECT_EQ(view.DrawTile(0, picture.data(), c.width, c.height), 1);
    // Take() also clears the record, so each pass sees just its own draw.
    const auto draws = output.Take();
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].withFrame, c.drawn) << c.width << " x " << c.height;
    EXPECT_EQ(draws[0].emptyColour, kEmpty);
  }
  view.SetEmptyColour(0x1E0000);
  view.DrawTile(0, nullptr, 0, 0);
  EXPECT_EQ(output.Take().at(0).emptyColour, 0x1E0000u);
}

// A window with a sunken edge: the screen's tiles (and clicks) are cut from
// the client area, a composed picture keeps the window's outer size.
TEST_F(TileViewFixture, ScreenTilesFollowTheClientAreaComposedTilesTheWindow) {
  output.width = 796;
  output.height = 596;
  output.outerWidth = 800;
  output.outerHeight = 600;
  view.Place(LayoutKind::Four, 0, 0);
  view.ComputeTileRects();
  EXPECT_EQ(view.WindowWidth(), 796);
  EXPECT_EQ(view.WindowHeight(), 596);
  EXPECT_EQ(view.ComposedWidth(), 800);
  EXPECT_EQ(view.ComposedHeight(), 600);
  // Tile 3 is the lower right one. Halving 796 x 596 puts its corner at (398, 298), halving 800 x
  // 600 puts it at (400, 300).
  const TileRect screen = view.Tiles()[3], composed = view.ComposedTiles()[3];
  EXPECT_EQ((std::vector<int>{screen.left, screen.top, screen.right, screen.bottom}),
            (std::vector<int>{398, 298, 796, 596}));
  EXPECT_EQ((std::vector<int>{composed.left, composed.top, composed.right, composed.bottom}),
            (std::vector<int>{400, 300, 800, 600}));
}

TEST_F(TileViewFixture, WithoutAnOutputNothingIsDrawn) {
  // A null output is allowed: the sizes stay 0 and DrawTile returns 0 instead of 1.
  TileView blind(nullptr, kEmpty);
  blind.ComputeTileRects();
  EXPECT_EQ(blind.WindowWidth(), 0);
  EXPECT_EQ(blind.DrawTile(0, nullptr, 0, 0), 0);
}

TEST_F(TileViewFixture, SelectingAndChangingLayoutMoveThePage) {
  // Selecting a channel that is already shown keeps the page, as with 9 in Sixteen. Otherwise the
  // page starts at the channel itself: 6 in Four gives 6, not 4. Changing the layout then applies
  // that layout's own rule, so 9 in Four gives 8, while Eight keeps 13 until a reset rounds it to
  // 8.
  struct {
    LayoutKind layout;
    int channel;
    int pageAfterSelect;
    LayoutKind next;
    int pageAfterLayout;
    int pageAfterReset, selectedAfterReset;
  } const cases[] = {
      {LayoutKind::Sixteen, 9, 0, LayoutKind::Four, 8, 8, 8},
      {LayoutKind::Four, 6, 6, LayoutKind::Nine, 0, 0, 0},
      {LayoutKind::Nine, 13, 13, LayoutKind::Eight, 13, 8, 8},
      {LayoutKind::Four, 7, 7, LayoutKind::Sixteen, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.channel);
    // Puts the page and the selection back to 0, so a case does not depend on the one before.
    view.Place(c.layout, 0, 0);
    ASSERT_TRUE(view.SelectChannel(c.channel));
    EXPECT_EQ(view.PageStart(), c.pageAfterSelect);
    EXPECT_EQ(view.Selected(), c.channel);
    view.SetLayout(c.next);
    EXPECT_EQ(view.Cells(), CellCount(c.next));
    EXPECT_EQ(view.PageStart(), c.pageAfterLayout);
    EXPECT_EQ(view.Selected(), c.channel);
    view.ResetLayout(c.next);
    EXPECT_EQ(view.PageStart(), c.pageAfterReset);
    // Unlike SetLayout, a reset also moves the selection, to the start of the page.
    EXPECT_EQ(view.Selected(), c.selectedAfterReset);
  }
  EXPECT_FALSE(view.SelectChannel(kChannelCount));
  EXPECT_FALSE(view.SelectChannel(-1));
}

}  // namespace

}  // namespace player
