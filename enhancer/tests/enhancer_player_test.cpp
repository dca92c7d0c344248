// The player's command sequences on generated record files: which frames it
// shows, in which order, for First, Previous, Next, Last, Play, Speed Play,
// the slider and the segment marks, with every FourCC the bridge decodes;
// every frame shown carries the same picture as in a sequential play; lost
// video; a file that is not a record file; Exit while a frame is unanswered.
#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <chrono>
#include <condition_variable>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/testing/scratch_dir.h"
#include "enhancer/codec_bridge.h"
#include "enhancer/decode_dll_channels.h"
#include "enhancer/enhancer_player.h"
#include "enhancer/testing/fake_codecs.h"
#include "enhancer/testing/linked_jpeg_library.h"
#include "enhancer/testing/stream_files.h"

namespace enhancer {
namespace {

using testing::Bytes;

// Files of this test program, in a scratch folder removed at exit.
std::string Scratch(const std::string& name) {
  static const base::testing::ScratchDir dir("enhancer-player");
  return dir.Path(name);
}

uint64_t Fnv(const uint8_t* p, size_t n) {
  uint64_t h = 1469598103934665603ull;
  for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
  return h;
}

Bytes MakeJpeg(int width, int height, int shade) {
  std::vector<uint8_t> rgb(size_t(width) * height * 3);
  for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = uint8_t(i / 7 + shade * 13);
  tjhandle tj = tjInitCompress();
  unsigned char* out = nullptr;
  unsigned long size = 0;
  tjCompress2(tj, rgb.data(), width, 0, height, TJPF_RGB, &out, &size, TJSAMP_420, 80, 0);
  Bytes jpeg(out, out + size);
  tjFree(out);
  tjDestroy(tj);
  return jpeg;
}

struct Shown {
  uint32_t sequence;
  storage::FileTime time;
  uint32_t code = 0, flags = 0;
  int width = 0, height = 0;
  uint64_t hash = 0;
  uint32_t firstWord = 0;
};

// The frame turn is free at once after each frame (an instant plug-in), or
// never comes back (answer = false).
class RecordingSink : public FrameSink, public PlayerHost {
 public:
  bool answer = true;

  bool WaitFrameTurn(const std::function<bool()>& abandon) override {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!free_) {
      if (abandon()) return false;
      cv_.wait_for(lock, std::chrono::milliseconds(2));
    }
    free_ = false;
    return true;
  }
  void CancelFrameTurn() override { Free(); }
  void PostFrame(uint32_t code, uint32_t flags, uint8_t* pixels, const imgproc::PluginFrameFormat& f) override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      Shown& s = pending_;
      s.code = code;
      s.flags = flags;
      s.width = f.width;
      s.height = f.height;
      s.hash = Fnv(pixels, f.dataSize);
      s.firstWord = base::LoadLe32(pixels);
      shown_.push_back(s);
    }
    if (answer) Free();
  }
  void OnTimeLabel(const storage::FrameInfo& frame, const std::string& text, bool, int) override {
    std::lock_guard<std::mutex> lock(mutex_);
    pending_ = Shown{frame.sequence, frame.time};
    lastLabel_ = text;
  }
  void OnPlayButtonReleased(bool speedPlay) override { ++(speedPlay ? speedReleases : playReleases); }

  std::vector<Shown> Take() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<Shown> out;
    out.swap(shown_);
    return out;
  }
  std::string LastLabel() {
    std::lock_guard<std::mutex> lock(mutex_);
    return lastLabel_;
  }
  std::atomic<int> playReleases{0}, speedReleases{0};

 private:
  void Free() {
    std::lock_guard<std::mutex> lock(mutex_);
    free_ = true;
    cv_.notify_all();
  }
  std::mutex mutex_;
  std::condition_variable cv_;
  bool free_ = true;
  Shown pending_{};
  std::vector<Shown> shown_;
  std::string lastLabel_;
};

