#include <gtest/gtest.h>

#include "player/playback/channel_workers.h"
#include "player/playback/dvr_player.h"
#include "storage/dvr_paths.h"
#include "player/testing/engine_rig.h"

namespace player {

namespace {

struct DvrFixture : ::testing::Test, EngineRig {
  FakeFolder folder;
  std::unique_ptr<CDvrPlayer> player = std::make_unique<CDvrPlayer>(Dvr(folder));
  const std::string root = "D:\\backup";
  const storage::FileTime t0 = TimeAt(2026, 5, 6, 14, 0, 0);
  // t0 + ms
  storage::FileTime At(int64_t ms) const { return storage::AddMs(t0, ms); }

  void AddChannel(int ch) { folder.AddFile(BuildChannelHourPath(root, 2026, 5, 6, 14, ch), ch); }
  // A channel with a key frame every second and 25 frames a second for `seconds`.
  void AddVideo(int ch, int seconds, storage::FileTime start) {
    AddChannel(ch);
    for (int s = 0; s < seconds; ++s)
      for (int f = 0; f < 25; ++f)
        folder.Add(ch, f == 0 ? kFrameKeyVideo : kFrameVideo, storage::AddMs(start, s * 1000 + f * 40));
  }
  bool Open() { return player->Open(root, 2026, 5, 6, 14); }
};

TEST_F(DvrFixture, PathsOfTheHourFiles) {
  const std::string sep(1, storage::kPathSeparator);
  EXPECT_EQ(BuildChannelHourPath("D:" + sep + "backup", 2026, 5, 6, 14, 0),
            "D:" + sep + "backup" + sep + "2026_05_06" + sep + "Channel01" + sep + "20260506-14.dvr");
  EXPECT_EQ(BuildChannelHourPath("D:" + sep + "backup" + sep, 2026, 12, 31, 23, 15),
            "D:" + sep + "backup" + sep + "2026_12_31" + sep + "Channel16" + sep + "20261231-23.dvr");
  // A root that leaves no room for the rest of the path is refused, not cut.
  EXPECT_EQ(BuildChannelHourPath(std::string(240, 'a'), 2026, 5, 6, 14, 0), "");
  EXPECT_EQ(BuildChannelHourPath(std::string(512, 'a'), 2026, 5, 6, 14, 0), "");
  EXPECT_EQ(BuildChannelHourPath("D:", 2026, 13, 6, 14, 0), "");
}

TEST_F(DvrFixture, ChannelsThreeAndNineOpenInFourFromChannelThree) {
  AddVideo(3, 2, t0);
  AddVideo(9, 2, t0);
  ASSERT_TRUE(Open());
  EXPECT_EQ(player->Layout(), LayoutKind::Four);
  EXPECT_EQ(player->PageStart(), 3);
  EXPECT_EQ(player->Selected(), 3);
  EXPECT_TRUE(player->Present(3));
  EXPECT_TRUE(player->Present(9));
  EXPECT_EQ(player->Clock(), t0);
}

TEST_F(DvrFixture, LayoutByNumberOfChannels) {
  const struct {
    int channels;
    LayoutKind kind;
  } cases[] = {{1, LayoutKind::One},
               {2, LayoutKind::Four},
               {4, LayoutKind::Four},
               {5, LayoutKind::Sixteen},
               {16, LayoutKind::Sixteen}};
  for (auto c : cases) {
    folder = FakeFolder{};
    for (int ch = 0; ch < c.channels; ++ch) AddVideo(ch, 1, t0);
    ASSERT_TRUE(Open());
    EXPECT_EQ(player->Layout(), c.kind) << c.channels;
  }
  folder = FakeFolder{};
  EXPECT_FALSE(Open());
}

TEST_F(DvrFixture, RejectedFirstRecordsCloseTheFile) {
  AddChannel(0);
  folder.Add(0, kFrameVideo, t0);  // not a key frame
  AddChannel(1);
  folder.Add(1, kFrameKeyVideo, t0, 0, 4096, 4096);  // larger than the frame buffers
  AddVideo(2, 1, t0);
  ASSERT_TRUE(Open());
  EXPECT_FALSE(player->Present(0));
  EXPECT_FALSE(player->Present(1));
  EXPECT_FALSE(folder.open[0]);
  EXPECT_FALSE(folder.open[1]);
  EXPECT_TRUE(folder.open[2]);
  EXPECT_EQ(decoders.opened.count(2), 1u);
}

TEST_F(DvrFixture, RatePeriodTable) {
  AddVideo(0, 1, t0);
  ASSERT_TRUE(Open());
  const struct {
    int slower, faster;
    unsigned period;
  } cases[] = {{3, 0, 133}, {0, 0, 16}, {0, 1, 8}, {0, 4, 1}};
  for (auto c : cases) {
    while (player->Speed() > 1.0f) player->Slower();
    while (player->Speed() < 1.0f) player->Faster();
    for (int i = 0; i < c.slower; ++i) player->Slower();
    for (int i = 0; i < c.faster; ++i) player->Faster();
    player->Play();
    EXPECT_EQ(timer.period, c.period);
    EXPECT_EQ(timer.resolution, 5u);
  }
}

TEST_F(DvrFixture, ClockAdvancesSixteenMillisecondsPerTick) {
  AddVideo(0, 3, t0);
  ASSERT_TRUE(Open());
  player->GoToBegin();
  player->Play();
  timer.Fire(10);
  EXPECT_EQ(player->Clock(), At(160));
  player->Faster();
  timer.Fire(10);
  EXPECT_EQ(player->Clock(), At(320));  // 16 ms at every speed
}

TEST_F(DvrFixture, GapAboveFiveSecondsJumpsFiveSecondsPlaysThrough) {
  for (int gap : {5, 6}) {
    folder = FakeFolder{};
    AddChannel(0);
    folder.Add(0, kFrameKeyVideo, t0);
    folder.Add(0, kFrameKeyVideo, At(gap * 1000));
    folder.Add(0, kFrameKeyVideo, At((gap + 1) * 1000));
    ASSERT_TRUE(Open());
    player->GoToBegin();
    player->Play();
    timer.Fire(3);
    if (gap == 6) {
      EXPECT_GE(player->Clock(), At(6000)) << "jumps to the next record";
    } else {
      EXPECT_LT(player->Clock(), At(1000)) << "runs through the gap";
    }
  }
}

TEST_F(DvrFixture, TheTickThatJumpsAGapDecodesEachChannelOnce) {
  // Four channels, each with a key frame at t0 and the next ones after a
  // 7 s gap: the tick that reaches the gap re-synchronises every channel at
  // the next record; one decode per channel is all that tick may cost.
  for (int ch = 0; ch < 4; ++ch) {
    AddChannel(ch);
    folder.Add(ch, kFrameKeyVideo, t0);
    folder.Add(ch, kFrameKeyVideo, At(7000));
    folder.Add(ch, kFrameKeyVideo, At(8000));
  }
  ASSERT_TRUE(Open());
  player->GoToBegin();
  player->Play();
  int ticks = 0;
  do {
    decoders.log.clear();
    output.draws.clear();
    timer.Fire();
  } while (player->Clock() < At(7000) && ++ticks < 400);
  ASSERT_GE(player->Clock(), At(7000)) << "the gap was not jumped";
  // Record `index` of every channel, in channel order.
  const auto records = [](int index) {
    std::vector<std::pair<int, uint32_t>> r;
    for (int ch = 0; ch < 4; ++ch) r.push_back({ch, FakeFolder::Tag(ch, index)});
    return r;
  };
  EXPECT_EQ(decoders.log, records(1));
  std::vector<std::pair<int, uint32_t>> drawn;
  for (const auto& d : output.draws)
    if (d.withFrame) drawn.push_back({d.channel, d.tag});
  EXPECT_EQ(drawn, records(1)) << "each tile drawn once, with the frame decoded for it";
  // Play goes on from there: the next second's key frames come in turn.
  EXPECT_TRUE(player->IsPlaying());
  decoders.log.clear();
  timer.Fire(70);
  EXPECT_EQ(decoders.log, records(2));
}

TEST_F(DvrFixture, AudioOnlyForTheSelectedChannelAtNormalSpeed) {
  for (int ch : {0, 1}) {
    AddChannel(ch);
    folder.Add(ch, kFrameKeyVideo, t0);
    for (int s = 0; s < 6; ++s) folder.Add(ch, kFrameAudio, At(s * 100), kCodecTagMuLaw);
    folder.Add(ch, kFrameKeyVideo, At(2000));
  }
  ASSERT_TRUE(Open());
  player->GoToBegin();
  player->Play();
  timer.Fire(40);  // 640 ms
  // Channel 0 is selected: its six 8,000-byte mu-law records fill six buffers.
  EXPECT_EQ(PlayedBytes(), 48000u);
  EXPECT_EQ(device->format.formatTag, 7);
  for (auto& b : device->played) EXPECT_EQ(b[1], 0x00);  // the tag of channel 0 is 0xD000xxxx
  for (auto& b : device->played) EXPECT_EQ(b[2], 0x00);

  device->played.clear();
  player->GoToBegin();
  player->Faster();
  player->Play();
  timer.Fire(40);
  EXPECT_EQ(PlayedBytes(), 0u);
}

TEST_F(DvrFixture, ImaAdpcmAudioSwitchesToPcm) {
  AddChannel(0);
  folder.Add(0, kFrameKeyVideo, t0);
  folder.Add(0, kFrameAudio, At(10), storage::kCodecTagImaAdpcm);
  folder.Add(0, kFrameKeyVideo, At(1000));
  ASSERT_TRUE(Open());
  player->GoToBegin();
  player->Play();
  timer.Fire(3);
  EXPECT_EQ(device->format.formatTag, 1);
  EXPECT_EQ(PlayedBytes(), 16000u);
}

TEST_F(DvrFixture, SegmentRulesAndReverseWrap) {
  AddVideo(0, 20, t0);
  ASSERT_TRUE(Open());
  player->GoToBegin();
  player->SeekToAbsolute(At(2000), true);
  player->ToggleSegment();
  player->SeekToAbsolute(At(5000), true);
  player->ToggleSegment();
  EXPECT_EQ(panel.messages, std::vector<int>{20});
  EXPECT_FALSE(player->SegmentSet());
  player->SeekToAbsolute(At(8000), true);
  player->ToggleSegment();
  ASSERT_TRUE(player->SegmentSet());

  player->SeekToAbsolute(At(2000), true);
  player->PlayReverse();
  timer.Fire(3);  // below A: wraps to B and keeps reversing
  EXPECT_TRUE(player->IsPlaying());
  EXPECT_TRUE(player->IsReverse());
  EXPECT_GE(player->Clock(), At(7000));

  player->ToggleSegment();
  EXPECT_FALSE(player->SegmentSet());
  EXPECT_FALSE(player->HasA());
}

TEST_F(DvrFixture, ForwardSegmentWrapsToA) {
  AddVideo(0, 20, t0);
  ASSERT_TRUE(Open());
  player->SeekToAbsolute(At(2000), true);
  player->ToggleSegment();
  player->SeekToAbsolute(At(6000), true);
  player->ToggleSegment();
  ASSERT_TRUE(player->SegmentSet());
  player->Play();
  timer.Fire(200);
  EXPECT_TRUE(player->IsPlaying());
  EXPECT_LE(player->Clock(), At(6000 + 16 * 2));
  EXPECT_GE(player->Clock(), At(2000));
}

TEST_F(DvrFixture, EachStepForwardShowsTheNextDueFrameOnceAndPauses) {
  AddVideo(0, 2, t0);
  AddVideo(1, 2, At(20));  // 20 ms after channel 0's
  ASSERT_TRUE(Open());
  player->GoToBegin();
  // The records after the first ones, in time order, one per step, from
  // inside a group of pictures too (no jump to a key frame).
  const std::vector<std::pair<int, uint32_t>> due = {{0, FakeFolder::Tag(0, 1)}, {1, FakeFolder::Tag(1, 1)},
                                                     {0, FakeFolder::Tag(0, 2)}, {1, FakeFolder::Tag(1, 2)},
                                                     {0, FakeFolder::Tag(0, 3)}, {1, FakeFolder::Tag(1, 3)}};
  for (const auto& next : due) {
    decoders.log.clear();
    player->StepForward();
    for (int i = 0; i < 10 && player->IsPlaying(); ++i) timer.Fire();
    EXPECT_FALSE(player->IsPlaying());
    EXPECT_FALSE(player->IsStepping());
    EXPECT_EQ(decoders.log, (std::vector<std::pair<int, uint32_t>>{next}));
  }
}

TEST_F(DvrFixture, PlaysToTheEndAndPauses) {
  AddVideo(0, 1, t0);
  ASSERT_TRUE(Open());
  player->GoToBegin();
  player->Play();
  timer.Fire(200);
  EXPECT_FALSE(player->IsPlaying());
}

TEST_F(DvrFixture, OversizedRecordsAreNotDecoded) {
  AddChannel(0);
  folder.Add(0, kFrameKeyVideo, t0);
  folder.Add(0, kFrameVideo, At(10), 0, 2000, 2000);
  folder.Add(0, kFrameKeyVideo, At(1000));
  ASSERT_TRUE(Open());
  player->GoToBegin();
  player->Play();
  decoders.log.clear();
  timer.Fire(3);
  for (auto [ch, tag] : decoders.log) EXPECT_NE(tag, FakeFolder::Tag(0, 1));
}

TEST_F(DvrFixture, ShutdownWhileATimerThreadTicks) {
  ThreadTimer realTimer;
  AddVideo(0, 30, t0);
  DvrPlayerDeps d = Dvr(folder);
  d.services.timer = &realTimer;
  CDvrPlayer p(d);
  ASSERT_TRUE(p.Open(root, 2026, 5, 6, 14));
  p.Play();
  while (realTimer.ticks < 5) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  p.Shutdown();
  const int after = realTimer.ticks;
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  EXPECT_EQ(realTimer.ticks, after);
  EXPECT_FALSE(folder.open[0]);
}

}  // namespace

namespace {

TEST(DvrEngineWithoutTimer, TicksStillAdvanceTheClockBySixteenMilliseconds) {
  FakeFolder folder;
  folder.AddFile(BuildChannelHourPath("R", 2026, 1, 2, 3, 0), 0);
  for (int i = 0; i < 50; ++i)
    folder.Add(0, i % 25 ? kFrameVideo : kFrameKeyVideo, storage::FileTime::FromTicks(1000000000ULL + i * 400000ULL));
  FrameBuffers buffers;
  // Nothing but the source and the buffers: no timer, output or decoders.
  EngineServices services;
  services.buffers = &buffers;
  CDvrPlayer player(DvrPlayerDeps{&folder, services});
  ASSERT_TRUE(player.Open("R", 2026, 1, 2, 3));
  player.Play();
  const storage::FileTime before = player.Clock();
  player.OnTick();
  EXPECT_EQ(player.Clock(), storage::AddMs(before, 16));
}

// Decoding the channels of a tick on worker threads changes when a frame is
// decoded, never what is shown: the same tiles in the same order with the
// same pictures, each channel's frames decoded in order, through play, a
// jump over a recording gap, an A-B loop and steps.
TEST(DvrPlayerWorkers, DecodingSideBySideShowsWhatOneThreadShows) {
  const auto play = [](ChannelWorkers* workers) {
    FakeFolder folder;
    const storage::FileTime start = TimeAt(2026, 5, 6, 14, 0, 0);
    for (int ch = 0; ch < kChannelCount; ++ch) {
      if (ch == 5) continue;  // an empty tile
      folder.AddFile(BuildChannelHourPath("R", 2026, 5, 6, 14, ch), ch);
      // Channels a few milliseconds apart; a 7 s gap after 8 s.
      for (int i = 0; i < 500; ++i) {
        const int64_t ms = int64_t{i} * 40 + ch * 3 + (i >= 200 ? 7000 : 0);
        folder.Add(ch, i % 25 ? kFrameVideo : kFrameKeyVideo, storage::AddMs(start, ms));
      }
    }
    EngineRig rig;
    DvrPlayerDeps deps = rig.Dvr(folder);
    deps.services.workers = workers;
    CDvrPlayer player(deps);
    EXPECT_TRUE(player.Open("R", 2026, 5, 6, 14));
    player.SetLayout(LayoutKind::Sixteen);
    player.GoToBegin();
    player.Play();
    rig.timer.Fire(400);  // over the gap
    player.ToggleSegment();
    rig.timer.Fire(50);
    player.ToggleSegment();  // A-B of about a second, played round
    player.Play();
    rig.timer.Fire(80);
    player.StepForward();
    rig.timer.Fire(3);
    player.StepBackward();
    rig.timer.Fire(3);
    return rig.TakeShown();
  };
  const EngineRig::Shown alone = play(nullptr);
  ChannelWorkers workers(4);
  const EngineRig::Shown sideBySide = play(&workers);
  ASSERT_GT(alone.draws.size(), 2000u);
  EXPECT_EQ(sideBySide.draws, alone.draws);
  EXPECT_EQ(sideBySide.decodes, alone.decodes);
}

}  // namespace

}  // namespace player
