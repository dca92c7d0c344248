// Both playback engines driven from the user's side while their timer ticks
// on a thread of its own, as the multimedia timer does. Built with
// ThreadSanitizer: any state that the ticks and the commands share without
// a guard fails the test.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "player/playback/channel_workers.h"
#include "player/playback/dvr_player.h"
#include "player/playback/hdd_player.h"
#include "player/testing/engine_rig.h"

namespace player {

namespace {

// Lets the timer thread tick a while between two commands.
void Breathe() { std::this_thread::sleep_for(std::chrono::milliseconds(2)); }

TEST(EngineThreads, RecordFolderCommandsWhileTheTimerTicks) {
  FakeFolder folder;
  const storage::FileTime start = TimeAt(2026, 5, 6, 14, 0, 0);
  for (int ch = 0; ch < 4; ++ch) {
    folder.AddFile(BuildChannelHourPath("R", 2026, 5, 6, 14, ch), ch);
    // 40 s at 25 frames a second with a key frame a second, and a 7 s gap
    // after 20 s that the ticks jump over.
    for (int i = 0; i < 1000; ++i) {
      const storage::FileTime t = storage::AddMs(start, int64_t{i} * 40 + (i >= 500 ? 7000 : 0));
      folder.Add(ch, i % 25 ? kFrameVideo : kFrameKeyVideo, t);
    }
  }
  EngineRig rig;
  ThreadTimer timer;
  ChannelWorkers workers(3);
  DvrPlayerDeps deps = rig.Dvr(folder);
  deps.services.timer = &timer;
  deps.services.workers = &workers;
  CDvrPlayer player(deps);
  ASSERT_TRUE(player.Open("R", 2026, 5, 6, 14));
  player.GoToBegin();
  player.Play();
  for (int i = 0; i < 240; ++i) {
    switch (i % 12) {
      case 0:
        player.ToggleSegment();
        break;
      case 1:
        player.Faster();
        break;
      case 2:
        player.Slower();
        break;
      case 3:
        player.PlayReverse();
        break;
      case 4:
        player.Play();
        break;
      case 5:
        player.SeekToAbsolute(storage::AddMs(start, int64_t{i % 30} * 1000), true);
        player.Play();
        break;
      case 6:
        player.StepForward();
        break;
      case 7:
        player.Play();
        break;
      case 8:
        EXPECT_GE(player.Elapsed(), 0);
        EXPECT_GE(player.Clock(), player.FirstTime());
        break;
      case 9:
        (void)player.ShownTime();
        (void)player.SegmentA();
        (void)player.SegmentB();
        (void)player.Rate();
        break;
      case 10:
        player.DrawPanelText(true);
        player.UpdateSlider(true);
        break;
      default:
        player.Repaint();
        break;
    }
    Breathe();
  }
  player.Shutdown();
  EXPECT_GT(timer.ticks.load(), 0);
}

TEST(EngineThreads, RecorderDiskCommandsWhileTheTimerTicks) {
  FakeDisk disk;
  disk.kind = 1;
  disk.fps = 250.0f;  // 4 ms ticks
  disk.seconds = 1000;
  disk.vopsPerSecond = 40;
  disk.audio[0] = true;
  EngineRig rig(kVolHeaderBytes);
  ThreadTimer timer;
  ChannelWorkers workers(3);
  HddPlayerDeps deps = rig.Hdd(disk);
  deps.services.timer = &timer;
  deps.services.workers = &workers;
  CHddPlayer player(deps);
  ASSERT_EQ(player.OpenEvent(0), 1);
  player.SeekToSecond(0, true, true);
  player.Play();
  for (int i = 0; i < 240; ++i) {
    switch (i % 10) {
      case 0:
        player.ToggleSegment();
        break;
      case 1:
        player.Faster();
        break;
      case 2:
        player.Slower();
        break;
      case 3:
        player.PlayReverse();
        break;
      case 4:
        player.Play();
        break;
      case 5:
        player.SeekToSecond(i % 50, true, true);
        player.Play();
        break;
      case 6:
        (void)player.GetPlaybackTime();
        (void)player.GetSegmentStartTime();
        (void)player.SegmentA();
        (void)player.Fps();
        break;
      case 7:
        player.DrawPanelText(true);
        player.UpdateSlider(player.CurrentSecond(), true);
        break;
      case 8:
        player.StepForward();
        player.Play();
        break;
      default:
        player.Repaint();
        break;
    }
    Breathe();
  }
  player.Shutdown();
  EXPECT_GT(timer.ticks.load(), 0);
}

}  // namespace

}  // namespace player
