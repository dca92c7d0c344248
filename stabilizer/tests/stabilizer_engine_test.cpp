// The engine as the stabiliser's threads use it: minute slots and keys,
// analysis ranges, slot limits, frames of equal keys, short slots, the
// smoothness change, concurrent playback, and a shaky clip stabilised.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <random>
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

namespace {

constexpr double kDeg = 0.017453292519943295;

// Scene position (frame pixels, y up, from the scene's centre) of the point
// that the camera of `pose` films at pixel (px, py) of a w x h frame (pixel
// indices, rows down).
void SceneOfPixel(const rig::CameraPose& pose, int w, int h, double px, double py, double* sx, double* sy) {
  const double u = px + 0.5 - w / 2.0, v = h / 2.0 - (py + 0.5);
  const double c = std::cos(pose.angle * kDeg) * pose.scale, s = std::sin(pose.angle * kDeg) * pose.scale;
  *sx = c * u - s * v + pose.x;
  *sy = s * u + c * v + pose.y;
}

// Orientation against the scene (degrees, counter-clockwise) of the middle
// row of a stabilised frame: its ends sampled through the frame's matrix and
// seen by the frame's true camera.
double OutputTilt(const CorrectionMatrix& matrix, const rig::CameraPose& pose, int w, int h) {
  double sx[2], sy[2];
  for (int e = 0; e < 2; ++e) {
    const double X = e ? w - 1 : 0, Y = h / 2;
    const int64_t* m = matrix.m;
    const double px = (double(m[0]) + double(m[2]) * X + double(m[4]) * Y) / 67108864.0;
    const double py = (double(m[1]) + double(m[3]) * X + double(m[5]) * Y) / 67108864.0;
    SceneOfPixel(pose, w, h, px, py, &sx[e], &sy[e]);
  }
  return std::atan2(sy[1] - sy[0], sx[1] - sx[0]) / kDeg;
}

}  // namespace

// The orientation of the stabilised picture, clips of 704 x 576 filmed with
// known camera poses: a shake without any rotation must neither be measured
// as one nor leave the output turned; a rotating shake is measured with its
// sign and turned back to level; a steady turn of the camera is kept. The
// tilt is checked from the true poses through the matrices, and on the
// pictures by the estimator of the rig, which shares nothing with the engine.
TEST(Tilt, RotationIsMeasuredWithItsSignAndUndoneOnlyWhereTheCameraTurned) {
  // 49 frames: the rocking below starts and ends level, so the pinned ends
  // of the smoothed path lie on its mean.
  constexpr int kWidth = 704, kHeight = 576, kFrames = 49;
  struct Case {
    const char* name;
    double shift;       // pixels each way, uniform
    double rocking;     // degrees: 0, +a, 0, -a, 0, ...
    double turn;        // degrees per frame, centred on the middle frame
    double angleError;  // largest error of a frame's measured angle
  } cases[] = {
      {"shake without rotation", 20.0, 0.0, 0.0, 0.01},
      {"rocking shake", 6.0, 1.0, 0.0, 0.03},
      {"steady turn", 6.0, 0.0, 0.1, 0.02},
  };
  const base::testing::ScratchDir scratch;
  std::vector<rig::GrayImage> scene;
  std::string reason;
  ASSERT_TRUE(rig::LoadSceneClip(&scene, &reason)) << reason;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::vector<rig::CameraPose> poses(kFrames);
    for (int i = 0; i < kFrames; ++i) {
      poses[size_t(i)].x = c.shift * unit(rng);
      poses[size_t(i)].y = c.shift * unit(rng);
      const int phase = i % 4;
      poses[size_t(i)].angle = (phase == 1 ? c.rocking : phase == 3 ? -c.rocking : 0.0) + c.turn * (i - kFrames / 2);
    }
    ShakyClip clip;
    ASSERT_TRUE(MakeClipWithPoses(kWidth, kHeight, 1.25, poses, false, &clip, &reason)) << reason;
    CStabilizerEngine engine(NoCache(scratch));
    ASSERT_EQ(AnalyseClip(engine, clip), kSlotComplete);
    const int slot = engine.SlotOf(clip.times[0]);
    ASSERT_EQ(engine.SmoothSlot(slot), CStabilizerEngine::kSmoothDone);

    // Each frame's measured angle against the true one, and their sum (the
    // camera's turn over the clip).
    const std::vector<MotionRecord> records = engine.SlotRecords(slot);
    double worst = 0.0, measuredTurn = 0.0;
    int wrongSign = 0;
    for (int i = 1; i < kFrames; ++i) {
      const double truth = rig::TrueMotion(poses[size_t(i) - 1], poses[size_t(i)]).angle;
      const double angle = records[size_t(i)].angle;
      worst = std::fmax(worst, std::fabs(angle - truth));
      measuredTurn += angle;
      if (std::fabs(truth) > 0.05 && (angle > 0) != (truth > 0)) ++wrongSign;
    }
    const double trueTurn = poses.back().angle - poses.front().angle;
    EXPECT_EQ(wrongSign, 0);
    EXPECT_LE(worst, c.angleError);
    EXPECT_NEAR(measuredTurn, trueTurn, c.angleError * 3);

    // The output's orientation: level where the camera only shook, the
    // camera's own where it turned steadily.
    const std::vector<CorrectionMatrix> matrices = engine.SlotMatrices(slot);
    rig::CameraPose level;
    std::vector<uint8_t> reference(clip.frames[0].size()), out(clip.frames[0].size());
    rig::RenderFrame(scene[0], 1.25, level, kWidth, kHeight, 0.0, 1, reference.data());
    const rig::GrayImage referenceLuma = rig::LumaOf(reference.data(), kWidth, kHeight);
    WarpWorkspace ws;
    double worstTilt = 0.0, worstPicture = 0.0;
    for (int j = 0; j < kFrames; ++j) {
      const double expected = c.turn * (j - kFrames / 2);
      const double tilt = OutputTilt(matrices[size_t(j)], poses[size_t(j)], kWidth, kHeight) - expected;
      worstTilt = std::fmax(worstTilt, std::fabs(tilt));
      if (j % 6 != 1) continue;  // rocked up and down, in turn
      ASSERT_GT(engine.StabilizeFrame(FrameOf(clip, j, out.data()), ws), 0);
      const double seen = rig::EstimateMotion(referenceLuma, rig::LumaOf(out.data(), kWidth, kHeight)).angle;
      worstPicture = std::fmax(worstPicture, std::fabs(seen - expected));
    }
    std::printf("%s: worst angle error %.4f deg, turn %.3f measured %.3f, worst output tilt %.4f deg (pictures %.4f)\n",
                c.name, worst, trueTurn, measuredTurn, worstTilt, worstPicture);
    EXPECT_LE(worstTilt, 0.05);
    EXPECT_LE(worstPicture, 0.05);
  }
}
