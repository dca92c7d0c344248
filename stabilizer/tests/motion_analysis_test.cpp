// Motion analysis: pyramid, correlation match, similarity fit, and the motion
// measured on shaky clips of known camera poses.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "stabilizer/block_match.h"
#include "stabilizer/motion_analyzer.h"
#include "stabilizer/pyramid_image.h"
#include "stabilizer/similarity_fit.h"
#include "stabilizer/stabilizer_engine.h"
#include "stabilizer/testing/engine_test_support.h"
#include "stabilizer/testing/jitter_clip.h"

using namespace stabilizer;
using stabilizer_test::TexturedFrame;
namespace rig = stabilizer::testing;

namespace {

// A pyramid level holding the luma of a frame, shifted by (dx, dy) pixels of
// the analysis plane (content moves right and up for positive values).
CPyramidImage LevelOf(const std::vector<uint8_t>& frame, int width, int height) {
  CPyramidImage level;
  level.LoadLuma(width, height, frame.data(), width * 2);
  return level;
}

std::vector<uint8_t> ShiftedFrame(const std::vector<uint8_t>& frame, int width, int height, int dx, int dy) {
  // Frame rows run down, analysis rows up: dy up is -dy in frame rows.
  std::vector<uint8_t> out(frame.size(), 128);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const int sx = x - dx, sy = y + dy;
      if (sx < 0 || sy < 0 || sx >= width || sy >= height) continue;
      out[(size_t(y) * width + x) * 2] = frame[(size_t(sy) * width + sx) * 2];
    }
  }
  return out;
}

}  // namespace

TEST(Pyramid, LevelCountsFollowTheFortyPixelRule) {
  struct Case {
    int w, h, levels;
  } cases[] = {{720, 480, 5}, {704, 576, 5}, {352, 288, 4}, {352, 240, 4}, {40, 40, 1}, {80, 39, 2}, {39, 39, 0}};
  for (const Case& c : cases) EXPECT_EQ(PyramidLevelCount(c.w, c.h), c.levels) << c.w << "x" << c.h;
}

TEST(Pyramid, LumaIsUpsideDownAndReduceTakesTheTruncatedMean) {
  // 4 x 2 frame: luma rows 10 20 30 40 (top) and 50 61 70 83 (bottom).
  const uint8_t frame[] = {10, 0, 20, 0, 30, 0, 40, 0, 50, 0, 61, 0, 70, 0, 83, 0};
  CPyramidImage level0, level1;
  level0.LoadLuma(4, 2, frame, 8);
  EXPECT_EQ(level0.At(0, 0).value, 50);  // analysis row 0 is the bottom row
  EXPECT_EQ(level0.At(1, 0).square, 61 * 61);
  EXPECT_EQ(level0.At(3, 1).value, 40);
  level0.Reduce(level1);
  ASSERT_EQ(level1.Width(), 2);
  ASSERT_EQ(level1.Height(), 1);
  EXPECT_EQ(level1.At(0, 0).value, (50 + 61 + 10 + 20) / 4);  // 35.25 -> 35
  EXPECT_EQ(level1.At(0, 0).square, 35 * 35);                 // square of the mean
  EXPECT_EQ(level1.At(1, 0).value, (70 + 83 + 30 + 40) / 4);
}