struct PlayerRig {
  testing::FakeDispatcher dispatcher;
  testing::LinkedJpegLibrary jpeg;
  CDecodeDllChannels channels{testing::MakeFakeDecodeDllLoader()};
  CodecBridge bridge{&dispatcher, &jpeg, &channels};
  RecordingSink sink;
  EnhancerPlayer player;
  explicit PlayerRig(PlayerTiming timing = {0, 20, 2000}) : player(&bridge, &sink, &sink, timing) {
    bridge.InitCodecs();
    player.Start();
  }
  ~PlayerRig() {
    player.RequestQuit();
    player.Join();
    bridge.ExitCodecs();
  }
  // Waits until the player is back in the pause state after a command.
  void WaitPaused() {
    const auto start = std::chrono::steady_clock::now();
    while (player.State() != PLAY_PAUSE && std::chrono::steady_clock::now() - start < std::chrono::seconds(20))
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(player.State(), PLAY_PAUSE);
  }
};

struct StreamKind {
  const char* name;
  uint32_t fourcc;
  int width, height;
  int shownWidth, shownHeight;
  int32_t key = 0;      // the stream is encrypted with key words (key, key)
  bool unlock = false;  // and the password is given after each open
};

testing::StreamLayout LayoutFor(const StreamKind& kind) {
  testing::StreamLayout layout;
  layout.fourcc = kind.fourcc;
  layout.width = kind.width;
  layout.height = kind.height;
  layout.groups = 4;
  layout.groupLength = 6;
  layout.frameMs = 250;
  if (kind.fourcc == kFourCcIjpg) {
    layout.payload = [](int index, bool) { return MakeJpeg(352, 288, index); };
  } else {
    const int32_t k = kind.key;
    layout.payload = [k](int index, bool key) {
      return testing::MakeFakeFrame(key ? 'K' : 'P', uint32_t(index), k, k);
    };
  }
  return layout;
}

// Video frame number -> record sequence number.
std::vector<uint32_t> VideoSequences(const fixtures::BuiltDvrFile& built) {
  std::vector<uint32_t> out;
  for (const auto& r : built.records)
    if (r.info.frameType != storage::kFrameTypeAudio) out.push_back(r.info.sequence);
  return out;
}

enum Action { kCommand, kSegment, kSlider };
struct Step {
  Action action;
  int arg;
  std::vector<int> shown;  // video frame numbers, in order
};

struct SequenceCase {
  const char* name;
  std::vector<Step> steps;
};

std::vector<int> Range(int from, int to) {
  std::vector<int> v;
  for (int i = from; i <= to; ++i) v.push_back(i);
  return v;
}

