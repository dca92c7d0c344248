/*
 * Checks the arithmetic that links channels, pages and tiles, without a window. A layout cuts the
 * window into rectangles, a page start decides which channel the first tile shows, and the tiles
 * after it take the following channels, going on from 15 to 0. Hit testing goes the other way,
 * from a point to a tile and from there to a channel. The tests also fix how the page start
 * follows the selection and how paging passes over groups without channels.
 */
#include <gtest/gtest.h>

#include "player/playback/tile_layout.h"

namespace player {

namespace {

struct LayoutCase {
  LayoutKind kind;
  int cells;
  // Listed in tile order as left, top, right, bottom; it may be shorter than the array
  // ComputeTileRects returns.
  std::vector<TileRect> expected;  // for an 800 x 600 window
};

class ComputeTileRectsTest : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(ComputeTileRectsTest, CutsTheWindowIntoTheLayoutsTiles) {
  const LayoutCase& c = GetParam();
  EXPECT_EQ(CellCount(c.kind), c.cells);
  const TileRects rects = ComputeTileRects(c.kind, 800, 600);
  // Runs over the whole array, so tiles the layout does not use must be zero rectangles: for Four,
  // tiles 4 to 15.
  for (int t = 0; t < kChannelCount; ++t) {
    const TileRect want = t < static_cast<int>(c.expected.size()) ? c.expected[t] : TileRect{};
    EXPECT_EQ(rects[t], want) << "tile " << t;
  }
}

// Sizes are whole pixels. In Nine, 800 / 3 gives 266, so the columns end at 798 and the last 2
// pixels belong to no tile. Sixteen, Eight and Thirteen share a grid of 200 x 150 cells; the big
// tile of Eight is 600 x 450 and that of Thirteen 400 x 300.
INSTANTIATE_TEST_SUITE_P(
    AllSix, ComputeTileRectsTest,
    ::testing::Values(LayoutCase{LayoutKind::One, 1, {{0, 0, 800, 600}}},
                      LayoutCase{LayoutKind::Four,
                                 4,
                                 {{0, 0, 400, 300}, {400, 0, 800, 300}, {0, 300, 400, 600}, {400, 300, 800, 600}}},
                      LayoutCase{LayoutKind::Nine,
                                 9,
                                 {{0, 0, 266, 200},
                                  {266, 0, 532, 200},
                                  {532, 0, 798, 200},
                                  {0, 200, 266, 400},
                                  {266, 200, 532, 400},
                                  {532, 200, 798, 400},
                                  {0, 400, 266, 600},
                                  {266, 400, 532, 600},
                                  {532, 400, 798, 600}}},
                      LayoutCase{LayoutKind::Sixteen,
                                 16,
                                 {{0, 0, 200, 150},
                                  {200, 0, 400, 150},
                                  {400, 0, 600, 150},
                                  {600, 0, 800, 150},
                                  {0, 150, 200, 300},
                                  {200, 150, 400, 300},
                                  {400, 150, 600, 300},
                                  {600, 150, 800, 300},
                                  {0, 300, 200, 450},
                                  {200, 300, 400, 450},
                                  {400, 300, 600, 450},
                                  {600, 300, 800, 450},
                                  {0, 450, 200, 600},
                                  {200, 450, 400, 600},
                                  {400, 450, 600, 600},
                                  {600, 450, 800, 600}}},
                      // Big tile over 3 x 3 cells, then down the right column and along the bottom row.
                      LayoutCase{LayoutKind::Eight,
                                 8,
                                 {{0, 0, 600, 450},
                                  {600, 0, 800, 150},
                                  {600, 150, 800, 300},
                                  {600, 300, 800, 450},
                                  {0, 450, 200, 600},
                                  {200, 450, 400, 600},
                                  {400, 450, 600, 600},
                                  {600, 450, 800, 600}}},
                      // Big tile over 2 x 2 cells, then the two right columns of rows 0 and 1, then rows 2 and 3.
                      LayoutCase{LayoutKind::Thirteen,
                                 13,
                                 {{0, 0, 400, 300},
                                  {400, 0, 600, 150},
                                  {600, 0, 800, 150},
                                  {400, 150, 600, 300},
                                  {600, 150, 800, 300},
                                  {0, 300, 200, 450},
                                  {200, 300, 400, 450},
                                  {400, 300, 600, 450},
                                  {600, 300, 800, 450},
                                  {0, 450, 200, 600},
                                  {200, 450, 400, 600},
                                  {400, 450, 600, 600},
                                  {600, 450, 800, 600}}}));

TEST(ComputeTileRects, EmptyWindowGivesNoTiles) {
  // The values 0 to 5 stand for the six layouts. A zero width alone is enough to empty the tiles,
  // although the height is 600.
  for (int k = 0; k < 6; ++k) {
    const TileRects rects = ComputeTileRects(LayoutFromInt(k), 0, 600);
    for (const TileRect& r : rects) EXPECT_EQ(r, TileRect{});
  }
}

struct PageCase {
  LayoutKind kind;
  int selected;
  int pageStart;   // SetLayout
  int resetStart;  // ResetLayout
};

TEST(PageRules, PageStartForEveryKind) {
  // The even grids round the selection down to a whole page: Four turns 15 into 12, Nine turns 10
  // into 9. Eight and Thirteen start at the selected channel itself when the layout is set, and
  // round down only on reset: 12 becomes 8 and 5 becomes 0.
  const PageCase cases[] = {
      {LayoutKind::One, 6, 6, 6},     {LayoutKind::Four, 6, 4, 4},     {LayoutKind::Four, 15, 12, 12},
      {LayoutKind::Nine, 10, 9, 9},   {LayoutKind::Nine, 8, 0, 0},     {LayoutKind::Sixteen, 9, 0, 0},
      {LayoutKind::Eight, 12, 12, 8}, {LayoutKind::Thirteen, 5, 5, 0},
  };
  for (const PageCase& c : cases) {
    EXPECT_EQ(PageStartForLayout(c.kind, c.selected), c.pageStart) << static_cast<int>(c.kind) << "/" << c.selected;
    const PageAndSelection reset = ResetLayoutPage(c.kind, c.selected);
    EXPECT_EQ(reset.pageStart, c.resetStart);
    // A reset also moves the selection to the first channel of the page.
    EXPECT_EQ(reset.selected, c.resetStart);
  }
}

TEST(PageRules, EightWrapsPastChannel15) {
  const int start = PageStartForLayout(LayoutKind::Eight, 12);
  const int expected[] = {12, 13, 14, 15, 0, 1, 2, 3};
  for (int t = 0; t < 8; ++t) {
    // Tile 4 shows channel (12 + 4) mod 16 = 0. The next check takes the same pairs backwards, so
    // the two functions must stay inverses.
    EXPECT_EQ(ChannelOfTile(t, start), expected[t]);
    EXPECT_EQ(TileOfChannel(expected[t], start, 8), t);
  }
}

TEST(PageRules, ChannelOffThePageHasNoTile) {
  // The Eight page that starts at 12 shows 12-15 and 0-3: channel 5 is not on it.
  EXPECT_EQ(TileOfChannel(5, 12, 8), -1);
  // The page shows channels 4 to 7, so 3 and 8 are its nearest neighbours outside and 7 is its
  // last tile.
  EXPECT_EQ(TileOfChannel(3, 4, 4), -1);
  EXPECT_EQ(TileOfChannel(8, 4, 4), -1);
  EXPECT_EQ(TileOfChannel(7, 4, 4), 3);
  // A number outside the channel range is refused; it must not wrap round to channel 0 or 15.
  EXPECT_EQ(TileOfChannel(kChannelCount, 0, 16), -1);
  EXPECT_EQ(TileOfChannel(-1, 0, 16), -1);
}

TEST(NextPage, SkipsEmptyGroupsAndWraps) {
  ChannelFlags present{};
  // Only channels 0 to 7 are present, which fills the first two groups of Four.
  for (int ch = 0; ch < 8; ++ch) present[ch] = true;
  EXPECT_EQ(NextPageSelection(LayoutKind::Four, 1, present), 4);
  EXPECT_EQ(NextPageSelection(LayoutKind::Four, 4, present), 0);  // 8..11 and 12..15 are empty
  // Sixteen has a single page, so the next page is the same one and the selection goes to its
  // start.
  EXPECT_EQ(NextPageSelection(LayoutKind::Sixteen, 3, present), 0);
  // Eight and Thirteen page by one channel.
  EXPECT_EQ(NextPageSelection(LayoutKind::Eight, 2, present), 3);
  // Channels 8 to 15 are empty, so the step from 7 passes over them to 0.
  EXPECT_EQ(NextPageSelection(LayoutKind::Thirteen, 7, present), 0);
}

// The search has to end even when it finds nothing, and then returns the selection it was given.
TEST(NextPage, NoChannelAtAllKeepsTheSelection) {
  ChannelFlags none{};
  for (int k = 0; k < 6; ++k) EXPECT_EQ(NextPageSelection(LayoutFromInt(k), 5, none), 5);
}

TEST(HitTest, BordersSelectNothingAndEmptyChannelsAreSkipped) {
  const TileRects rects = ComputeTileRects(LayoutKind::Four, 800, 600);
  ChannelFlags present{};
  present.fill(true);
  present[5] = false;
  // The point lies in the upper right tile, x 400 to 800.
  EXPECT_EQ(HitTestTile(rects, 4, 4, present, 500, 100), -1);  // tile 1 is channel 5, empty
  EXPECT_EQ(HitTestTile(rects, 4, 4, present, 100, 400), 2);
  // Hit testing answers with a tile, not a channel; on the page starting at 4, tile 2 is channel
  // 6.
  EXPECT_EQ(ChannelOfTile(2, 4), 6);
  // x 400 is the right edge of tile 2 and the left edge of tile 3, and counts as inside neither.
  EXPECT_EQ(HitTestTile(rects, 4, 4, present, 400, 400), -1);  // on the vertical border
  EXPECT_EQ(HitTestTile(rects, 4, 4, present, 100, 300), -1);  // on the horizontal border
}

}  // namespace

}  // namespace player
