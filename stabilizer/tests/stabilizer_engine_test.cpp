// The engine as the stabiliser's threads use it: minute slots and keys,
// analysis ranges, slot limits, frames of equal keys, short slots, the
// smoothness change, concurrent playback, and a shaky clip stabilised.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <thread>

#include "stabilizer/stabilizer_engine.h"
#include "stabilizer/testing/engine_test_support.h"
#include "stabilizer/testing/global_motion.h"
#include "stabilizer/testing/jitter_clip.h"

using namespace stabilizer;
using namespace stabilizer_test;
namespace rig = stabilizer::testing;

namespace {

constexpr int kW = 64, kH = 48;
// Frames whose analysis costs least: one narrow block column, no block
// vectors below the coarsest level.
constexpr int kCheapW = 40, kCheapH = 160;

// Small frames of texture drifting a pixel a frame, at the given times.
struct Frames {
  int w = kW, h = kH;
  std::vector<std::vector<uint8_t>> pictures;
  std::vector<storage::FileTime> times;
  StabFrame At(size_t i, uint8_t* destination = nullptr) const {
    StabFrame f;
    f.width = w;
    f.height = h;
    f.source = pictures[i].data();
    f.destination = destination;
    f.time = times[i];
    return f;
  }
};

Frames MakeFrames(const std::vector<storage::FileTime>& times, int w = kW, int h = kH) {
  Frames f;
  f.w = w;
  f.h = h;
  const std::vector<uint8_t> big = TexturedFrame(w + 64, h, 5);
  for (size_t i = 0; i < times.size(); ++i) {
    std::vector<uint8_t> p(size_t(w) * h * 2);
    for (int y = 0; y < h; ++y) {
      std::memcpy(&p[size_t(y) * w * 2], &big[(size_t(y) * (w + 64) + i % 64) * 2], size_t(w) * 2);
    }
    f.pictures.push_back(p);
  }
  f.times = times;
  return f;
}

std::vector<storage::FileTime> Every(storage::FileTime start, int n, int64_t ms) {
  std::vector<storage::FileTime> t;
  for (int i = 0; i < n; ++i) t.push_back(storage::AddMs(start, ms * i));
  return t;
}

// Sets the engine up for a file from first to last (no cache).
void OpenFile(CStabilizerEngine& engine, storage::FileTime first, storage::FileTime last, int w = kW, int h = kH) {
  engine.SetTimeRange(first, last, true);
  ASSERT_TRUE(engine.InitAnalysis(w, h));
}

int AnalyseRange(CStabilizerEngine& engine, const Frames& f, size_t from, size_t to) {
  engine.SetTimeRange(f.times[from], f.times[to], false);
  int r = 0;
  for (size_t i = from; i <= to; ++i) r = engine.AnalyseFrame(f.At(i));
  return r;
}

// A cache folder that does not exist.
std::string NoCache(const base::testing::ScratchDir& scratch) { return scratch.Path("missing"); }

}  // namespace

TEST(SlotRule, MinutesOfTheFirstHourAndOneSpillSlot) {
  const base::testing::ScratchDir scratch;
  CStabilizerEngine engine(NoCache(scratch));
  OpenFile(engine, MakeTime(2021, 12, 31, 23, 58, 30, 0), MakeTime(2022, 1, 1, 0, 0, 40, 0));
  struct Case {
    storage::FileTime t;
    int slot;
  } cases[] = {
      {MakeTime(2021, 12, 31, 23, 58, 30, 0), 58},
      {MakeTime(2021, 12, 31, 23, 59, 59, 999), 59},
      {MakeTime(2022, 1, 1, 0, 0, 40, 0), 60},  // the next hour, whatever its minute
      {MakeTime(2022, 1, 1, 0, 58, 0, 0), 60},
      {MakeTime(2022, 1, 1, 1, 58, 0, 0), -1},  // a third hour has no slot (it would reuse minute 58)
      {MakeTime(2021, 12, 31, 22, 59, 0, 0), -1},
      {MakeTime(2021, 12, 30, 23, 58, 0, 0), -1},  // same hour of another day
  };
  for (const Case& c : cases) EXPECT_EQ(engine.SlotOf(c.t), c.slot);
  const Frames f = MakeFrames({MakeTime(2022, 1, 1, 1, 58, 0, 0)});
  EXPECT_EQ(engine.AnalyseFrame(f.At(0)), kFrameRefused);
}

