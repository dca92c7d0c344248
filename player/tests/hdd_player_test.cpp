/*
 * Drives CHddPlayer over a fake recorder disk and checks what it decodes, draws, plays as sound
 * and reports to the panel. A test sets up the disk first and then calls Open(), which builds the
 * player, opens event 0 and seeks to second 0. From there timer.Fire(n) runs n ticks by hand, and
 * the results are read from the rig's logs, which are emptied beforehand where only the next tick
 * matters. The shutdown test uses a timer with a thread of its own, and the last test compares
 * decoding with and without worker threads.
 */
#include <gtest/gtest.h>

#include "player/playback/channel_workers.h"
#include "player/playback/hdd_player.h"
#include "player/testing/engine_rig.h"

namespace player {

namespace {

// The player works on `disk` itself, not on a copy, so tests can look at the readers' positions
// afterwards. `player` is declared after `disk` and therefore destroyed before it.
struct HddFixture : ::testing::Test, EngineRig {
  FakeDisk disk;
  std::unique_ptr<CHddPlayer> player;

  HddFixture() : EngineRig(kVolHeaderBytes) {}
  void Make() { player = std::make_unique<CHddPlayer>(Hdd(disk)); }
  // Can be called again within a test: each call builds a new player, with the speed and segment
  // back at their defaults, from the disk settings of that moment. The seek already shows the key
  // frames of second 0, so the first tick continues after them.
  void Open() {
    Make();
    ASSERT_EQ(player->OpenEvent(0), 1);
    player->SeekToSecond(0, true, true);
  }
};

// A refused selection leaves the player closed, and Play() on a closed player does nothing.
TEST_F(HddFixture, OpenEventPropagatesASelectionFailure) {
  disk.selectOk = false;
  Make();
  EXPECT_EQ(player->OpenEvent(0), 0);
  EXPECT_FALSE(player->IsOpened());
  player->Play();
  EXPECT_FALSE(player->IsPlaying());
}

// A channel with sound only counts as present. The selection is the lowest present channel, here 2
// with sound before 6 with video, and the 16-view is used although just two channels exist.
TEST_F(HddFixture, OpenSelectsTheFirstAudioChannelWhenLowerThanTheFirstVideo) {
  disk.video.fill(false);
  disk.video[6] = true;
  disk.audio[2] = true;
  Open();
  EXPECT_EQ(player->Selected(), 2);
  EXPECT_EQ(player->Layout(), LayoutKind::Sixteen);
  EXPECT_TRUE(player->Present(2));
  EXPECT_TRUE(player->Present(6));
  EXPECT_FALSE(player->Present(3));
}

// One row of the table: disk settings, speed steps from normal speed, and the rate and timer
// period expected. The period is 1000 / rate with the fraction cut off, so 3.75 gives 266.
struct RateCase {
  int kind;
  float fps;
  int width, height;
  int slowerSteps, fasterSteps;
  float rate;
  unsigned period;
};

// Kind 1 takes its rate from the disk, while the kind 3 rows get theirs from the picture size.
// Slower() halves that rate: 30 after three steps is 3.75. Above normal speed the rate is the
// speed itself, whatever the disk's frame rate: one Faster() gives 2 ticks a second and a period
// of 500 ms.
TEST_F(HddFixture, RateAndPeriodTable) {
  const RateCase cases[] = {
      {1, 25.0f, 352, 288, 0, 0, 25.0f, 40},  {1, 25.0f, 352, 288, 1, 0, 12.5f, 80},
      {1, 30.0f, 352, 240, 3, 0, 3.75f, 266}, {1, 25.0f, 352, 288, 0, 1, 2.0f, 500},
      {1, 25.0f, 352, 288, 0, 4, 16.0f, 62},  {3, 0.0f, 720, 240, 0, 0, 15.0f, 66},
      {3, 0.0f, 352, 240, 0, 0, 30.0f, 33},   {3, 0.0f, 720, 288, 0, 0, 12.0f, 83},
      {1, 0.0f, 352, 288, 0, 0, 25.0f, 40},  // a rate of 0 on the disk: default, never 1000 / 0
  };
  for (const RateCase& c : cases) {
    disk.kind = c.kind;
    disk.fps = c.fps;
    disk.width = c.width;
    disk.height = c.height;
    Open();
    for (int i = 0; i < c.slowerSteps; ++i) player->Slower();
    for (int i = 0; i < c.fasterSteps; ++i) player->Faster();
    player->Play();
    EXPECT_FLOAT_EQ(player->Rate(), c.rate) << c.kind << " " << c.fps;
    EXPECT_EQ(timer.period, c.period) << c.kind << " " << c.fps;
    EXPECT_EQ(timer.resolution, 10u);
  }
}

TEST_F(HddFixture, SpeedStaysWithinEighthAndSixteen) {
  Open();
  // Four doublings lead from 1 to 16, and seven halvings from 16 to 0.125, so ten steps run into
  // the limit both ways.
  for (int i = 0; i < 10; ++i) player->Faster();
  EXPECT_FLOAT_EQ(player->Speed(), 16.0f);
  for (int i = 0; i < 10; ++i) player->Slower();
  EXPECT_FLOAT_EQ(player->Speed(), 0.125f);
  player->PlayReverse();
  EXPECT_FLOAT_EQ(player->Rate(), 0.125f);  // reverse ticks once per second of speed
}

// Three ticks play three seconds of 16,000 bytes each. After that the byte count must stand still,
// first with the sound switched off at normal speed, then with it on again at half speed.
TEST_F(HddFixture, AudioOnlyForTheSelectedChannelAtNormalSpeed) {
  disk.audio[5] = true;
  disk.vopsPerSecond = 4;
  Open();
  player->SelectChannel(5);
  player->Play();
  // The seek took second 0's key frames; each tick reads the next second,
  // one VOP per channel, with one second of audio.
  timer.Fire(3);
  EXPECT_EQ(PlayedBytes(), 48000u);
  for (auto& b : device->played) EXPECT_EQ(b[0], 0x45);  // channel 5's audio
  auto before = PlayedBytes();
  soundOff = true;
  timer.Fire(2);
  EXPECT_EQ(PlayedBytes(), before);
  soundOff = false;
  player->Slower();
  timer.Fire(4);
  EXPECT_EQ(PlayedBytes(), before);
}

TEST_F(HddFixture, HalfRateAudioPlaysTwoSecondsPerIndexSecond) {
  disk.audio[0] = true;
  disk.halfRate = true;
  disk.vopsPerSecond = 4;
  Open();
  player->Play();
  // Two ticks read two index seconds, each with two seconds of sound: 4 x 16,000 = 64,000 bytes.
  timer.Fire(2);
  EXPECT_EQ(PlayedBytes(), 64000u);
  EXPECT_EQ(audio.sets, 4);
}

// The readers return channels out of order, so a frame must go where the reader says and not where
// its turn would put it. The fake's tag holds the channel within the stream in bits 8 to 15 and
// the stream in the top byte: stream 1 with channel 2 is channel 4 + 2 = 6.
TEST_F(HddFixture, FramesAreRoutedToTheChannelTheReaderReports) {
  disk.rotation = {2, 0, 3, 1};
  disk.vopsPerSecond = 4;
  Open();
  output.Take();
  decoders.log.clear();
  player->Play();
  timer.Fire();
  ASSERT_EQ(decoders.log.size(), 16u);
  // Takes the group of four from `ch` itself, so it checks only the place within the stream; the
  // loop over the drawn tiles checks the stream as well.
  for (auto [ch, tag] : decoders.log) EXPECT_EQ(static_cast<int>((tag >> 8) & 0xFF) + 4 * (ch / 4), ch);
  for (const DrawnTile& d : output.Take()) {
    ASSERT_TRUE(d.withFrame);
    EXPECT_EQ(static_cast<int>((d.tag >> 8) & 0xFF) + 4 * static_cast<int>(d.tag >> 24), d.channel);
  }
}

// One stream carries channels 0 to 3 only. The absent streams must not be taken for the end of the
// event.
TEST_F(HddFixture, DisksWithOneStreamKeepPlayingPastChannel3) {
  disk.kind = 1;
  disk.streams = 1;
  disk.vopsPerSecond = 4;
  Open();
  player->Play();
  timer.Fire(3);
  EXPECT_TRUE(player->IsPlaying());
  EXPECT_EQ(player->CurrentSecond(), 3);
}

TEST_F(HddFixture, ForwardPlayPausesAtTheEndOfTheEvent) {
  disk.seconds = 2;
  disk.vopsPerSecond = 4;
  Open();
  player->Play();
  timer.Fire();  // second 1
  EXPECT_TRUE(player->IsPlaying());
  // Second 1 was the last of two, so this tick finds nothing more to read and pauses.
  timer.Fire();
  EXPECT_FALSE(player->IsPlaying());
}

TEST_F(HddFixture, ReverseFromSecondZeroPausesAtOnce) {
  Open();
  player->PlayReverse();
  timer.Fire();
  EXPECT_FALSE(player->IsPlaying());
}

TEST_F(HddFixture, ReverseStepsBackOneSecondPerTick) {
  Open();
  player->SeekToSecond(6, true, true);
  player->PlayReverse();
  timer.Fire();
  EXPECT_EQ(player->CurrentSecond(), 5);
  timer.Fire();
  EXPECT_EQ(player->CurrentSecond(), 4);
}

// Above normal speed each tick moves on a whole second. Three ticks reach second 3, the last of
// four, still playing; only the tick that would go beyond it pauses.
TEST_F(HddFixture, FastPlayPastTheLastSecondPauses) {
  disk.seconds = 4;
  Open();
  player->Faster();
  player->Play();
  timer.Fire(3);
  EXPECT_EQ(player->CurrentSecond(), 3);
  EXPECT_TRUE(player->IsPlaying());
  timer.Fire();
  EXPECT_FALSE(player->IsPlaying());
}

// Successive toggles set A, set B and clear both. A refused B leaves A in place, which is why the
// next toggle at second 6 completes the segment 2 to 6; four seconds is long enough, three is not.
// Each marker takes the knob's offset at the moment of the toggle, so the offset is set before it.
TEST_F(HddFixture, SegmentRules) {
  Open();
  panel.knobOffset = 40;
  player->SeekToSecond(2, true, true);
  player->ToggleSegment();
  EXPECT_EQ(player->SegmentA(), 2);
  EXPECT_EQ(panel.markerA, 40);
  player->SeekToSecond(5, true, true);  // 3 s: too short
  player->ToggleSegment();
  EXPECT_EQ(panel.messages, std::vector<int>{20});
  EXPECT_FALSE(player->SegmentSet());
  player->SeekToSecond(6, true, true);
  panel.knobOffset = 120;
  player->ToggleSegment();
  EXPECT_TRUE(player->SegmentSet());
  EXPECT_EQ(player->SegmentB(), 6);
  EXPECT_EQ(panel.markerB, 120);
  player->ToggleSegment();
  EXPECT_FALSE(player->SegmentSet());
  EXPECT_EQ(player->SegmentA(), -1);
  EXPECT_EQ(panel.markerA, -1);
}

// When the second point lies before the first, the markers change places together with the
// seconds, so each marker still belongs to its own end.
TEST_F(HddFixture, SegmentEndBeforeStartSwaps) {
  Open();
  player->SeekToSecond(8, true, true);
  panel.knobOffset = 300;
  player->ToggleSegment();
  player->SeekToSecond(1, true, true);
  panel.knobOffset = 50;
  player->ToggleSegment();
  EXPECT_EQ(player->SegmentA(), 1);
  EXPECT_EQ(player->SegmentB(), 8);
  EXPECT_EQ(panel.markerA, 50);
  EXPECT_EQ(panel.markerB, 300);
}

// The minimum length is measured in recording seconds. At half rate an index second holds two of
// them, so two index seconds are enough here.
TEST_F(HddFixture, HalfRateSegmentCountsRecordingSeconds) {
  disk.halfRate = true;
  Open();
  player->SeekToSecond(2, true, true);
  player->ToggleSegment();
  player->SeekToSecond(3, true, true);  // two recording seconds: refused
  player->ToggleSegment();
  EXPECT_FALSE(player->SegmentSet());
  player->SeekToSecond(4, true, true);  // four recording seconds
  player->ToggleSegment();
  EXPECT_TRUE(player->SegmentSet());
}

TEST_F(HddFixture, SegmentLoopsForwardAndBackward) {
  disk.vopsPerSecond = 4;
  Open();
  player->SeekToSecond(2, true, true);
  player->ToggleSegment();
  player->SeekToSecond(7, true, true);
  player->ToggleSegment();
  ASSERT_TRUE(player->SegmentSet());
  player->SeekToSecond(6, true, true);
  player->Play();
  timer.Fire();  // reaches second 7 = B: back to A
  EXPECT_EQ(player->CurrentSecond(), 2);
  EXPECT_TRUE(player->IsPlaying());
  player->PlayReverse();
  // One second back from A = 2 is 1, outside the segment, so reverse play goes on from B.
  timer.Fire();  // below A: to B
  EXPECT_EQ(player->CurrentSecond(), 7);
}

// Entry 0 of the gap table is one more than the number of continuations, entries from 1 hold the
// gap lengths and entries from 901 the index seconds where they fall. At half rate second 4 is 8 s
// after the start, 10:20:38; second 5 is 10 s plus the 100 s gap, 110 s in all, 10:22:20.
TEST_F(HddFixture, PlaybackTimeOfHalfRateAndGaps) {
  disk.halfRate = true;
  disk.gaps.assign(1801, 0);
  disk.gaps[0] = 2;    // one continuation
  disk.gaps[1] = 100;  // 100 s gap before it
  disk.gaps[901] = 5;  // after 5 index seconds
  Open();
  const storage::SystemTime t = player->GetPlaybackTime();
  EXPECT_EQ(FormatPanelTime(t), "2026/03/04 10:20:30");  // second 0 shows the start
  player->SeekToSecond(4, true, true);
  EXPECT_EQ(FormatPanelTime(player->GetPlaybackTime()), "2026/03/04 10:20:38");
  player->SeekToSecond(5, true, true);
  EXPECT_EQ(FormatPanelTime(player->GetPlaybackTime()), "2026/03/04 10:22:20");  // 10 s + 100 s gap
}

// Exports are named after the segment's start: the time shown there, past
// the event's recording gaps too.
TEST_F(HddFixture, SegmentStartTimeIsTheTimeShownAtA) {
  disk.gaps.assign(1801, 0);
  disk.gaps[0] = 2;    // one continuation
  disk.gaps[1] = 100;  // 100 s gap before it
  disk.gaps[901] = 5;  // after 5 index seconds
  const struct {
    int a;
    const char* time;
  } cases[] = {{2, "2026/03/04 10:20:32"}, {5, "2026/03/04 10:22:15"}, {7, "2026/03/04 10:22:17"}};
  for (const auto& c : cases) {
    Open();
    player->SeekToSecond(c.a, true, true);
    EXPECT_EQ(FormatPanelTime(player->GetPlaybackTime()), c.time);
    player->ToggleSegment();
    // Moves the position away from A, so that the time checked next can only come from the segment
    // start and not from the current second.
    player->GoToBegin();
    EXPECT_EQ(FormatPanelTime(player->GetSegmentStartTime()), c.time) << "A at " << c.a;
  }
}

// The seek takes 4 of the 40 VOPs each stream has in second 0 and every tick takes 4 more, so nine
// ticks use the second up and the tenth falls in second 1. Its resync puts the readers back to
// index 0 without decoding, and the eleventh tick then shows the key frames.
TEST_F(HddFixture, ResyncLeavesItsKeyFramesToTheNextTick) {
  disk.kind = 1;
  disk.vopsPerSecond = 40;
  disk.fps = 1.0f;  // resync every 10 ticks
  Open();
  player->Play();
  timer.Fire(9);
  output.Take();
  decoders.log.clear();
  timer.Fire();  // the tenth tick resyncs: its own frames only
  EXPECT_EQ(output.Take().size(), 16u);
  EXPECT_EQ(decoders.log.size(), 16u);
  EXPECT_EQ(ticks.load(), 0);
  const int second = disk.readers[0].second;
  EXPECT_EQ(second, 1);
  EXPECT_EQ(disk.readers[0].index, 0) << "back at the start of the second";
  decoders.log.clear();
  timer.Fire();  // the key frames of that second, drawn in place of the usual frames
  EXPECT_EQ(output.Take().size(), 16u);
  ASSERT_EQ(decoders.log.size(), 16u);
  // The low byte of a tag is the frame's index within its second and bits 16 to 23 are the second.
  // Indexes 0 to 3 are the key frames, one for each channel of the stream.
  for (auto [ch, tag] : decoders.log) {
    EXPECT_LT(tag & 0xFF, 4u) << "channel " << ch << " decoded a frame that is not a key frame";
    EXPECT_EQ(static_cast<int>((tag >> 16) & 0xFF), second);
  }
  decoders.log.clear();
  timer.Fire();  // and on after them
  ASSERT_EQ(decoders.log.size(), 16u);
  for (auto [ch, tag] : decoders.log) EXPECT_GE(tag & 0xFF, 4u) << "channel " << ch;
}

TEST_F(HddFixture, OnlyChannelsOnThePageAreDrawn) {
  disk.vopsPerSecond = 4;
  Open();
  // The page starts at the selected channel and wraps after 15, so channel 12 is in tile 0 and
  // channel 0 in tile 4.
  player->SelectChannel(12);
  player->SetLayout(LayoutKind::Eight);  // 12..15, 0..3
  output.Take();
  player->Play();
  timer.Fire();
  for (const DrawnTile& d : output.Take()) {
    EXPECT_TRUE(d.channel >= 12 || d.channel <= 3) << d.channel;
    const TileRect want = player->Tiles()[TileOfChannel(d.channel, 12, 8)];
    EXPECT_EQ(d.rect, want);
  }
}

// Pictures too large for the frame buffers never reach a decoder; their tiles are still drawn, but
// empty.
TEST_F(HddFixture, OversizedPicturesAreDrawnEmpty) {
  disk.width = 1920;
  disk.height = 1080;
  Open();
  for (const DrawnTile& d : output.Take()) EXPECT_FALSE(d.withFrame);
  EXPECT_TRUE(decoders.log.empty());
}

// The step is complete when StepForward() returns, with no tick fired. Emptying the output first
// drops what the seek drew, so the 16 tiles belong to the step alone.
TEST_F(HddFixture, StepForwardDrawsOnePassAndPauses) {
  disk.vopsPerSecond = 4;
  Open();
  player->Play();
  output.Take();
  EXPECT_TRUE(player->StepForward());
  EXPECT_FALSE(player->IsPlaying());
  EXPECT_EQ(output.Take().size(), 16u);
}

TEST_F(HddFixture, StepBackwardGoesOneSecondBack) {
  Open();
  player->SeekToSecond(3, true, true);
  player->StepBackward();
  EXPECT_EQ(player->CurrentSecond(), 2);
  player->GoToEnd();
  EXPECT_EQ(player->CurrentSecond(), disk.seconds - 1);
  player->GoToBegin();
  EXPECT_EQ(player->CurrentSecond(), 0);
}

TEST_F(HddFixture, ShutdownWhileATimerThreadTicks) {
  ThreadTimer realTimer;
  // Long enough that the event cannot end, and pause the player, before Shutdown() is called.
  disk.seconds = 1000;
  HddPlayerDeps d = Hdd(disk);
  d.services.timer = &realTimer;
  CHddPlayer p(d);
  ASSERT_EQ(p.OpenEvent(0), 1);
  p.Play();
  while (realTimer.ticks < 5) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  p.Shutdown();
  const int after = realTimer.ticks;
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(realTimer.ticks, after);
  EXPECT_FALSE(p.IsOpened());
}

// Decoding a tick's channels on worker threads changes when a frame is
// decoded, never what is shown: the same tiles are drawn in the same order
// with the same pictures, and every channel decodes its frames in reading
// order, across ticks, a resynchronisation, an A-B loop, seeks and steps.
TEST(HddPlayerWorkers, DecodingSideBySideShowsWhatOneThreadShows) {
  // Runs the whole script on a disk, rig and player of its own, so the two runs start from the
  // same state and differ only in `workers`.
  const auto play = [](ChannelWorkers* workers) {
    FakeDisk disk;
    disk.seconds = 200;
    disk.rotation = {0, 0, 1, 3};  // channel 0 twice per tick, channel 2 never
    disk.video[6] = false;         // drawn empty
    EngineRig rig(kVolHeaderBytes);
    HddPlayerDeps deps = rig.Hdd(disk);
    deps.services.workers = workers;
    CHddPlayer player(deps);
    EXPECT_EQ(player.OpenEvent(0), 1);
    player.SeekToSecond(0, true, true);
    player.Play();
    rig.timer.Fire(260);  // past the resynchronisation after 250 ticks
    player.SeekToSecond(150, true, true);
    player.ToggleSegment();
    player.Play();
    rig.timer.Fire(8);
    player.ToggleSegment();  // A-B of four seconds, played round once
    player.Play();
    rig.timer.Fire(12);
    player.StepForward();
    player.StepBackward();
    return rig.TakeShown();
  };
  // Without workers the frames are decoded on the ticking thread itself; this run is the
  // reference.
  const EngineRig::Shown alone = play(nullptr);
  ChannelWorkers workers(4);
  const EngineRig::Shown sideBySide = play(&workers);
  // Keeps two nearly empty logs from passing as equal. The script fires 260 + 8 + 12 = 280 ticks,
  // and 280 x 16 tiles would be 4480.
  ASSERT_GT(alone.draws.size(), 4000u);
  EXPECT_EQ(sideBySide.draws, alone.draws);
  EXPECT_EQ(sideBySide.decodes, alone.decodes);
}

}  // namespace

}  // namespace player
