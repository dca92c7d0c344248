/*
 * Feeds mouse clicks at pixel positions to a VideoWindowLogic and checks the effect on a
 * CDvrPlayer opened on a fake folder: the layout shown, the channel selected and the start of the
 * page. Where a test sets both, it selects the channel before the layout, because the page is
 * derived from the selection. The layout that a double click in the single view returns to has to
 * be given to the window beforehand.
 */
#include <gtest/gtest.h>

#include "player/playback/dvr_player.h"
#include "player/playback/video_window_logic.h"
#include "player/testing/engine_rig.h"

namespace player {

namespace {

struct VideoWindowFixture : ::testing::Test {
  EngineRig rig;
  FakeFolder folder;
  std::unique_ptr<CDvrPlayer> player;
  VideoWindowLogic window;

  VideoWindowFixture() {
    // Only channels 0 to 7 get a file, each with a single key frame, so tiles 8 to 15 of the
    // sixteen view have no channel to select.
    for (int ch = 0; ch < 8; ++ch) {
      folder.AddFile(BuildChannelHourPath("R", 2026, 1, 2, 3, ch), ch);
      folder.Add(ch, kFrameKeyVideo, storage::FileTime::FromTicks(1000000000ULL));
    }
    player = std::make_unique<CDvrPlayer>(rig.Dvr(folder));
    EXPECT_TRUE(player->Open("R", 2026, 1, 2, 3));
  }
  // Centre of tile t of the current page.
  std::pair<int, int> Centre(int t) const {
    // The tiles follow the layout, so a centre is valid only until the next layout change.
    const TileRect& r = player->Tiles()[t];
    return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  }
};

TEST_F(VideoWindowFixture, DoubleClickZoomsAndReturns) {
  player->SelectChannel(5);
  player->SetLayout(LayoutKind::Four);
  window.SetRememberedLayout(LayoutKind::Four);
  // Channel 5 lies on the page of channels 4 to 7, so tile 2 shows channel 4 + 2 = 6.
  ASSERT_EQ(player->PageStart(), 4);
  auto [x, y] = Centre(2);
  EXPECT_TRUE(window.LeftDoubleClick(player.get(), x, y));
  EXPECT_EQ(player->Layout(), LayoutKind::One);
  EXPECT_EQ(player->Selected(), 6);  // labelled CH7
  EXPECT_TRUE(window.LeftDoubleClick(player.get(), 10, 10));
  EXPECT_EQ(player->Layout(), LayoutKind::Four);
  // No button-down came before the double click, so channel 5 was still selected at the zoom and
  // is selected again afterwards.
  EXPECT_EQ(player->Selected(), 5);
  EXPECT_EQ(player->PageStart(), 4);
}

// What Windows sends for a double click: button down, button up, double
// click, button up. Only the handled ones are played.
bool DoubleClickSequence(VideoWindowLogic& window, IVideoEngine* engine, int x, int y) {
  window.LeftButtonDown(engine, x, y);
  return window.LeftDoubleClick(engine, x, y);
}

struct ZoomCase {
  LayoutKind layout;
  int selected;  // before the layout is chosen: sets the page
  int tile;      // double-clicked
  int pageStart;
  int channel;  // shown in that tile
};

TEST_F(VideoWindowFixture, ClickSequenceZoomsTheChannelOfTheTileClicked) {
  // In each row channel = pageStart + tile, for example 2 + 5 = 7 for Eight, whose page starts at
  // the selected channel 2 itself.
  const ZoomCase cases[] = {
      {LayoutKind::Four, 5, 2, 4, 6},
      {LayoutKind::Nine, 0, 7, 0, 7},
      {LayoutKind::Eight, 2, 5, 2, 7},
      {LayoutKind::Thirteen, 1, 4, 1, 5},
  };
  for (const ZoomCase& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.layout));
    player->SelectChannel(c.selected);
    player->SetLayout(c.layout);
    window.SetRememberedLayout(c.layout);
    ASSERT_EQ(player->PageStart(), c.pageStart);
    auto [x, y] = Centre(c.tile);
    // The first click selects the tile's channel and leaves the page alone.
    EXPECT_TRUE(window.LeftButtonDown(player.get(), x, y));
    EXPECT_EQ(player->Selected(), c.channel);
    EXPECT_EQ(player->PageStart(), c.pageStart);
    EXPECT_TRUE(window.LeftDoubleClick(player.get(), x, y));
    EXPECT_EQ(player->Layout(), LayoutKind::One);
    EXPECT_EQ(player->Selected(), c.channel);
    // Back from the zoom: the layout chosen last, with the zoomed channel selected.
    EXPECT_TRUE(DoubleClickSequence(window, player.get(), 400, 300));
    EXPECT_EQ(player->Layout(), c.layout);
    EXPECT_EQ(player->Selected(), c.channel);
    // The page is worked out from the zoomed channel, so it need not equal c.pageStart.
    EXPECT_EQ(player->PageStart(), PageStartForLayout(c.layout, c.channel));
  }
}

TEST_F(VideoWindowFixture, DoubleClickInOneBeforeAnyLayoutButtonDoesNothing) {
  player->SelectChannel(3);
  player->SetLayout(LayoutKind::One);
  // SetRememberedLayout was not called, so there is no layout to go back to.
  window.LeftDoubleClick(player.get(), 100, 100);
  EXPECT_EQ(player->Layout(), LayoutKind::One);
  EXPECT_EQ(player->Selected(), 3);
}

TEST_F(VideoWindowFixture, ClickSelectsPresentChannelsOnlyAndNotOnBorders) {
  ASSERT_EQ(player->Layout(), LayoutKind::Sixteen);
  auto [x, y] = Centre(6);
  EXPECT_TRUE(window.LeftButtonDown(player.get(), x, y));
  EXPECT_EQ(player->Selected(), 6);
  EXPECT_EQ(window.ZoomChannel(), 0);
  auto [ex, ey] = Centre(12);  // channel 12 has no file
  EXPECT_FALSE(window.LeftButtonDown(player.get(), ex, ey));
  const TileRect& r = player->Tiles()[1];
  // Channel 1 has a file, so the refusal comes from x lying exactly on the tile's left edge.
  EXPECT_FALSE(window.LeftButtonDown(player.get(), r.left, (r.top + r.bottom) / 2));
  EXPECT_EQ(player->Selected(), 6);
}

TEST_F(VideoWindowFixture, ExportingEngineIgnoresClicks) {
  player->SetExporting(true);
  auto [x, y] = Centre(3);
  EXPECT_FALSE(window.LeftButtonDown(player.get(), x, y));
  EXPECT_FALSE(window.LeftDoubleClick(player.get(), x, y));
  EXPECT_FALSE(window.LeftButtonDown(nullptr, x, y));
}

}  // namespace

}  // namespace player