TEST(SlotRule, AllMinutesAnalysedFollowsTheSlots) {
  const base::testing::ScratchDir scratch;
  CStabilizerEngine engine(NoCache(scratch));
  const storage::FileTime first = MakeTime(2022, 1, 1, 10, 59, 0, 0);
  OpenFile(engine, first, MakeTime(2022, 1, 1, 11, 0, 20, 0));
  const Frames a = MakeFrames(Every(first, 10, 1000));
  const Frames b = MakeFrames(Every(MakeTime(2022, 1, 1, 11, 0, 0, 0), 10, 1000));
  EXPECT_EQ(AnalyseRange(engine, a, 0, 9), kSlotComplete);
  EXPECT_TRUE(engine.AllMinutesAnalysed(first, MakeTime(2022, 1, 1, 10, 59, 30, 0)));
  // Across the hour: minute 59 and slot 60, not minute 0 of the first hour.
  EXPECT_FALSE(engine.AllMinutesAnalysed(first, MakeTime(2022, 1, 1, 11, 0, 5, 0)));
  EXPECT_EQ(AnalyseRange(engine, b, 0, 9), kSlotComplete);
  EXPECT_TRUE(engine.AllMinutesAnalysed(first, MakeTime(2022, 1, 1, 11, 0, 5, 0)));
  EXPECT_FALSE(engine.IsSlotAnalysed(0));
  EXPECT_FALSE(engine.AllMinutesAnalysed(MakeTime(2022, 1, 1, 11, 0, 5, 0), first));  // backwards
}

TEST(AnalysisRange, ProgressEndsAndInvalidRanges) {
  const base::testing::ScratchDir scratch;
  const storage::FileTime start = MakeTime(2022, 2, 3, 4, 5, 6, 0);
  {
    CStabilizerEngine engine(NoCache(scratch));
    const Frames f = MakeFrames(Every(start, 11, 100));  // one second in 11 frames
    OpenFile(engine, f.times.front(), f.times.back());
    engine.SetTimeRange(f.times.front(), f.times.back(), false);
    std::vector<int> results;
    for (size_t i = 0; i < f.times.size(); ++i) results.push_back(engine.AnalyseFrame(f.At(i)));
    EXPECT_EQ(results, (std::vector<int>{0, 10, 20, 30, 40, 50, 60, 70, 80, 90, kSlotComplete}));
    // The first frame of the range has no motion; the others are compared.
    const std::vector<MotionRecord> r = engine.SlotRecords(5);
    ASSERT_EQ(r.size(), 11u);
    EXPECT_EQ(r[0].tx, 0.0);
    EXPECT_NEAR(r[3].tx, 1.0, 0.05);
    // Analysed and smoothed slots answer at once.
    EXPECT_EQ(engine.AnalyseFrame(f.At(3)), kNotSmoothed);
    EXPECT_EQ(engine.SmoothSlot(5), CStabilizerEngine::kSmoothDone);
    EXPECT_EQ(engine.AnalyseFrame(f.At(3)), kSlotSmoothed);
  }
  {
    // A single-frame range: progress 99 until its frame ends it.
    CStabilizerEngine engine(NoCache(scratch));
    const Frames f = MakeFrames(Every(start, 3, 1000));
    OpenFile(engine, f.times.front(), f.times.back());
    engine.SetTimeRange(f.times[1], f.times[1], false);
    EXPECT_EQ(engine.AnalyseFrame(f.At(1)), kSlotComplete);
    EXPECT_EQ(engine.SlotFrameCount(5), 1);
  }
  {
    // A range ending before it starts stores nothing.
    CStabilizerEngine engine(NoCache(scratch));
    const Frames f = MakeFrames(Every(start, 3, 1000));
    OpenFile(engine, f.times.front(), f.times.back());
    engine.SetTimeRange(f.times[2], f.times[0], false);
    EXPECT_EQ(engine.AnalyseFrame(f.At(2)), kRangeInvalid);
    EXPECT_FALSE(engine.IsSlotAnalysed(5));
    // Frames outside the range, or of another size, are refused.
    engine.SetTimeRange(f.times[1], f.times[2], false);
    EXPECT_EQ(engine.AnalyseFrame(f.At(0)), kFrameRefused);
    StabFrame wrong = f.At(1);
    wrong.width = kW - 2;
    EXPECT_EQ(engine.AnalyseFrame(wrong), kWrongFrameSize);
  }
}