TEST(BlockMatch, FindsIntegerShiftsAndRefusesFlatBlocks) {
  const int w = 160, h = 120;
  const std::vector<uint8_t> base = TexturedFrame(w, h, 3);
  const CPyramidImage cur = LevelOf(base, w, h);
  NccScratch scratch;
  struct Case {
    int dx, dy;
  } shifts[] = {{0, 0}, {3, -2}, {-4, 4}, {1, 0}};
  for (const Case& c : shifts) {
    // The previous frame holds the content c pixels away.
    const CPyramidImage prev = LevelOf(ShiftedFrame(base, w, h, c.dx, c.dy), w, h);
    NccSearch s;
    s.rx = s.ry = 4;
    s.bw = s.bh = 30;
    s.x0 = 60;
    s.y0 = 45;
    s.px = 60;
    s.py = 45;
    s.threshold = 0.3;
    s.margin = 0.004;
    s.step = 2;
    double ox = 99, oy = 99;
    ASSERT_TRUE(MatchBlockNcc(cur, prev, s, scratch, &ox, &oy)) << c.dx << "," << c.dy;
    EXPECT_NEAR(ox, c.dx, 1e-9);
    EXPECT_NEAR(oy, c.dy, 1e-9);
  }
  // A flat block has no variance: no score reaches the threshold.
  std::vector<uint8_t> flat(size_t(w) * h * 2, 100);
  const CPyramidImage flatLevel = LevelOf(flat, w, h);
  NccSearch s;
  s.rx = s.ry = 4;
  s.bw = s.bh = 30;
  s.x0 = s.px = 60;
  s.y0 = s.py = 45;
  s.threshold = 0.3;
  s.margin = 0.004;
  s.step = 2;
  double ox, oy;
  EXPECT_FALSE(MatchBlockNcc(flatLevel, flatLevel, s, scratch, &ox, &oy));
}

TEST(BlockMatch, LargeBrightLevelsScoreAsInDoubleArithmetic) {
  // A 256 x 256 whole-level block near white: the sum of squares passes 2^31
  // and the square of the sum passes 2^44. Two equal levels correlate at 1.
  const int w = 256, h = 256;
  std::vector<uint8_t> frame(size_t(w) * h * 2, 128);
  for (int i = 0; i < w * h; ++i) frame[size_t(i) * 2] = uint8_t(230 + (uint32_t(i) * 7919u % 26u));
  const CPyramidImage level = LevelOf(frame, w, h);
  NccSearch s;
  s.bw = w;
  s.bh = h;
  s.step = 1;
  NccScratch scratch;
  double ox = 5, oy = 5;
  ASSERT_TRUE(MatchBlockNcc(level, level, s, scratch, &ox, &oy));
  EXPECT_EQ(ox, 0.0);
  EXPECT_EQ(oy, 0.0);
  EXPECT_NEAR(scratch.scores[0], 1.0, 1e-9);
  // A block whose sums could pass 2^32 is refused rather than mis-scored.
  const int big = 260;
  std::vector<uint8_t> bigFrame(size_t(big) * big * 2, 250);
  const CPyramidImage bigLevel = LevelOf(bigFrame, big, big);
  s.bw = s.bh = big;
  EXPECT_FALSE(MatchBlockNcc(bigLevel, bigLevel, s, scratch, &ox, &oy));
}

TEST(LinearSystem, SolvesAndReportsSingularSystemsWithoutTouchingX) {
  // 2x + y - z = 8, -3x - y + 2z = -11, -2x + y + 2z = -3: x = 2, y = 3, z = -1.
  const double m[] = {2, 1, -1, 8, -3, -1, 2, -11, -2, 1, 2, -3};
  double x[3] = {0, 0, 0};
  ASSERT_EQ(SolveLinearSystem(3, m, x), kSolved);
  EXPECT_NEAR(x[0], 2, 1e-12);
  EXPECT_NEAR(x[1], 3, 1e-12);
  EXPECT_NEAR(x[2], -1, 1e-12);
  const double zeroRow[] = {1, 2, 3, 0, 0, 5};
  const double dependent[] = {1, 2, 3, 2, 4, 6};
  for (const double* s : {zeroRow, dependent}) {
    double y[2] = {7, 7};
    EXPECT_EQ(SolveLinearSystem(2, s, y), kSingular);
    EXPECT_EQ(y[0], 7);
    EXPECT_EQ(y[1], 7);
  }
}