// 4 groups of 6 frames, 250 ms apart: key frames 0, 6, 12, 18 at 0, 1.5, 3 and 4.5 s.
const SequenceCase kSequences[] = {
    {"steps",
     {{kCommand, kCmdNext, {1}},
      {kCommand, kCmdNext, {2}},
      {kCommand, kCmdPrevious, {1}},
      {kCommand, kCmdPrevious, {0}},
      {kCommand, kCmdPrevious, {}},
      {kCommand, kCmdNext, {1}}}},
    {"previous over a group start",
     {{kCommand, kCmdLast, {23}},
      {kCommand, kCmdFirst, {0}},
      {kCommand, kCmdNext, {1}},
      {kCommand, kCmdNext, {2}},
      {kCommand, kCmdNext, {3}},
      {kCommand, kCmdNext, {4}},
      {kCommand, kCmdNext, {5}},
      {kCommand, kCmdNext, {6}},
      {kCommand, kCmdPrevious, {5}},
      {kCommand, kCmdPrevious, {4}}}},
    {"ends",
     {{kCommand, kCmdLast, {23}},
      {kCommand, kCmdNext, {}},
      {kCommand, kCmdLast, {}},
      {kCommand, kCmdPrevious, {22}},
      {kCommand, kCmdFirst, {0}}}},
    {"play to the end and again", {{kCommand, kCmdPlay, Range(1, 23)}, {kCommand, kCmdPlay, Range(0, 23)}}},
    {"key frames only", {{kCommand, kCmdSpeedPlay, {6, 12, 18}}, {kCommand, kCmdNext, {19}}}},
    {"slider", {{kSlider, 3100, {18}}, {kSlider, 1400, {6}}, {kCommand, kCmdPrevious, {5}}}},
    {"segment",
     {{kCommand, kCmdNext, {1}},
      {kSlider, 1700, {12}},
      {kCommand, kCmdPrevious, {11}},
      {kCommand, kCmdPrevious, {10}},
      {kCommand, kCmdPrevious, {9}},
      {kCommand, kCmdPrevious, {8}},
      {kCommand, kCmdPrevious, {7}},
      {kSegment, 0, {}},  // begin: the group's key frame 6, nothing shown
      {kCommand, kCmdLast, {23}},
      {kCommand, kCmdPrevious, {22}},
      {kCommand, kCmdPrevious, {21}},
      {kCommand, kCmdPrevious, {20}},
      {kSegment, 0, {}},  // end: frame 20 at 5 s
      {kCommand, kCmdFirst, {6}},
      // Stops on the audio record at 5 s, before frame 20.
      {kCommand, kCmdPlay, Range(7, 19)},
      {kCommand, kCmdNext, {}},
      {kCommand, kCmdLast, {}},
      {kCommand, kCmdPrevious, {18}},
      {kSegment, 0, {}},  // cleared
      {kCommand, kCmdLast, {23}}}},
};

void RunSequences(const StreamKind& kind) {
  const std::string path = Scratch(std::string("seq_") + kind.name + ".dvr");
  const auto built = testing::WriteStreamFile(path, LayoutFor(kind));
  const std::vector<uint32_t> video = VideoSequences(built);
  ASSERT_EQ(video.size(), 24u);

  // The pictures of a sequential play are the reference for every frame shown.
  std::map<uint32_t, uint64_t> reference;
  {
    PlayerRig rig;
    const OpenResult opened = rig.player.OpenFile(path);
    ASSERT_TRUE(opened.isDvr && opened.opened && opened.shown);
    if (kind.unlock) rig.bridge.SetKeyWords(kind.key, kind.key);
    rig.player.Command(kCmdFirst);  // the first frame again, with the key words
    rig.WaitPaused();
    rig.player.Command(kCmdPlay);
    rig.WaitPaused();
    for (const Shown& s : rig.sink.Take()) reference[s.sequence] = s.hash;
    ASSERT_EQ(reference.size(), 24u);
    EXPECT_EQ(rig.bridge.LockState(), kind.key == 0 ? LOCK_NONE : kind.unlock ? LOCK_UNLOCKED : LOCK_LOCKED);
  }

  for (const SequenceCase& c : kSequences) {
    SCOPED_TRACE(c.name);
    PlayerRig rig;
    ASSERT_TRUE(rig.player.OpenFile(path).shown);
    if (kind.unlock) rig.bridge.SetKeyWords(kind.key, kind.key);
    std::vector<Shown> first = rig.sink.Take();
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].sequence, video[0]);  // the file begins with audio: its first video frame
    EXPECT_EQ(first[0].code, imgproc::kPnlReqFrameOpen);
    EXPECT_EQ(first[0].flags, 5u);
    EXPECT_EQ(first[0].width, kind.shownWidth);
    EXPECT_EQ(first[0].height, kind.shownHeight);
    int stepNumber = 0;
    for (const Step& step : c.steps) {
      SCOPED_TRACE(stepNumber++);
      if (step.action == kCommand) {
        rig.player.Command(step.arg);
      } else if (step.action == kSlider) {
        rig.player.OnHScroll(kSbEndScroll, step.arg);  // a click on the track
      } else {
        rig.player.OnSegment(400);
      }
      rig.WaitPaused();
      std::vector<int> got;
      for (const Shown& s : rig.sink.Take()) {
        int index = -1;
        for (size_t i = 0; i < video.size(); ++i)
          if (video[i] == s.sequence) index = int(i);
        got.push_back(index);
        EXPECT_EQ(s.hash, reference[s.sequence]) << "picture of frame " << index;
        EXPECT_EQ(s.code, imgproc::kPnlReqFrame);
        EXPECT_EQ(s.flags, 1u);
      }
      EXPECT_EQ(got, step.shown);
    }
  }
}

