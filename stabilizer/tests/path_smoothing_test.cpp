// Path smoothing and automatic zoom: the direct solve against the sweeps it
// replaces, the bounds, the ends, short slots and the correction matrices.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "stabilizer/path_smoothing.h"

using namespace stabilizer;

namespace {

// The Gauss-Seidel sweeps of the smoother, run to convergence: the fixed
// point the direct solve must reach.
std::vector<double> Sweeps(const std::vector<double>& x, const std::vector<double>& w, bool pinned) {
  const int n = int(x.size());
  std::vector<double> y(x.size(), 0.0);
  for (int sweep = 0; sweep < 2000000; ++sweep) {
    double change = 0.0;
    for (int j = 0; j < n; ++j) {
      const double old = y[j];
      if (j > 0 && j < n - 1) {
        // Weighted mean of the sample and its two neighbours, using the left value of this sweep
        // and the right value of the last. With w = 0.5, x = 6 and neighbours 2 and 4 it gives (2
        // + 3 + 4) / 2.5 = 3.6; a larger w pulls the result towards x.
        y[j] = (y[j - 1] + w[j] * x[j] + y[j + 1]) / (w[j] + 2);
      } else if (pinned) {
        y[j] = x[j];
      } else if (j == 0) {
        // A free end continues the straight line through the next two values. This needs at least
        // three samples, and with exactly three both ends state the same equation, so the callers
        // use five or more.
        y[0] = 2 * y[1] - y[2];
      } else {
        y[n - 1] = 2 * y[n - 2] - y[n - 3];
      }
      change += std::fabs(y[j] - old);
    }
    // The change is summed over the whole series, so the sweeps stop only when no value moves
    // noticeably; the sweep limit ends the loop if rounding keeps it from settling.
    if (change < 1e-13) break;
  }
  return y;
}

// A straight ramp of 0.3 a frame with independent noise of up to jitter on either side. The noise
// does not accumulate, so a sample never strays further than jitter from the ramp.
std::vector<double> RandomWalk(int n, uint32_t seed, double jitter) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(-1, 1);
  std::vector<double> x(static_cast<size_t>(n));
  double pos = 0;
  for (int i = 0; i < n; ++i) {
    pos += 0.3;
    x[i] = pos + jitter * u(rng);
  }
  return x;
}

}  // namespace

TEST(SmoothingSolver, DirectSolveReachesTheFixedPointOfTheSweeps) {
  for (bool pinned : {true, false}) {
    for (int n : {5, 9, 16}) {
      const std::vector<double> x = RandomWalk(n, 5 + n, 4.0);
      std::vector<double> w(x.size());
      // Weights cycle through 0.5, 0.75 and 1.0, so a solver that used a neighbour's weight would
      // miss the reference.
      for (int i = 0; i < n; ++i) w[i] = 0.5 + 0.25 * (i % 3);
      std::vector<double> y(x.size());
      ASSERT_TRUE(SolveSmoothingSystem(n, x.data(), y.data(), w.data(), pinned));
      const std::vector<double> ref = Sweeps(x, w, pinned);
      for (int i = 0; i < n; ++i) EXPECT_NEAR(y[i], ref[i], 1e-7) << "n " << n << " pinned " << pinned << " i " << i;
    }
  }
}

TEST(SmoothingSolver, ShortSeriesNeverReachOutsideTheirValues) {
  // Two and three frames: no neighbours to extrapolate from beyond the series.
  const double x[3] = {4, 7, 5};
  const double w[3] = {0.1, 0.1, 0.1};
  double y[3] = {-1, -1, -1};
  ASSERT_TRUE(SolveSmoothingSystem(2, x, y, w, false));
  EXPECT_EQ(y[0], 4);
  EXPECT_EQ(y[1], 7);
  // With three free frames both end rules say y0 + y2 = 2 y1. That fixes the middle at its own
  // sample, 7, but leaves the ends open; the solver must settle them at 7 as well instead of
  // failing as singular.
  ASSERT_TRUE(SolveSmoothingSystem(3, x, y, w, false));
  EXPECT_EQ(y[0], 7);
  EXPECT_EQ(y[2], 7);
  ASSERT_TRUE(SolveSmoothingSystem(1, x, y, w, true));
  EXPECT_EQ(y[0], 4);
}