TEST(SlotLimit, AMinuteOfMoreThan2400FramesIsRefusedWhole) {
  const base::testing::ScratchDir scratch;
  CStabilizerEngine engine(NoCache(scratch));
  const storage::FileTime start = MakeTime(2022, 2, 3, 4, 5, 0, 0);
  // 2,401 frames 24 ms apart in one minute: over 40 a second.
  const std::vector<storage::FileTime> times = Every(start, 2401, 24);
  const Frames f = MakeFrames(std::vector<storage::FileTime>(times.begin(), times.begin() + 1), kCheapW, kCheapH);
  OpenFile(engine, times.front(), times.back(), kCheapW, kCheapH);
  engine.SetTimeRange(times.front(), times.back(), false);
  int r = 0;
  for (size_t i = 0; i < times.size(); ++i) {
    StabFrame frame = f.At(0);
    frame.time = times[i];
    r = engine.AnalyseFrame(frame);
    if (r < 0) break;
  }
  EXPECT_EQ(r, kSlotFull);
  EXPECT_FALSE(engine.IsSlotAnalysed(5));
  StabFrame last = f.At(0);
  last.time = times.back();
  EXPECT_EQ(engine.AnalyseFrame(last), kSlotFull);  // until the range starts again
}

TEST(EqualKeys, FramesWithinOneTickKeepTheirOwnPlace) {
  const base::testing::ScratchDir scratch;
  const std::string root = FreshFolder(scratch, "engine-equal-keys");
  std::filesystem::create_directories(root + "/Stabilize Data");
  const std::string source = root + "/a.dvr";
  WriteFileBytes(source, std::vector<uint8_t>{1, 2, 3});
  // 50 frames a second: pairs of frames share milliseconds / 25.
  const Frames f = MakeFrames(Every(MakeTime(2022, 2, 3, 4, 5, 0, 0), 100, 20), kCheapW, kCheapH);
  std::vector<CorrectionMatrix> analysed;
  {
    CStabilizerEngine engine(CacheFolderForProgram(root + "/"));
    engine.OpenAnalysisCache(source);
    OpenFile(engine, f.times.front(), f.times.back(), kCheapW, kCheapH);
    EXPECT_EQ(AnalyseRange(engine, f, 0, 99), kSlotComplete);
    ASSERT_EQ(engine.SlotFrameCount(5), 100);
    ASSERT_EQ(engine.SmoothSlot(5), CStabilizerEngine::kSmoothDone);
    for (size_t i = 0; i < 100; ++i) EXPECT_EQ(engine.FindFrameIndex(f.times[i]), int(i));
    analysed = engine.SlotMatrices(5);
  }
  // Loaded from the cache the exact times are gone; the frames' order within
  // their 25 ms still tells them apart.
  CStabilizerEngine engine(CacheFolderForProgram(root + "/"));
  ASSERT_EQ(engine.OpenAnalysisCache(source), 1);
  OpenFile(engine, f.times.front(), f.times.back(), kCheapW, kCheapH);
  ASSERT_EQ(engine.LoadSlotRecord(), kSlotComplete);
  for (size_t i = 0; i < 100; ++i) EXPECT_EQ(engine.FindFrameIndex(f.times[i]), int(i));
  const std::vector<CorrectionMatrix> loaded = engine.SlotMatrices(5);
  ASSERT_EQ(loaded.size(), analysed.size());
  EXPECT_EQ(std::memcmp(loaded.data(), analysed.data(), loaded.size() * sizeof loaded[0]), 0);
}