TEST(EnhancerPlayerTest, CommandSequencesShowFramesInOrderForEveryFourCc) {
  const StreamKind kinds[] = {
      {"xvid", kFourCcXvid, 352, 288, 352, 288},
      {"int_d1", kFourCcInt, 720, 288, 704, 288},
      {"int_cif", kFourCcInt, 352, 240, 352, 240},
      {"ijpg", kFourCcIjpg, 352, 288, 352, 288},
      {"keyed_locked", kFourCcXvid, 352, 288, 352, 288, 77, false},
      {"keyed_unlocked", kFourCcXvid, 352, 288, 352, 288, 77, true},
  };
  for (const StreamKind& kind : kinds) {
    SCOPED_TRACE(kind.name);
    RunSequences(kind);
  }
}

TEST(EnhancerPlayerTest, SegmentMarksSwapAndRefuseShortSpans) {
  const StreamKind kind{"xvid", kFourCcXvid, 352, 288, 352, 288};
  const std::string path = Scratch("segment.dvr");
  testing::WriteStreamFile(path, LayoutFor(kind));
  PlayerRig rig;
  ASSERT_TRUE(rig.player.OpenFile(path).shown);
  const int duration = rig.player.DurationMs();
  EXPECT_EQ(duration, 5750);
  // Within 3 s of the begin mark: refused, the begin mark stays.
  rig.player.Command(kCmdNext);
  rig.WaitPaused();
  EXPECT_EQ(rig.player.OnSegment(575).kind, SegmentPress::kBeginSet);  // frame 1: its key frame at 0 s
  EXPECT_EQ(rig.player.SegmentBegin(), rig.player.FileFirstTime());
  rig.player.OnHScroll(kSbEndScroll, 3000);  // key frame 12 at 3 s
  rig.WaitPaused();
  SegmentPress press = rig.player.OnSegment(575);
  EXPECT_EQ(press.kind, SegmentPress::kTooShort);
  EXPECT_EQ(rig.player.SegmentEnd().Ticks(), 0u);
  // Later than 3 s: set; the offsets along a 575-pixel bar.
  rig.player.OnHScroll(kSbEndScroll, 4500);
  rig.WaitPaused();
  press = rig.player.OnSegment(575);
  EXPECT_EQ(press.kind, SegmentPress::kEndSet);
  EXPECT_EQ(press.beginOffset, 0);
  EXPECT_EQ(press.endOffset, 575 * 4500 / 5750);
  EXPECT_EQ(rig.player.OnSegment(575).kind, SegmentPress::kCleared);
  // A second press earlier than the first swaps the marks.
  rig.player.Command(kCmdLast);
  rig.WaitPaused();
  EXPECT_EQ(rig.player.OnSegment(575).kind, SegmentPress::kBeginSet);  // key frame 18 at 4.5 s
  rig.player.OnHScroll(kSbEndScroll, 0);                               // the slider is not held by the range
  rig.WaitPaused();
  press = rig.player.OnSegment(575);
  EXPECT_EQ(press.kind, SegmentPress::kEndSet);
  EXPECT_TRUE(press.swapped);
  EXPECT_EQ(press.beginOffset, 0);
  EXPECT_EQ(press.endOffset, 575 * 4500 / 5750);
  EXPECT_LT(rig.player.SegmentBegin(), rig.player.SegmentEnd());
  rig.sink.Take();
  rig.player.Command(kCmdPlay);
  rig.WaitPaused();
  EXPECT_EQ(rig.sink.Take().size(), 18u);  // frames 1..18
}