TEST(SmoothTrajectory, InnerFramesStayWithinTheBoundAtEveryLevel) {
  const std::vector<double> x = RandomWalk(1500, 9, 30.0);
  for (int level = 0; level < kSmoothnessLevels; ++level) {
    const double lambda = 10.0 / WeightsForLevel(level).x;
    // 36 pixels, more than the noise of 30, so the ramp under the noise is itself within reach of
    // every inner sample.
    const double bound = 0.05 * 720;
    std::vector<double> y(x.size());
    ASSERT_TRUE(SmoothTrajectory(int(x.size()), x.data(), y.data(), lambda, bound, true)) << level;
    EXPECT_EQ(y.front(), x.front());
    EXPECT_EQ(y.back(), x.back());
    double roughIn = 0, roughOut = 0;
    // Roughness is the sum of absolute second differences. The steady ramp adds nothing to it, so
    // the comparison measures only the jitter that is left.
    for (size_t i = 1; i + 1 < x.size(); ++i) {
      EXPECT_LE(std::fabs(y[i] - x[i]), bound) << level << " " << i;
      roughIn += std::fabs(x[i + 1] - 2 * x[i] + x[i - 1]);
      roughOut += std::fabs(y[i + 1] - 2 * y[i] + y[i - 1]);
    }
    EXPECT_LT(roughOut, roughIn / (level == 0 ? 2 : 4)) << level;
  }
}

TEST(SmoothTrajectory, GivesUpAfterTheRoundLimitAndRefusesBadInput) {
  const std::vector<double> x = RandomWalk(200, 4, 30.0);
  std::vector<double> y(x.size());
  // Noise of up to 30 against a bound of 0.5, with only three rounds allowed: the call must report
  // failure rather than return a path outside the bound.
  EXPECT_FALSE(SmoothTrajectory(int(x.size()), x.data(), y.data(), 1e-4, 0.5, true, 3));
  std::vector<double> bad = x;
  // One NaN would spread through the whole solve, so a single bad sample has to refuse the series.
  bad[50] = NAN;
  EXPECT_FALSE(SmoothTrajectory(int(bad.size()), bad.data(), y.data(), 1e-4, 0.5, true));
}

TEST(BorderZoom, NoCorrectionZoomsInJustBelowOne) {
  const CorrectionGeometry geo(720, 480);
  const double z = geo.MaxBorderFreeZoom(0, 0, 0);
  EXPECT_LT(z, 479.0 / 480.0);
  EXPECT_GT(z, 479.0 / 480.0 * 0.999);
  // A point that stays inside at the first midpoint ends the search there.
  EXPECT_DOUBLE_EQ(geo.MaxZoomForCorner(0, 0, 0, 360, 240), 5.05);
  // A shift needs a smaller source area: the zoom drops with it.
  EXPECT_LT(geo.MaxBorderFreeZoom(0, 20, 0), z - 0.04);
  // Turned by 2 degrees, the half height needed is about 360 sin 2 + 240 cos 2 = 252.4, so the
  // zoom can be at most about 240 / 252.4 = 0.951.
  EXPECT_LT(geo.MaxBorderFreeZoom(2.0, 0, 0), z - 0.04);
}

TEST(CorrectionMatrix, KnownMatrices) {
  const CorrectionGeometry geo(720, 480);
  const int64_t one = int64_t(1) << 26;
  struct Case {
    double angle, zoom, dx, dy;
    int64_t m[6];
  } cases[] = {
      // No correction: each output pixel takes its own source pixel.
      {0, 1, 0, 0, {0, 0, one, 0, 0, one}},
      // Shift right 3.25 and up 1.5 (y up): the source lies right and below.
      {0, 1, 3.25, 1.5, {3 * one + one / 4, -(one + one / 2), one, 0, 0, one}},
      // Zoom 0.5 about the centre: (0, 0) samples (180 - 0.25, 120 - 0.25).
      {0, 0.5, 0, 0, {180 * one - one / 4, 120 * one - one / 4, one / 2, 0, 0, one / 2}},
  };
  // Entries are in units of 2^-26 pixel: m[0] and m[1] are the source column and row of output
  // pixel (0, 0), m[2] and m[3] their steps per output column, m[4] and m[5] per output row.
  // Positions refer to pixel centres, hence the quarter pixel at zoom 0.5: 360 + 0.5 * (0.5 - 360)
  // = 180.25, less 0.5 gives 179.75.
  for (const Case& c : cases) {
    const CorrectionMatrix m = geo.BuildCorrectionMatrix(c.angle, c.zoom, c.dx, c.dy);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(m.m[i], c.m[i]) << c.angle << " " << c.zoom << " " << c.dx << " " << i;
  }
  // A quarter turn counter-clockwise: the source column grows down the
  // output rows and the source row falls along the output columns.
  const CorrectionMatrix q = geo.BuildCorrectionMatrix(90, 1, 0, 0);
  // The cosine of 90 degrees is not exactly zero in floating point, so the entries may be a few
  // units off.
  EXPECT_NEAR(double(q.m[2]), 0, 4);
  EXPECT_NEAR(double(q.m[3]), double(-one), 4);
  EXPECT_NEAR(double(q.m[4]), double(one), 4);
  EXPECT_NEAR(double(q.m[5]), 0, 4);
  EXPECT_EQ(IdentityMatrix().m[2], one);
}

