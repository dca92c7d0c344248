// Frame warping: the bicubic table, exact copies and shifts, the black
// border, a rotation against an analytic picture, warps on several threads,
// and the playback delay by frame rate.
#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include "stabilizer/frame_warp.h"
#include "stabilizer/path_smoothing.h"
#include "stabilizer/slot_clock.h"
#include "stabilizer/testing/engine_test_support.h"

using namespace stabilizer;
using stabilizer_test::TexturedFrame;

namespace {

constexpr int64_t kOne = int64_t(1) << 26;

uint8_t Luma(const std::vector<uint8_t>& f, int w, int x, int y) { return f[(size_t(y) * w + x) * 2]; }

}  // namespace

TEST(BicubicTable, KnownWeights) {
  const BicubicTable& t = DefaultBicubicTable();
  ASSERT_EQ(t.size(), 1024u);
  // Taps +2, +1, 0, -1 in Q14; a = -0.6.
  EXPECT_EQ(t[0], (std::array<int32_t, 4>{0, 0, 16384, 0}));
  EXPECT_EQ(t[512], (std::array<int32_t, 4>{-1229, 9421, 9421, -1229}));
  // t = 0.25: w(+2) = -0.6 (1/16 - 1/64) = -0.028125, w(-1) = -0.6 (1/64 - 1/8 + 1/4) = -0.084375.
  EXPECT_EQ(t[256][0], -461);
  EXPECT_EQ(t[256][3], -1382);
  for (const auto& w : t) EXPECT_NEAR(w[0] + w[1] + w[2] + w[3], 16384, 2);
}

TEST(Warp, IdentityCopiesAndIntegerShiftsMovePixelsExactly) {
  const int w = 96, h = 64;
  const std::vector<uint8_t> src = TexturedFrame(w, h, 21);
  WarpWorkspace ws;
  std::vector<uint8_t> out(src.size());
  WarpFrameBicubic(out.data(), src.data(), w, h, IdentityMatrix(), ws);
  EXPECT_EQ(out, src);

  // Source three columns right and two rows up of each output pixel.
  CorrectionMatrix shift = IdentityMatrix();
  shift.m[0] = 3 * kOne;
  shift.m[1] = -2 * kOne;
  WarpFrameBicubic(out.data(), src.data(), w, h, shift, ws);
  for (int y = 2; y < h; ++y) {
    for (int x = 0; x + 3 < w; ++x) ASSERT_EQ(Luma(out, w, x, y), Luma(src, w, x + 3, y - 2)) << x << "," << y;
  }
  // The same picture in place (destination = source).
  std::vector<uint8_t> inPlace = src;
  WarpFrameBicubic(inPlace.data(), inPlace.data(), w, h, shift, ws);
  std::vector<uint8_t> copy(src.size());
  WarpFrameBicubic(copy.data(), src.data(), w, h, shift, ws);
  EXPECT_EQ(inPlace, copy);
}

TEST(Warp, FarOutsideTheFrameIsBlack) {
  const int w = 64, h = 48;
  const std::vector<uint8_t> src = TexturedFrame(w, h, 5);
  CorrectionMatrix far = IdentityMatrix();
  far.m[0] = 200 * kOne;  // every sample more than 3 pixels right of the frame
  WarpWorkspace ws;
  std::vector<uint8_t> out(src.size(), 7);
  WarpFrameBicubic(out.data(), src.data(), w, h, far, ws);
  for (size_t i = 0; i < out.size(); i += 4) {
    ASSERT_EQ(out[i], 0);
    ASSERT_EQ(out[i + 1], 128);
    ASSERT_EQ(out[i + 2], 0);
    ASSERT_EQ(out[i + 3], 128);
  }
}