TEST(EnhancerPlayerTest, SliderDragWhilePlayingResumesPlaying) {
  const StreamKind kind{"xvid", kFourCcXvid, 352, 288, 352, 288};
  const std::string path = Scratch("slider.dvr");
  const auto built = testing::WriteStreamFile(path, LayoutFor(kind));
  const auto video = VideoSequences(built);
  PlayerRig rig(PlayerTiming{30, 20, 2000});
  ASSERT_TRUE(rig.player.OpenFile(path).shown);
  rig.sink.Take();
  EXPECT_TRUE(rig.player.Command(kCmdPlay));
  EXPECT_FALSE(rig.player.Command(kCmdPlay));  // already latched
  rig.player.OnHScroll(kSbThumbTrack, 3000);
  rig.player.OnHScroll(kSbEndScroll, 3000);
  rig.WaitPaused();
  const auto shown = rig.sink.Take();
  ASSERT_GE(shown.size(), 12u);
  // The tail: key frame 12 where the slider was let go, then 13..23.
  for (int i = 0; i < 12; ++i) EXPECT_EQ(shown[shown.size() - 12 + i].sequence, video[12 + i]);
  EXPECT_EQ(rig.sink.playReleases, 1);
  EXPECT_FALSE(rig.player.PlayLatched());
  // Dragged while paused: stays paused.
  rig.player.OnHScroll(kSbThumbTrack, 1500);
  rig.player.OnHScroll(kSbEndScroll, 1500);
  rig.WaitPaused();
  EXPECT_EQ(rig.sink.Take().size(), 1u);
  EXPECT_EQ(rig.sink.LastLabel(), EnhancerPlayer::FormatTime(storage::AddMs(built.records[0].info.time, 1500)));
}

TEST(EnhancerPlayerTest, LostVideoShowsTheDarkPictureForItsSpan) {
  const StreamKind kind{"xvid", kFourCcXvid, 352, 288, 352, 288};
  testing::StreamLayout layout = LayoutFor(kind);
  layout.lossBefore = {{2, 4}};
  const std::string path = Scratch("loss.dvr");
  testing::WriteStreamFile(path, layout);
  PlayerRig rig;
  ASSERT_TRUE(rig.player.OpenFile(path).shown);
  rig.sink.Take();
  rig.player.Command(kCmdPlay);
  rig.WaitPaused();
  const auto shown = rig.sink.Take();
  ASSERT_EQ(shown.size(), 27u);  // 23 frames after the first and 4 lost-video records
  std::vector<size_t> dark;
  for (size_t i = 0; i < shown.size(); ++i)
    if (shown[i].firstWord == kVideoLossWord) dark.push_back(i);
  ASSERT_EQ(dark, (std::vector<size_t>{11, 12, 13, 14}));
  // One second of lost video, between frame 11 and the key frame of group 2.
  EXPECT_EQ(storage::DiffMs(shown[15].time, shown[11].time), 1000);
  EXPECT_EQ(storage::DiffMs(shown[14].time, shown[10].time), 1000);
}

TEST(EnhancerPlayerTest, AFrameThatDoesNotDecodeIsSkippedAndPlayingGoesOn) {
  const StreamKind kind{"xvid", kFourCcXvid, 352, 288, 352, 288};
  testing::StreamLayout layout = LayoutFor(kind);
  layout.payload = [](int index, bool key) {
    return testing::MakeFakeFrame(index == 3 || index == 15 ? 'X' : key ? 'K' : 'P', uint32_t(index));
  };
  const std::string path = Scratch("broken.dvr");
  const auto built = testing::WriteStreamFile(path, layout);
  const auto video = VideoSequences(built);
  PlayerRig rig;
  ASSERT_TRUE(rig.player.OpenFile(path).shown);
  rig.sink.Take();
  rig.player.Command(kCmdPlay);
  rig.WaitPaused();
  std::vector<uint32_t> shown;
  for (const Shown& s : rig.sink.Take()) shown.push_back(s.sequence);
  std::vector<uint32_t> expected;
  for (int i = 1; i < 24; ++i)
    if (i != 3 && i != 15) expected.push_back(video[size_t(i)]);
  EXPECT_EQ(shown, expected);
}