TEST(SimilarityFit, RecoversTheMotionAndDropsOutliers) {
  // Blocks on a grid moved by a known similarity; every fifth one is an outlier.
  const double p[4] = {2.5, -1.25, 0.01, -0.004};
  std::vector<BlockVector> blocks;
  for (int j = 0; j < 8; ++j) {
    for (int k = 0; k < 12; ++k) {
      BlockVector b;
      b.X = 30 * k + 15 - 180;
      b.Y = 120 - (30 * j + 15);
      b.vx = p[0] + p[2] * b.Y + p[3] * b.X;
      b.vy = p[1] + p[2] * b.X - p[3] * b.Y;
      if ((j * 12 + k) % 5 == 0) b.vx += 9.0;
      blocks.push_back(b);
    }
  }
  double q[4];
  const int inliers = FitSimilarityRobust(blocks, q);
  EXPECT_EQ(inliers, 96 - 20);
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(q[i], p[i], 1e-9);
  for (size_t i = 0; i < blocks.size(); ++i) EXPECT_EQ(blocks[i].flagged, i % 5 != 0) << i;
}

TEST(SimilarityFit, SingularFirstFitGivesZeroMotion) {
  // One block cannot fix four parameters.
  std::vector<BlockVector> one(1);
  one[0].vx = 3;
  one[0].vy = 4;
  double p[4] = {NAN, NAN, NAN, NAN};
  FitSimilarityRobust(one, p);
  for (double v : p) EXPECT_EQ(v, 0.0);
  std::vector<BlockVector> none;
  FitSimilarityRobust(none, p);
  for (double v : p) EXPECT_EQ(v, 0.0);
}

TEST(SimilarityFit, MotionRecordFromParameters) {
  struct Case {
    double p[4];
    double angle, zoom;
  } cases[] = {
      {{1, 2, 0, 0}, 0.0, 1.0},
      {{0, 0, std::sin(0.02), std::cos(0.02) - 1}, 0.02 * 57.29577951308232, 1.0},
      {{0, 0, -std::sin(0.02) * 1.1, std::cos(0.02) * 1.1 - 1}, -0.02 * 57.29577951308232, 1.1},
      {{0, 0, 0, -1}, 0.0, 0.0},  // collapsed: no angle, no division by zero
      {{0, 0, 0, -2}, 180.0, 1.0},
  };
  for (const Case& c : cases) {
    const MotionRecord r = MotionFromParameters(c.p);
    EXPECT_EQ(r.tx, c.p[0]);
    EXPECT_EQ(r.ty, c.p[1]);
    EXPECT_NEAR(r.angle, c.angle, 1e-9);
    EXPECT_NEAR(r.zoom, c.zoom, 1e-12);
  }
  const double bad[4] = {NAN, 0, 0, 0};
  const MotionRecord r = MotionFromParameters(bad);
  EXPECT_EQ(r.tx, 0.0);
  EXPECT_EQ(r.zoom, 1.0);
}

TEST(MotionAnalyzer, RefusesFramesItCannotAnalyse) {
  struct Case {
    int w, h;
  } cases[] = {{38, 240}, {352, 39}, {0, 0}, {-352, 240}, {353, 240}, {8192, 480}};
  for (const Case& c : cases) {
    MotionAnalyzer a;
    std::string reason;
    EXPECT_FALSE(a.Init(c.w, c.h, &reason)) << c.w << "x" << c.h;
    EXPECT_FALSE(reason.empty());
    EXPECT_FALSE(a.Ready());
  }
  MotionAnalyzer a;
  EXPECT_TRUE(a.Init(40, 40, nullptr));
  EXPECT_EQ(a.Levels(), 1);
}

