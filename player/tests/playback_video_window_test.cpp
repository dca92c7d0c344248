/*
 * Sends clicks through VideoWindowLogic to a CDvrPlayer on a fake folder with channels 0 to 7, and
 * checks the selection and layout that result. The player holds the page, selection and tile
 * rectangles, while the window logic remembers the layout to return to. The engine is passed with
 * each click and may be null.
 */
#include <gtest/gtest.h>

#include "player/playback/dvr_player.h"
#include "player/testing/engine_rig.h"
#include "player/playback/video_window_logic.h"

namespace player {

namespace {

struct VideoWindowFixture : ::testing::Test {
  // The rig and folder are declared before the player that uses them, so they are destroyed after
  // it.
  EngineRig rig;
  FakeFolder folder;
  std::unique_ptr<CDvrPlayer> player;
  VideoWindowLogic window;

  VideoWindowFixture() {
    for (int ch = 0; ch < 8; ++ch) {
      folder.AddFile(BuildChannelHourPath("R", 2026, 1, 2, 3, ch), ch);
      folder.Add(ch, kFrameKeyVideo, storage::FileTime::FromTicks(1000000000ULL));
    }
    player = std::make_unique<CDvrPlayer>(rig.Dvr(folder));
    // A fatal ASSERT cannot be used in a constructor.
    EXPECT_TRUE(player->Open("R", 2026, 1, 2, 3));
  }
  // Centre of tile t of the current page.
  std::pair<int, int> Centre(int t) const {
    const TileRect& r = player->Tiles()[t];
    return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  }
};

TEST_F(VideoWindowFixture, DoubleClickZoomsAndReturns) {
  player->SelectChannel(5);
  player->SetLayout(LayoutKind::Four);
  window.SetRememberedLayout(LayoutKind::Four);
  ASSERT_EQ(player->PageStart(), 4);
  // Tile 2 of the page starting at 4 is channel 6. The second double click restores the earlier
  // selection, 5, as well as the layout.
  auto [x, y] = Centre(2);
  EXPECT_TRUE(window.LeftDoubleClick(player.get(), x, y));
  EXPECT_EQ(player->Layout(), LayoutKind::One);
  EXPECT_EQ(player->Selected(), 6);  // labelled CH7
  EXPECT_TRUE(window.LeftDoubleClick(player.get(), 10, 10));
  EXPECT_EQ(player->Layout(), LayoutKind::Four);
  EXPECT_EQ(player->Selected(), 5);
  EXPECT_EQ(player->PageStart(), 4);
}

TEST_F(VideoWindowFixture, DoubleClickInOneBeforeAnyLayoutButtonDoesNothing) {
  player->SelectChannel(3);
  player->SetLayout(LayoutKind::One);
  // No layout was remembered, so there is nothing to return to.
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
  // The tile's left edge column is part of its border.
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