TEST(EnhancerPlayerTest, AFileThatIsNotARecordFileLeavesThePlayerIdle) {
  const std::string path = Scratch("clip.avi");
  { std::ofstream(path) << "RIFF"; }
  PlayerRig rig(PlayerTiming{50, 100, 2000});
  const OpenResult opened = rig.player.OpenFile(path);
  EXPECT_FALSE(opened.isDvr);
  EXPECT_FALSE(opened.opened);
  EXPECT_FALSE(rig.player.IsFileOpen());
  rig.player.Command(kCmdPlay);
  rig.WaitPaused();
  // Idle states wait: the player thread uses next to no processor time.
  const std::clock_t before = std::clock();
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  EXPECT_LT(double(std::clock() - before) / CLOCKS_PER_SEC, 0.2);
  EXPECT_TRUE(rig.sink.Take().empty());
}

TEST(EnhancerPlayerTest, OpeningFilesWhilePlayingSwapsThemSafely) {
  const StreamKind kind{"xvid", kFourCcXvid, 352, 288, 352, 288};
  testing::StreamLayout a = LayoutFor(kind), b = LayoutFor(kind);
  b.groups = 2;
  b.start = storage::AddMs(a.start, 3600000);  // an hour later
  const std::string pathA = Scratch("swap_a.dvr"), pathB = Scratch("swap_b.dvr");
  testing::WriteStreamFile(pathA, a);
  testing::WriteStreamFile(pathB, b);
  PlayerRig rig(PlayerTiming{1, 5, 2000});
  for (int i = 0; i < 20; ++i) {
    const bool second = i % 2 == 1;
    rig.player.Command(kCmdPlay);
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
    rig.sink.Take();
    const OpenResult opened = rig.player.OpenFile(second ? pathB : pathA);
    ASSERT_TRUE(opened.shown);
    const auto shown = rig.sink.Take();
    ASSERT_FALSE(shown.empty());
    // A frame of the old file may have gone out before the open paused the
    // player; the open's frame is the new file's first and the last one shown.
    EXPECT_EQ(shown.back().code, imgproc::kPnlReqFrameOpen);
    EXPECT_EQ(shown.back().time, second ? b.start : a.start);
    for (size_t k = 0; k + 1 < shown.size(); ++k) EXPECT_NE(shown[k].code, imgproc::kPnlReqFrameOpen);
    EXPECT_EQ(rig.player.DurationMs(), second ? 2750 : 5750);
  }
}

TEST(EnhancerPlayerTest, QuitEndsThePlayerWhileAFrameIsUnanswered) {
  const StreamKind kind{"xvid", kFourCcXvid, 352, 288, 352, 288};
  const std::string path = Scratch("unanswered.dvr");
  testing::WriteStreamFile(path, LayoutFor(kind));
  PlayerRig rig;
  rig.sink.answer = false;  // no plug-in answers
  ASSERT_TRUE(rig.player.OpenFile(path).shown);
  rig.player.Command(kCmdPlay);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(rig.player.State(), PLAY_PLAY);  // waiting for the answer
  EXPECT_TRUE(rig.player.IsAlive());
  const auto start = std::chrono::steady_clock::now();
  rig.player.RequestQuit();
  rig.player.Join();
  EXPECT_FALSE(rig.player.IsAlive());
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  // Opening another file gives up on the lost turn after its bound instead of hanging.
  EXPECT_FALSE(rig.player.OpenFile(path).shown);
}

}  // namespace
}  // namespace enhancer