TEST(MotionAnalyzer, StillAndFlatPicturesGiveNoMotion) {
  struct Case {
    int w, h;
    bool flat;
  } cases[] = {{352, 240, false}, {720, 480, false}, {352, 240, true}, {40, 40, false}, {1000, 40, false}};
  for (const Case& c : cases) {
    const std::vector<uint8_t> frame =
        c.flat ? std::vector<uint8_t>(size_t(c.w) * c.h * 2, 90) : TexturedFrame(c.w, c.h, 11);
    MotionAnalyzer a;
    ASSERT_TRUE(a.Init(c.w, c.h, nullptr));
    a.LoadFrame(frame.data(), 0);
    a.LoadFrame(frame.data(), 1);
    const MotionRecord r = a.Measure(1);
    EXPECT_EQ(r.tx, 0.0) << c.w << "x" << c.h;
    EXPECT_EQ(r.ty, 0.0);
    EXPECT_EQ(r.angle, 0.0);
    EXPECT_EQ(r.zoom, 1.0);
    if (c.flat) {
      EXPECT_EQ(a.LastVectors(), 0);
    }
  }
}

// The camera of a shaky clip moves by known sub-pixel shifts, rotations and
// zooms; every measured motion must put the frame's corners within 0.2 pixels
// of where the true motion puts them.
TEST(MotionAccuracy, MeasuredMotionIsWithinAFifthOfAPixel) {
  const base::testing::ScratchDir scratch;
  struct Case {
    int w, h;
    double scale;
  } cases[] = {{720, 480, 1.5}, {352, 240, 3.0}, {704, 576, 1.25}};
  for (const Case& c : cases) {
    stabilizer_test::ShakyClip clip;
    std::string reason;
    ASSERT_TRUE(stabilizer_test::MakeShakyClip(c.w, c.h, c.scale, 40, false, rig::JitterAmplitude(), &clip, &reason))
        << reason;
    CStabilizerEngine engine(stabilizer_test::FreshFolder(scratch, "accuracy"));
    ASSERT_EQ(stabilizer_test::AnalyseClip(engine, clip), kSlotComplete);
    const std::vector<MotionRecord> records = engine.SlotRecords(engine.SlotOf(clip.times[0]));
    ASSERT_EQ(records.size(), clip.frames.size());
    double worst = 0.0;
    for (size_t i = 1; i < records.size(); ++i) {
      const MotionRecord truth = rig::TrueMotion(clip.poses[i - 1], clip.poses[i]);
      const double d = rig::MotionDistance(records[i], truth, c.w, c.h);
      worst = std::fmax(worst, d);
      EXPECT_LT(d, 0.2) << c.w << "x" << c.h << " frame " << i << ": measured (" << records[i].tx << ", "
                        << records[i].ty << ", " << records[i].angle << ", " << records[i].zoom << ") truth ("
                        << truth.tx << ", " << truth.ty << ", " << truth.angle << ", " << truth.zoom << ")";
    }
    std::printf("%dx%d: worst corner error %.3f px\n", c.w, c.h, worst);
  }
}

// With moving parts in the picture (the scene's own motion), the camera
// motion is still found on average within a fifth of a pixel.
TEST(MotionAccuracy, MovingContentStaysAnOutlier) {
  const base::testing::ScratchDir scratch;
  stabilizer_test::ShakyClip clip;
  std::string reason;
  ASSERT_TRUE(stabilizer_test::MakeShakyClip(720, 480, 1.5, 40, true, rig::JitterAmplitude(), &clip, &reason))
      << reason;
  CStabilizerEngine engine(stabilizer_test::FreshFolder(scratch, "moving"));
  ASSERT_EQ(stabilizer_test::AnalyseClip(engine, clip), kSlotComplete);
  const std::vector<MotionRecord> records = engine.SlotRecords(engine.SlotOf(clip.times[0]));
  double sum = 0.0, worst = 0.0;
  for (size_t i = 1; i < records.size(); ++i) {
    const double d = rig::MotionDistance(records[i], rig::TrueMotion(clip.poses[i - 1], clip.poses[i]), 720, 480);
    sum += d;
    worst = std::fmax(worst, d);
  }
  EXPECT_LT(sum / double(records.size() - 1), 0.2);
  EXPECT_LT(worst, 0.5);
}
