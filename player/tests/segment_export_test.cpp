// The segment exporters natively: the 30-frames-per-second schedule, the
// export clock, the progress arithmetic, tile placement, and both exporters
// end to end on fake sources with a recording output, including stop, write
// and read failures.
#include <gtest/gtest.h>

#include <numeric>

#include "player/playback/dvr_output.h"
#include "player/playback/export_schedule.h"
#include "player/playback/hdd_output.h"
#include "player/testing/engine_fakes.h"

namespace player {
namespace {

TEST(ExportScheduleTest, RepeatsGiveThirtyFramesPerSecondOfRecording) {
  const struct {
    const char* what;
    ExportRepeatMode mode;
    bool halfRate;
    std::vector<int> pattern;  // output frames for k = 1, 2, ...
  } cases[] = {
      {"15 fps: each twice", ExportRepeatMode::k15Fps, false, {2, 2, 2, 2}},
      {"12 fps: 1, 4, 1, 4", ExportRepeatMode::k12Fps, false, {1, 4, 1, 4, 1, 4}},
      {"25 fps: every 5th twice", ExportRepeatMode::k25Fps, false, {1, 1, 1, 1, 2, 1, 1, 1, 1, 2}},
      {"half-rate 25: 1, 4", ExportRepeatMode::k25Fps, true, {1, 4, 1, 4}},
      {"30 fps: once", ExportRepeatMode::k30Fps, false, {1, 1, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The frame number k counts from 1, so pattern entry i belongs to k = i + 1. Counting from 0
    // would swap the 1 and the 4 of the 12 fps pattern.
    for (size_t i = 0; i < c.pattern.size(); ++i)
      EXPECT_EQ(OutputFramesForSourceFrame(c.mode, c.halfRate, int(i + 1)), c.pattern[i]) << "k=" << i + 1;
  }
  // Per second of recording: 15 x 2, 12 x 5 / 2, 25 x 6 / 5.
  auto perSecond = [](ExportRepeatMode mode, int fps) {
    int n = 0;
    // At 12 fps the six odd k give 1 each and the six even k give 4 each: 6 + 24 = 30. At 25 fps
    // twenty frames count once and five count twice: 20 + 10 = 30.
    for (int k = 1; k <= fps; ++k) n += OutputFramesForSourceFrame(mode, false, k);
    return n;
  };
  EXPECT_EQ(perSecond(ExportRepeatMode::k15Fps, 15), 30);
  EXPECT_EQ(perSecond(ExportRepeatMode::k12Fps, 12), 30);
  EXPECT_EQ(perSecond(ExportRepeatMode::k25Fps, 25), 30);
}

// A known size wins over the rate: 720 x 240 gives k15Fps even though the event claims 25 fps.
// With other sizes the rate decides, and a rate that fits no slower mode, such as 7, ends up as
// k30Fps, which repeats nothing.
TEST(ExportScheduleTest, ModeFromTheEventsSizeElseItsRate) {
  const struct {
    int w, h;
    float fps;
    ExportRepeatMode mode;
  } cases[] = {
      {720, 240, 25.0f, ExportRepeatMode::k15Fps},
      {720, 288, 25.0f, ExportRepeatMode::k12Fps},
      {352, 240, 15.0f, ExportRepeatMode::k30Fps},
      {352, 288, 12.5f, ExportRepeatMode::k25Fps},
      // Sizes the recorder does not write: by the frame rate.
      {640, 480, 15.0f, ExportRepeatMode::k15Fps},
      {640, 480, 12.0f, ExportRepeatMode::k12Fps},
      {176, 144, 12.5f, ExportRepeatMode::k25Fps},
      {176, 144, 7.0f, ExportRepeatMode::k30Fps},
      {0, 0, 30.0f, ExportRepeatMode::k30Fps},
  };
  for (const auto& c : cases) EXPECT_EQ(RepeatModeForEvent(c.w, c.h, c.fps), c.mode) << c.w << "x" << c.h;
}

TEST(ExportScheduleTest, ClockAdvancesPerFrameAndSkipsLongPauses) {
  // The start lies 1000 seconds above zero in 100 ns ticks, so that going back 5000 ms below still
  // gives a valid time.
  const storage::FileTime t = storage::FileTime::FromTicks(1000 * 10000000ULL);
  const auto at = [&](int64_t ms) { return storage::AddMs(t, ms); };
  // The flag says whether there is a next record, and the last argument is its time. Without one
  // the clock still moves by one frame, or an export past the last record would never reach its
  // end.
  EXPECT_EQ(AdvanceExportClock(t, false, storage::FileTime()), at(33));
  EXPECT_EQ(AdvanceExportClock(t, true, at(10)), at(33));
  // The limit is inclusive: a next record 3000 ms ahead is still approached frame by frame, and
  // one 3001 ms ahead is jumped to. A record behind the clock never pulls it back.
  EXPECT_EQ(AdvanceExportClock(t, true, at(3000)), at(33));
  EXPECT_EQ(AdvanceExportClock(t, true, at(3001)), at(3001));
  EXPECT_EQ(AdvanceExportClock(t, true, at(-5000)), at(33));
}

TEST(ExportScheduleTest, ProgressPercent) {
  const struct {
    int64_t position, a, b;
    int percent;
  } cases[] = {
      {10, 10, 20, 0},
      {15, 10, 20, 50},
      {20, 10, 20, 100},
      {25, 10, 20, 100},
      {5, 10, 20, 0},
      {19, 10, 20, 90},
      // A segment without length never divides by zero.
      {10, 10, 10, 100},
      {9, 10, 10, 0},
      {10, 20, 10, 100},
      {9, 20, 10, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ExportProgressPercent(c.position, c.a, c.b), c.percent) << c.position << " in " << c.a << ".." << c.b;
}

// Fills a decoded picture with one grey per channel: Y = 40 + 10 x channel.
class GreyDecoders : public IChannelDecoders {
 public:
  bool Open(int, int, int) override { return true; }
  void Close(int) override {}
  bool Decode(int ch, const uint8_t*, size_t, uint8_t* out, size_t cap, int w, int h) override {
    // The picture takes two bytes a pixel, and the smaller of that and the buffer's capacity
    // bounds the writing.
    const size_t n = std::min(cap, size_t(w) * h * 2);
    // Four bytes hold two pixels: luma at 0 and 2, neutral chroma of 128 at 1 and 3. The i + 3 < n
    // test writes whole groups only.
    for (size_t i = 0; i + 3 < n; i += 4) {
      out[i] = out[i + 2] = uint8_t(40 + 10 * ch);
      out[i + 1] = out[i + 3] = 128;
    }
    // Counted per channel so that tests can tell which channels were decoded. They ask with
    // count() for absent channels, because operator[] would insert an entry.
    ++decodes[ch];
    return true;
  }
  std::map<int, int> decodes;
};

// Leaves the pixels untouched, so the greys read back from a frame come from the decoded picture
// and not from stamp text.
class RecordingPainter : public IStampPainter {
 public:
  void Paint(uint8_t*, int, int, const std::string& text) override { stamps.push_back(text); }
  std::vector<std::string> stamps;
};

// Lives in the fixture because the sink itself is handed over to the exporter. The sink writes
// here through a reference, so results can be read after the run and failFrameAt can still be set
// once the sink exists.
struct SinkLog {
  std::vector<std::vector<uint8_t>> frames;
  std::vector<size_t> audioBytes;
  bool closed = false;
  // -1 matches no frame count, so nothing fails by default. After the failure the sink sets it to
  // -2.
  int failFrameAt = -1;  // the frame write that fails (0-based)
};

class RecordingSink : public IExportSink {
 public:
  RecordingSink(SinkLog& log, int width, int height, bool audio)
      : log_(log), bytes_(size_t(width) * height * 3), audio_(audio) {}
  bool WriteFrame(const uint8_t* bits, std::string* reason) override {
    // The number of frames stored so far is the index of the one being written. With failFrameAt =
    // 7 the eighth write fails and seven frames remain in the log.
    if (int(log_.frames.size()) == log_.failFrameAt) {
      *reason = "disk full";
      log_.failFrameAt = -2;
      return false;
    }
    // An exporter must not go on after a failed write; -2 remembers the failure and turns a later
    // call into a test failure.
    if (log_.failFrameAt == -2) ADD_FAILURE() << "a frame was written after a failed one";
    // The whole frame is copied so that pixels can be checked after the run. At 320 pixels a row
    // is 960 bytes, already a multiple of four, so width x height x 3 needs no padding.
    log_.frames.emplace_back(bits, bits + bytes_);
    return true;
  }
  bool TakesAudio() const override { return audio_; }
  bool WriteAudio(const uint8_t*, size_t bytes, std::string*) override {
    log_.audioBytes.push_back(bytes);
    return true;
  }
  bool Close(std::string*) override {
    log_.closed = true;
    return true;
  }

 private:
  SinkLog& log_;
  size_t bytes_;
  bool audio_;
};

class Progress : public IExportProgress {
 public:
  void SetPercent(int p) override {
    percents.push_back(p);
    // The stop request stays set once a reported percentage reaches stopAt; a negative stopAt
    // turns this off. The exporter sees it when it next asks StopRequested.
    if (stopAt >= 0 && p >= stopAt) stop = true;
  }
  bool StopRequested() const override { return stop; }
  std::vector<int> percents;
  int stopAt = -1;
  bool stop = false;
};

// The grey at the centre of a tile of a bottom-up frame.
int GreyAt(const std::vector<uint8_t>& frame, int width, int height, const TileRect& r) {
  // The centre is used to stay clear of the tile's borders.
  const int x = (r.left + r.right) / 2, y = (r.top + r.bottom) / 2;
  // Tile coordinates count from the top while the frame starts with its bottom row, so y = 60 of
  // 240 is found in row 179. The + 1 picks the middle of three bytes that are equal for a grey.
  return frame[(size_t(height - 1 - y) * width + x) * 3 + 1];
}

// Converts video-range luma to a full-range grey as the expected value. Channels 4 to 7 have Y =
// 80, 90, 100, 110 and give 74, 86, 98, 109, far enough apart for the tests' tolerance of 2 to
// tell neighbouring tiles from each other.
int YuvGrey(int y) { return std::clamp(int((y - 16) * 1.164 + 0.5), 0, 255); }

struct HddFixture : ::testing::Test {
  FakeDisk disk;
  GreyDecoders decoders;
  FakeAudioDecoder audio;
  FakeOutput output;
  FakePanel panel;
  FakeTimer timer;
  FrameBuffers buffers;
  RecordingPainter painter;
  SinkLog log;
  Progress progress;
  // Declared last so that it is destroyed first: the engine holds plain pointers to the fakes
  // above.
  std::unique_ptr<CHddPlayer> engine;

  EngineServices Services() {
    EngineServices s;
    s.decoders = &decoders;
    s.output = &output;
    s.timer = &timer;
    s.audioDecoder = &audio;
    s.panel = &panel;
    s.buffers = &buffers;
    return s;
  }

  HddFixture() {
    // The frames are composed at this size, and it must agree with the 320 x 240 given to the
    // sink, which copies exactly that many bytes from each frame.
    output.width = 320;
    output.height = 240;
    disk.kind = 1;
    disk.streams = 4;
    disk.seconds = 12;
  }
  // Tests that need another picture size, rate or audio set the disk's fields before this call.
  void OpenEngine() {
    HddPlayerDeps d;
    d.source = &disk;
    d.services = Services();
    engine = std::make_unique<CHddPlayer>(d);
    ASSERT_EQ(engine->OpenEvent(0), 1);
  }
  // a and b are seconds of the event. The 2 passed to Init is the second the engine goes back to
  // after the export. Init takes over the sink, and audioSink decides whether that sink accepts
  // sound.
  std::unique_ptr<CHddOutput> MakeOutput(int a, int b, bool audioSink = true) {
    HddOutputDeps d;
    d.engine = engine.get();
    d.source = &disk;
    d.decoders = &decoders;
    d.audioDecoder = &audio;
    d.buffers = &buffers;
    d.painter = &painter;
    auto out = std::make_unique<CHddOutput>(d);
    std::string reason;
    // EXPECT rather than ASSERT, because a fatal assertion cannot return from a function with a
    // result.
    EXPECT_TRUE(out->Init(std::make_unique<RecordingSink>(log, 320, 240, audioSink), 2, a, b, &reason)) << reason;
    return out;
  }
};

TEST_F(HddFixture, TwelveFpsEventGivesFiveOutputFramesPerTwoSourceFrames) {
  disk.width = 720;
  disk.height = 288;
  disk.fps = 12.0f;
  disk.vopsPerSecond = 24;  // 12 per second for each channel pair of the rotation
  OpenEngine();
  auto out = MakeOutput(1, 5);
  EXPECT_EQ(out->Mode(), ExportRepeatMode::k12Fps);
  // Taken after Init, so that the reads of opening and preparing are not counted as passes.
  const int readsBefore = disk.reads;
  const ExportOutcome outcome = out->Run(progress);
  EXPECT_EQ(outcome.kind, ExportOutcome::kFinished) << outcome.reason;
  // Every pass reads the 16 channels once; the first pass is written once
  // and the engine's return to its second reads them once more.
  const int passes = (disk.reads - readsBefore) / kChannelCount - 2;
  // Guards against a run too short for the 1, 4 pattern to show.
  ASSERT_GT(passes, 4);
  int expected = 1;
  // The count k starts at 1 on the pass after the first one. With 6 passes the sum is 1 + (1 + 4 +
  // 1 + 4 + 1 + 4) = 16 frames, from 7 composed pictures.
  for (int k = 1; k <= passes; ++k) expected += k % 2 == 0 ? 4 : 1;
  EXPECT_EQ(int(log.frames.size()), expected);
  EXPECT_EQ(outcome.framesWritten, expected);
  // One stamp per composed picture; the repeats are copies of it.
  EXPECT_EQ(int(painter.stamps.size()), passes + 1);
  EXPECT_EQ(painter.stamps.front(), "2026/03/04 10:20:31");
  EXPECT_TRUE(log.closed);
  EXPECT_EQ(progress.percents.back(), 100);
  // The engine is back where it was and draws again.
  EXPECT_EQ(engine->CurrentSecond(), 2);
  EXPECT_FALSE(engine->IsExporting());
}

TEST_F(HddFixture, FourLayoutOnThePageFromChannelFourPutsChannelFourTopLeft) {
  OpenEngine();
  engine->ResetLayout(LayoutKind::Four);
  engine->SelectChannel(4);
  // Set again after the selection so that the page starts at channel 4; tiles 0 to 3 then show
  // channels 4 to 7.
  engine->SetLayout(LayoutKind::Four);
  ASSERT_EQ(engine->PageStart(), 4);
  auto out = MakeOutput(1, 3);
  // Drops whatever the engine decoded while opening and changing layout, so the counts below cover
  // the export and the engine's return.
  decoders.decodes.clear();
  ASSERT_EQ(out->Run(progress).kind, ExportOutcome::kFinished);
  ASSERT_FALSE(log.frames.empty());
  const TileRects rects = ComputeTileRects(LayoutKind::Four, 320, 240);
  for (int t = 0; t < 4; ++t)
    EXPECT_NEAR(GreyAt(log.frames.back(), 320, 240, rects[t]), YuvGrey(40 + 10 * (4 + t)), 2) << "tile " << t;
  // Channels off the page are not decoded at all.
  EXPECT_EQ(decoders.decodes.count(0), 0u);
  EXPECT_EQ(decoders.decodes.count(8), 0u);
}

TEST_F(HddFixture, SelectedChannelsAudioIsWrittenASecondAtATime) {
  disk.audio[1] = true;
  OpenEngine();
  // The export must follow the engine's selection: channel 1 is the one given audio here, so the
  // log fills only if its sound is taken.
  engine->SelectChannel(1);
  auto out = MakeOutput(1, 4);
  ASSERT_EQ(out->Run(progress).kind, ExportOutcome::kFinished);
  ASSERT_FALSE(log.audioBytes.empty());
  for (size_t b : log.audioBytes) EXPECT_EQ(b, 16000u);
}

// The event does have sound; the sink's refusal alone must keep WriteAudio from being called.
TEST_F(HddFixture, MpegOutputTakesNoAudio) {
  disk.audio[0] = true;
  OpenEngine();
  auto out = MakeOutput(1, 3, false);
  ASSERT_EQ(out->Run(progress).kind, ExportOutcome::kFinished);
  EXPECT_TRUE(log.audioBytes.empty());
}

TEST_F(HddFixture, StopEndsTheExportWithAClosedFile) {
  OpenEngine();
  auto out = MakeOutput(1, 11);
  // The segment is 10 seconds long, so the stop comes about 2 seconds in. A stopped export still
  // counts as a success, because what was written so far is a finished file.
  progress.stopAt = 20;
  const ExportOutcome outcome = out->Run(progress);
  EXPECT_EQ(outcome.kind, ExportOutcome::kStopped);
  EXPECT_TRUE(outcome.Succeeded());
  EXPECT_TRUE(log.closed);
  EXPECT_LT(progress.percents.back(), 100);
  EXPECT_FALSE(engine->IsExporting());
}

TEST_F(HddFixture, FailedFrameWriteStopsAndIsReported) {
  OpenEngine();
  auto out = MakeOutput(1, 11);
  // Set after Init and still effective, since the sink looks at the log on each write. The sink's
  // reason must reach the outcome unchanged.
  log.failFrameAt = 7;
  const ExportOutcome outcome = out->Run(progress);
  EXPECT_EQ(outcome.kind, ExportOutcome::kWriteFailed);
  EXPECT_EQ(outcome.reason, "disk full");
  EXPECT_EQ(log.frames.size(), 7u);
  EXPECT_TRUE(log.closed);
  EXPECT_FALSE(engine->IsExporting());
}

TEST_F(HddFixture, FailedDiskReadStopsAndIsReported) {
  OpenEngine();
  auto out = MakeOutput(1, 11);
  // Shortened only after the export was set up with 12 seconds, so the reads start well and fail
  // on the way to second 11.
  disk.seconds = 6;  // the data ends before B
  const ExportOutcome outcome = out->Run(progress);
  EXPECT_EQ(outcome.kind, ExportOutcome::kReadFailed);
  EXPECT_FALSE(outcome.Succeeded());
  EXPECT_TRUE(log.closed);
}

TEST_F(HddFixture, SegmentStartThatCannotBeReachedEndsCleanly) {
  OpenEngine();
  // Second 20 lies past the 12 seconds of data. Init still accepts it; the failure shows in Run,
  // which must close the sink and release the engine without writing a frame.
  auto out = MakeOutput(20, 25);
  const ExportOutcome outcome = out->Run(progress);
  EXPECT_EQ(outcome.kind, ExportOutcome::kReadFailed);
  EXPECT_TRUE(log.frames.empty());
  EXPECT_TRUE(log.closed);
  EXPECT_FALSE(engine->IsExporting());
}

// The record-folder counterpart of HddFixture: positions are absolute times, written as
// milliseconds after t0. Here too the engine comes last, so that it goes before the fakes it
// points to.
struct DvrFixture : ::testing::Test {
  FakeFolder folder;
  GreyDecoders decoders;
  FakeAudioDecoder audio;
  FakeOutput output;
  FakePanel panel;
  FakeTimer timer;
  FrameBuffers buffers;
  RecordingPainter painter;
  SinkLog log;
  Progress progress;
  std::unique_ptr<CDvrPlayer> engine;

  EngineServices Services() {
    EngineServices s;
    s.decoders = &decoders;
    s.output = &output;
    s.timer = &timer;
    s.audioDecoder = &audio;
    s.panel = &panel;
    s.buffers = &buffers;
    return s;
  }
  const std::string root = "D:\\backup";
  const storage::FileTime t0 = TimeAt(2026, 5, 6, 14, 0, 0);
  // t0 + ms
  storage::FileTime At(int64_t ms) const { return storage::AddMs(t0, ms); }

  DvrFixture() {
    output.width = 320;
    output.height = 240;
  }
  // 25 frames a second with a key frame each second, from `from` to `to` seconds after t0.
  void AddVideo(int ch, int from, int to, bool withAudio = false) {
    folder.AddFile(BuildChannelHourPath(root, 2026, 5, 6, 14, ch), ch);
    for (int s = from; s < to; ++s) {
      for (int f = 0; f < 25; ++f) {
        // Frames are 1000 / 25 = 40 ms apart: s = 12, f = 3 lands at 12120 ms.
        folder.Add(ch, f == 0 ? kFrameKeyVideo : kFrameVideo, At(s * 1000 + f * 40));
        if (f == 0 && withAudio) folder.Add(ch, kFrameAudio, At(s * 1000), storage::kCodecTagImaAdpcm);
      }
    }
  }
  void OpenEngine() {
    DvrPlayerDeps d;
    d.source = &folder;
    d.services = Services();
    engine = std::make_unique<CDvrPlayer>(d);
    ASSERT_TRUE(engine->Open(root, 2026, 5, 6, 14));
  }
  // Takes the segment first and the return time last, while Init wants the return time before the
  // segment. All three have the same type, so a mix-up would compile.
  std::unique_ptr<CDvrOutput> MakeOutput(storage::FileTime a, storage::FileTime b, storage::FileTime back) {
    DvrOutputDeps d;
    d.engine = engine.get();
    d.source = &folder;
    d.decoders = &decoders;
    d.audioDecoder = &audio;
    d.buffers = &buffers;
    d.painter = &painter;
    auto out = std::make_unique<CDvrOutput>(d);
    std::string reason;
    EXPECT_TRUE(out->Init(std::make_unique<RecordingSink>(log, 320, 240, true), back, a, b, &reason)) << reason;
    return out;
  }
};

TEST_F(DvrFixture, TenSecondGapIsSkippedInsteadOfFilled) {
  AddVideo(0, 0, 2);
  AddVideo(0, 12, 14);
  AddVideo(1, 0, 2);
  AddVideo(1, 12, 14);
  OpenEngine();
  // The return time of 5 s lies inside the gap on purpose: the engine must come back to exactly
  // that clock, not to the nearest record.
  auto out = MakeOutput(t0, At(14000), At(5000));
  const ExportOutcome outcome = out->Run(progress);
  EXPECT_EQ(outcome.kind, ExportOutcome::kFinished) << outcome.reason;
  // About 4 s of recording at 30 frames a second, not 14 s.
  EXPECT_GE(log.frames.size(), 118u);
  EXPECT_LE(log.frames.size(), 126u);
  // The stamps have fixed-width fields from year to second, so comparing them as text orders them
  // by time. Second 2 is left out of the ban because the clock may step just past the last record
  // before it jumps.
  for (const auto& stamp : painter.stamps) {
    EXPECT_FALSE(stamp >= "2026/05/06 14:00:03" && stamp < "2026/05/06 14:00:12") << stamp;
  }
  EXPECT_EQ(painter.stamps.front(), "2026/05/06 14:00:00");
  EXPECT_EQ(painter.stamps.back(), "2026/05/06 14:00:13");
  EXPECT_EQ(engine->Clock(), At(5000));
  EXPECT_FALSE(engine->IsExporting());
  EXPECT_TRUE(log.closed);
}

TEST_F(DvrFixture, ClockMovesThirtyThreeMillisecondsAFrame) {
  // One second more than the segment, so that B ends the export and not the end of the records.
  AddVideo(0, 0, 3);
  OpenEngine();
  auto out = MakeOutput(t0, At(2000), t0);
  ASSERT_EQ(out->Run(progress).kind, ExportOutcome::kFinished);
  // Frames at 0, 33, ..., 1980 ms; the clock then stands past B at 2013.
  EXPECT_EQ(log.frames.size(), size_t(2000 / 33 + 1));
  EXPECT_EQ(out->Clock(), At((2000 / 33 + 1) * 33));
}

TEST_F(DvrFixture, NoRecordInsideTheSegmentWritesOneFrame) {
  AddVideo(0, 0, 2);
  OpenEngine();
  // The records end before second 2 and the segment starts at 20. The export still finishes and
  // leaves one frame, stamped with the segment's start.
  auto out = MakeOutput(At(20000), At(30000), t0);
  decoders.decodes.clear();
  const ExportOutcome outcome = out->Run(progress);
  EXPECT_EQ(outcome.kind, ExportOutcome::kFinished);
  ASSERT_EQ(log.frames.size(), 1u);
  ASSERT_EQ(painter.stamps.size(), 1u);
  EXPECT_EQ(painter.stamps[0], "2026/05/06 14:00:20");
  // Background only: channel 0's tile stays in the fill colour.
  EXPECT_EQ(GreyAt(log.frames[0], 320, 240, ComputeTileRects(LayoutKind::Four, 320, 240)[0]), 5);
}

TEST_F(DvrFixture, TilesFollowTheLayoutAndPage) {
  for (int ch = 0; ch < 8; ++ch) AddVideo(ch, 0, 1);
  OpenEngine();
  // Channel 5 is on the page of channels 4 to 7, so tile 0 must show channel 4 and not the
  // selected one.
  engine->SelectChannel(5);
  engine->SetLayout(LayoutKind::Four);
  ASSERT_EQ(engine->PageStart(), 4);
  auto out = MakeOutput(t0, At(1000), t0);
  decoders.decodes.clear();
  ASSERT_EQ(out->Run(progress).kind, ExportOutcome::kFinished);
  const TileRects rects = ComputeTileRects(LayoutKind::Four, 320, 240);
  for (int t = 0; t < 4; ++t)
    EXPECT_NEAR(GreyAt(log.frames.back(), 320, 240, rects[t]), YuvGrey(40 + 10 * (4 + t)), 2) << "tile " << t;
  EXPECT_EQ(decoders.decodes.count(0), 0u);
}

TEST_F(DvrFixture, SelectedChannelsAdpcmAudioIsWritten) {
  AddVideo(0, 0, 3, true);
  OpenEngine();
  ASSERT_EQ(engine->Selected(), 0);
  auto out = MakeOutput(t0, At(3000), t0);
  ASSERT_EQ(out->Run(progress).kind, ExportOutcome::kFinished);
  // One IMA ADPCM record a second at 0, 1 and 2 s.
  EXPECT_EQ(log.audioBytes, (std::vector<size_t>{16000, 16000, 16000}));
}

TEST_F(DvrFixture, StopAndWriteFailureEndTheLoop) {
  AddVideo(0, 0, 10);
  OpenEngine();
  {
    auto out = MakeOutput(t0, At(9000), t0);
    // The full segment would be about 270 frames and 30 percent of it about 81, so a result below
    // 120 shows that the stop took effect soon.
    progress.stopAt = 30;
    const ExportOutcome outcome = out->Run(progress);
    EXPECT_EQ(outcome.kind, ExportOutcome::kStopped);
    EXPECT_LT(log.frames.size(), 120u);
    EXPECT_TRUE(log.closed);
  }
  // The block above has ended, so the first exporter and its sink are gone before their log is
  // cleared.
  log = SinkLog{};
  // Without this the stop request of the first run would still be set and end the second one
  // before its write failure.
  progress = Progress{};
  log.failFrameAt = 3;
  auto out = MakeOutput(t0, At(9000), t0);
  const ExportOutcome outcome = out->Run(progress);
  EXPECT_EQ(outcome.kind, ExportOutcome::kWriteFailed);
  EXPECT_EQ(log.frames.size(), 3u);
  EXPECT_TRUE(log.closed);
  EXPECT_FALSE(engine->IsExporting());
}

TEST_F(DvrFixture, OversizedRecordsAreNotDecoded) {
  // A second of 352 x 288 records, then one of 1920 x 1080.
  AddVideo(0, 0, 1);
  // These lie inside the segment as well, so decoding them would raise the count below from 26 to
  // 51.
  for (int f = 0; f < 25; ++f) folder.Add(0, f == 0 ? kFrameKeyVideo : kFrameVideo, At(1000 + f * 40), 0, 1920, 1080);
  OpenEngine();
  auto out = MakeOutput(t0, At(2000), t0);
  decoders.decodes.clear();
  ASSERT_EQ(out->Run(progress).kind, ExportOutcome::kFinished);
  // 25 pictures in the export, one more when the engine goes back to t0.
  EXPECT_EQ(decoders.decodes[0], 26);
}

}  // namespace
}  // namespace player