// A smooth analytic picture rotated and zoomed by the correction matrix of
// the smoothing: every inner output pixel must show the picture's value at
// the position the correction maps it to.
TEST(Warp, RotationMatchesTheAnalyticPicture) {
  const int w = 320, h = 240;
  auto picture = [](double x, double y) {  // x, y: continuous, pixel centres at +0.5
    return 128 + 60 * std::sin(x * 0.11) * std::cos(y * 0.07) + 30 * std::sin((x + y) * 0.05);
  };
  std::vector<uint8_t> src(size_t(w) * h * 2, 128);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) src[(size_t(y) * w + x) * 2] = uint8_t(std::lround(picture(x + 0.5, y + 0.5)));
  }
  const CorrectionGeometry geo(w, h);
  const double angle = 3.0, zoom = 0.97, dx = 4.5, dy = -2.25;
  WarpWorkspace ws;
  std::vector<uint8_t> out(src.size());
  WarpFrameBicubic(out.data(), src.data(), w, h, geo.BuildCorrectionMatrix(angle, zoom, dx, dy), ws);
  double worst = 0;
  for (int y = 20; y < h - 20; ++y) {
    for (int x = 20; x < w - 20; ++x) {
      double px, py;
      geo.MapPoint(angle, zoom, dx, dy, x + 0.5, y + 0.5, &px, &py);
      worst = std::fmax(worst, std::fabs(Luma(out, w, x, y) - picture(px, py)));
    }
  }
  EXPECT_LT(worst, 2.5);
}

TEST(Warp, WarpsOnSeveralThreadsAtOnceAgreeWithOneAtATime) {
  const int w = 352, h = 240;
  const CorrectionGeometry geo(w, h);
  std::vector<std::vector<uint8_t>> frames, expected, results(4);
  for (int i = 0; i < 4; ++i) {
    frames.push_back(TexturedFrame(w, h, 40 + uint32_t(i)));
    WarpWorkspace ws;
    expected.emplace_back(frames[i].size());
    WarpFrameBicubic(expected[i].data(), frames[i].data(), w, h, geo.BuildCorrectionMatrix(i, 0.98, i, -i), ws);
  }
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i) {
    threads.emplace_back([&, i] {
      WarpWorkspace ws;
      results[i].resize(frames[i].size());
      for (int k = 0; k < 20; ++k) {
        WarpFrameBicubic(results[i].data(), frames[i].data(), w, h, geo.BuildCorrectionMatrix(i, 0.98, i, -i), ws);
      }
    });
  }
  for (std::thread& t : threads) t.join();
  for (int i = 0; i < 4; ++i) EXPECT_EQ(results[i], expected[i]) << i;
}

TEST(PlaybackDelay, FollowsTheSlotsFrameRate) {
  SlotClock clock;
  clock.SetFileTimes(stabilizer_test::MakeTime(2023, 1, 2, 9, 0, 10, 0),
                     stabilizer_test::MakeTime(2023, 1, 2, 9, 5, 30, 0));
  struct Case {
    int slot, frames, delay;
  } cases[] = {
      {2, 1500, 24},  // 25 frames a second over a whole minute
      {2, 60, 400},   // 1 a second
      {2, 300, 120},  // 5
      {2, 600, 60},   // 10
      {2, 900, 40},   // 15
      {2, 1200, 30},  // 20
      {2, 1800, 20},  // 30
      {2, 2100, 20},  // 35: past the table, the shortest delay
      {2, 2400, 20},  // 40
      {0, 1250, 24},  // first minute: 50 seconds from second 10
      {5, 30, 400},   // last minute: 30 seconds up to second 30
      {5, 0, 400},
  };
  for (const Case& c : cases) EXPECT_EQ(clock.PlaybackDelay(c.slot, c.frames), c.delay) << c.slot << " " << c.frames;
  // A slot whose frames span under two seconds plays at 40 ms.
  clock.SetFileTimes(stabilizer_test::MakeTime(2023, 1, 2, 9, 0, 0, 0),
                     stabilizer_test::MakeTime(2023, 1, 2, 9, 0, 1, 500));
  EXPECT_EQ(clock.PlaybackDelay(0, 200), 40);
}