TEST(ShortSlots, OneAndTwoFrameSlotsAreShownNotAskedForAgain) {
  const base::testing::ScratchDir scratch;
  for (int n : {1, 2}) {
    CStabilizerEngine engine(NoCache(scratch));
    const Frames f = MakeFrames(Every(MakeTime(2022, 2, 3, 4, 5, 59, 0), n, 300));
    OpenFile(engine, f.times.front(), f.times.back());
    ASSERT_EQ(AnalyseRange(engine, f, 0, size_t(n - 1)), kSlotComplete);
    EXPECT_EQ(engine.SmoothSlot(5), CStabilizerEngine::kSmoothDone);
    EXPECT_FALSE(engine.HasUnsmoothedSlot());
    std::vector<uint8_t> out(f.pictures[0].size());
    WarpWorkspace ws;
    EXPECT_EQ(engine.StabilizeFrame(f.At(size_t(n - 1), out.data()), ws), 40) << n;
  }
}

TEST(StabilizeFrame, UnanalysedUnsmoothedAndWrongFrames) {
  const base::testing::ScratchDir scratch;
  CStabilizerEngine engine(NoCache(scratch));
  const Frames f = MakeFrames(Every(MakeTime(2022, 2, 3, 4, 5, 0, 0), 30, 40));
  OpenFile(engine, f.times.front(), MakeTime(2022, 2, 3, 4, 7, 0, 0));
  WarpWorkspace ws;
  std::vector<uint8_t> out(f.pictures[0].size(), 9);
  EXPECT_EQ(engine.StabilizeFrame(f.At(3, out.data()), ws), kNotAnalysed);
  EXPECT_EQ(out, f.pictures[3]);  // shown unchanged
  ASSERT_EQ(AnalyseRange(engine, f, 0, 29), kSlotComplete);
  std::fill(out.begin(), out.end(), 9);
  EXPECT_EQ(engine.StabilizeFrame(f.At(3, out.data()), ws), kNotSmoothed);
  EXPECT_EQ(out, std::vector<uint8_t>(out.size(), 9));  // left as it was
  EXPECT_TRUE(engine.HasUnsmoothedSlot());
  engine.SmoothSlot(5);
  EXPECT_GT(engine.StabilizeFrame(f.At(3, out.data()), ws), 0);
  StabFrame wrong = f.At(3, out.data());
  wrong.height = kH + 2;
  EXPECT_EQ(engine.StabilizeFrame(wrong, ws), kWrongFrameSize);
  CStabilizerEngine fresh(NoCache(scratch));
  EXPECT_EQ(fresh.StabilizeFrame(f.At(3, out.data()), ws), kNotInitialised);
}