TEST(SlotPath, ConstantMotionNeedsNoCorrection) {
  std::vector<MotionRecord> records(300);
  // Equal motion in every frame adds up to a straight camera path, which has no roughness to
  // remove.
  for (MotionRecord& r : records) r = MotionRecord{2.0, -0.5, 0.01, 1.0};
  const SlotPath path = SmoothSlotPath(records.data(), int(records.size()), 720, 480, 2);
  ASSERT_TRUE(path.smoothed);
  for (const Correction& c : path.corrections) {
    EXPECT_NEAR(c.dx, 0, 1e-6);
    EXPECT_NEAR(c.dy, 0, 1e-6);
    EXPECT_NEAR(c.angle, 0, 1e-6);
    // The zoom still stays just below 1, as it does for a frame with no correction at all.
    EXPECT_NEAR(c.zoom, CorrectionGeometry(720, 480).MaxBorderFreeZoom(0, 0, 0), 1e-9);
  }
}

TEST(SlotPath, JitterIsCorrectedWithinTheBoundsAndEndsArePinned) {
  std::mt19937 rng(17);
  std::uniform_real_distribution<double> u(-1, 1);
  std::vector<MotionRecord> records(1500);
  for (MotionRecord& r : records) r = MotionRecord{6 * u(rng), 6 * u(rng), 0.8 * u(rng), 1.0};
  for (int level = 0; level < kSmoothnessLevels; ++level) {
    const SlotPath path = SmoothSlotPath(records.data(), int(records.size()), 720, 480, level);
    ASSERT_TRUE(path.smoothed) << level;
    ASSERT_EQ(path.corrections.size(), records.size());
    const CorrectionGeometry geo(720, 480);
    for (size_t j = 0; j < records.size(); ++j) {
      const Correction& c = path.corrections[j];
      // Pinned ends keep their measured position, so their correction is exactly zero, not merely
      // small.
      if (j == 0 || j + 1 == records.size()) {
        EXPECT_EQ(c.dx, 0.0);
        EXPECT_EQ(c.dy, 0.0);
        EXPECT_EQ(c.angle, 0.0);
        continue;
      }
      EXPECT_LE(std::fabs(c.dx), 0.05 * 720) << level << " " << j;
      EXPECT_LE(std::fabs(c.dy), 0.05 * 480) << level << " " << j;
      EXPECT_LE(std::fabs(c.angle), 5.0) << level << " " << j;
      const double zmax = geo.MaxBorderFreeZoom(c.angle, c.dx, c.dy);
      // The zoom is bounded as a ratio, hence the logarithms: for a border-free zoom of 0.9 it may
      // lie between 0.783 and 1.035. The 1e-12 allows for rounding.
      EXPECT_LE(std::fabs(std::log(c.zoom) - std::log(zmax)), std::log(1.15) + 1e-12) << level << " " << j;
    }
  }
}

TEST(SlotPath, OneAndTwoFrameSlotsGetUncorrectedMatrices) {
  // The first record is all zeros, zoom included, so a zoom of 0 there must not reach the result
  // through a product or a logarithm.
  const MotionRecord records[2] = {{0, 0, 0, 0}, {5, 5, 1, 1}};
  for (int n : {1, 2}) {
    const SlotPath path = SmoothSlotPath(records, n, 352, 240, 2);
    ASSERT_TRUE(path.smoothed) << n;
    ASSERT_EQ(path.matrices.size(), size_t(n));
    for (const Correction& c : path.corrections) {
      EXPECT_EQ(c.dx, 0.0);
      EXPECT_EQ(c.angle, 0.0);
      EXPECT_GT(c.zoom, 0.99);
      EXPECT_LT(c.zoom, 1.0);
    }
  }
}

TEST(SlotPath, AGivenUpSlotShowsItsFramesUncorrected) {
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> u(-1, 1);
  std::vector<MotionRecord> records(400);
  for (MotionRecord& r : records) r = MotionRecord{40 * u(rng), 40 * u(rng), 0, 1};
  // The last argument allows only two rounds, too few for shifts of up to 40 pixels a frame. The
  // slot must still deliver one matrix for each frame, each the exact identity, without even the
  // slight zoom of an uncorrected frame.
  const SlotPath path = SmoothSlotPath(records.data(), int(records.size()), 720, 480, 4, 2);
  EXPECT_FALSE(path.smoothed);
  ASSERT_EQ(path.matrices.size(), records.size());
  for (const CorrectionMatrix& m : path.matrices) {
    for (int i = 0; i < 6; ++i) EXPECT_EQ(m.m[i], IdentityMatrix().m[i]);
  }
}