TEST(Smoothness, AChangeMarksEverySlotForSmoothingAgain) {
  const base::testing::ScratchDir scratch;
  const std::string root = FreshFolder(scratch, "engine-smoothness");
  std::filesystem::create_directories(root + "/Stabilize Data");
  const std::string source = root + "/a.dvr";
  WriteFileBytes(source, std::vector<uint8_t>{1});
  CStabilizerEngine engine(CacheFolderForProgram(root + "/"));
  engine.OpenAnalysisCache(source);
  const Frames f = MakeFrames(Every(MakeTime(2022, 2, 3, 4, 5, 0, 0), 60, 40));
  OpenFile(engine, f.times.front(), f.times.back());
  ASSERT_EQ(AnalyseRange(engine, f, 0, 59), kSlotComplete);
  engine.SmoothSlot(5);
  EXPECT_EQ(engine.SetSmoothness(2), 1);  // the level already set
  EXPECT_TRUE(engine.IsSlotSmoothed(5));
  EXPECT_EQ(engine.SetSmoothness(7), -1);
  EXPECT_EQ(engine.SetSmoothness(4), 0);
  EXPECT_FALSE(engine.IsSlotSmoothed(5));
  EXPECT_TRUE(engine.HasUnsmoothedSlot());
  // The dialog rewinds the cache; the analysis thread reloads and smooths.
  engine.RewindCache();
  EXPECT_EQ(engine.LoadSlotRecord(), kSlotComplete);
  EXPECT_TRUE(engine.IsSlotSmoothed(5));
  EXPECT_EQ(engine.FindFrameIndex(f.times[17]), 17);
}

// Playback and export threads warp frames while the analysis thread analyses,
// smooths and reloads slots and the dialog changes the smoothness.
TEST(Threads, PlaybackRunsBesideTheAnalysis) {
  const base::testing::ScratchDir scratch;
  const std::string root = FreshFolder(scratch, "engine-threads");
  std::filesystem::create_directories(root + "/Stabilize Data");
  const std::string source = root + "/a.dvr";
  WriteFileBytes(source, std::vector<uint8_t>{1});
  CStabilizerEngine engine(CacheFolderForProgram(root + "/"));
  engine.OpenAnalysisCache(source);
  // Minutes 5 and 6.
  const Frames f = MakeFrames(Every(MakeTime(2022, 2, 3, 4, 5, 50, 0), 600, 40), kCheapW, kCheapH);
  OpenFile(engine, f.times.front(), f.times.back(), kCheapW, kCheapH);
  std::atomic<bool> stop{false};
  std::atomic<int> warped{0}, bad{0};
  std::vector<std::thread> players;
  for (int t = 0; t < 2; ++t) {
    players.emplace_back([&, t] {
      WarpWorkspace ws;
      std::vector<uint8_t> out(f.pictures[0].size());
      for (size_t i = size_t(t); !stop.load(); i = (i + 7) % f.times.size()) {
        const int r = engine.StabilizeFrame(f.At(i, out.data()), ws);
        if (r > 0) {
          ++warped;
        } else if (r != kNotAnalysed && r != kNotSmoothed) {
          ++bad;
        }
      }
    });
  }
  // Minute 5 is frames 0..249, minute 6 frames 250..599.
  EXPECT_EQ(AnalyseRange(engine, f, 0, 249), kSlotComplete);
  engine.SmoothSlot(5);
  EXPECT_EQ(AnalyseRange(engine, f, 250, 599), kSlotComplete);
  engine.SmoothSlot(6);
  for (int round = 0; round < 6; ++round) {
    engine.SetSmoothness(round % 5);
    engine.RewindCache();
    while (engine.LoadSlotRecord() == kSlotComplete) {
    }
  }
  while (warped.load() < 200) std::this_thread::yield();
  stop = true;
  for (std::thread& t : players) t.join();
  EXPECT_EQ(bad.load(), 0);
  EXPECT_FALSE(engine.HasUnsmoothedSlot());
}

// A shaky clip through the whole engine: its measured path is smoothed within
// the bounds, the matrices undo the true camera jitter, and the stabilised
// frames move far less from one to the next than the shaky ones.
TEST(Stabilisation, AShakyClipComesOutSteady) {
  const base::testing::ScratchDir scratch;
  ShakyClip clip;
  std::string reason;
  rig::JitterAmplitude amplitude;
  ASSERT_TRUE(MakeShakyClip(720, 480, 1.5, 40, true, amplitude, &clip, &reason)) << reason;
  CStabilizerEngine engine(NoCache(scratch));
  ASSERT_EQ(AnalyseClip(engine, clip), kSlotComplete);
  const int slot = engine.SlotOf(clip.times[0]);
  ASSERT_EQ(engine.SmoothSlot(slot), CStabilizerEngine::kSmoothDone);

  const std::vector<Correction> corrections = engine.SlotCorrections(slot);
  ASSERT_EQ(corrections.size(), clip.frames.size());
  for (size_t j = 1; j + 1 < corrections.size(); ++j) {
    EXPECT_LE(std::fabs(corrections[j].dx), 0.05 * 720);
    EXPECT_LE(std::fabs(corrections[j].dy), 0.05 * 480);
    EXPECT_LE(std::fabs(corrections[j].angle), 5.0);
  }

  // Where each output corner lands in the scene: the true camera of the frame
  // applied to the source point that the frame's matrix samples.
  const std::vector<CorrectionMatrix> matrices = engine.SlotMatrices(slot);
  auto sceneOf = [&](size_t j, double X, double Y, bool corrected, double* sx, double* sy) {
    double px = X, py = Y;  // pixel indices, rows down
    if (corrected) {
      const int64_t* m = matrices[j].m;
      px = (double(m[0]) + double(m[2]) * X + double(m[4]) * Y) / 67108864.0;
      py = (double(m[1]) + double(m[3]) * X + double(m[5]) * Y) / 67108864.0;
    }
    const rig::CameraPose& pose = clip.poses[j];
    const double u = px + 0.5 - 360, v = 240 - (py + 0.5);
    const double c = std::cos(pose.angle * 0.017453292519943295) * pose.scale;
    const double s = std::sin(pose.angle * 0.017453292519943295) * pose.scale;
    *sx = c * u - s * v + pose.x;
    *sy = s * u + c * v + pose.y;
  };
  double shaky = 0, steady = 0;
  for (size_t j = 1; j < clip.frames.size(); ++j) {
    double worstShaky = 0, worstSteady = 0;
    for (int corner = 0; corner < 4; ++corner) {
      const double X = corner & 1 ? 719 : 0, Y = corner & 2 ? 479 : 0;
      double ax, ay, bx, by;
      sceneOf(j - 1, X, Y, false, &ax, &ay);
      sceneOf(j, X, Y, false, &bx, &by);
      worstShaky = std::fmax(worstShaky, std::hypot(bx - ax, by - ay));
      sceneOf(j - 1, X, Y, true, &ax, &ay);
      sceneOf(j, X, Y, true, &bx, &by);
      worstSteady = std::fmax(worstSteady, std::hypot(bx - ax, by - ay));
    }
    shaky += worstShaky;
    steady += worstSteady;
  }
  shaky /= double(clip.frames.size() - 1);
  steady /= double(clip.frames.size() - 1);
  std::printf("corner motion per frame from the true poses: shaky %.2f px, stabilised %.2f px\n", shaky, steady);
  EXPECT_LT(steady, shaky / 5);

  // The pictures themselves, measured by an estimator of its own.
  std::vector<rig::GrayImage> in, out;
  WarpWorkspace ws;
  std::vector<uint8_t> buffer(clip.frames[0].size());
  for (size_t j = 0; j < clip.frames.size(); ++j) {
    ASSERT_GT(engine.StabilizeFrame(FrameOf(clip, int(j), buffer.data()), ws), 0);
    in.push_back(rig::LumaOf(clip.frames[j].data(), 720, 480));
    out.push_back(rig::LumaOf(buffer.data(), 720, 480));
  }
  const double before = rig::MeanInterFrameMotion(in), after = rig::MeanInterFrameMotion(out);
  std::printf("inter-frame motion of the pictures: shaky %.2f px, stabilised %.2f px\n", before, after);
  EXPECT_LT(after, before / 4);
}
