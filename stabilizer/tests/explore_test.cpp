/*
 * Renders 100 jittered frames from known camera poses, runs them through the engine, and prints
 * how far the measured motions lie from the true ones. The accuracy figures are printed, not
 * checked: the checks cover loading the scene, starting the analysis and the result of the last
 * frame. Environment variables vary the run; STATIC, NOROT, NOPAN and VERBOSE count by being set
 * at all, while NOISE carries a number.
 */
#include <gtest/gtest.h>
#include <chrono>
#include <cstdio>
#include "stabilizer/stabilizer_engine.h"
#include "stabilizer/testing/jitter_clip.h"
#include "stabilizer/testing/global_motion.h"

using namespace stabilizer;
using namespace stabilizer::testing;

TEST(Explore, Accuracy) {
  std::vector<GrayImage> scene;
  std::string reason;
  ASSERT_TRUE(LoadSceneClip(&scene, &reason)) << reason;
  struct Case {
    int w, h;
    double k;
  } cases[] = {{720, 480, 1.5}};
  const bool staticScene = getenv("STATIC") != nullptr;
  JitterAmplitude amp;
  if (getenv("NOROT")) {
    amp.angle = 0;
    amp.zoom = 0;
  }
  if (getenv("NOPAN")) amp.panPerFrame = 0;
  for (const Case& c : cases) {
    const int n = 100;
    auto poses = JitterPoses(n, 7, amp);
    std::vector<std::vector<uint8_t>> frames(n, std::vector<uint8_t>(size_t(c.w) * c.h * 2));
    // Runs the scene index to and fro, 0 to 7 and back to 1, so the content never jumps: i = 8
    // takes picture 6, i = 14 picture 0.
    for (int i = 0; i < n; ++i)
      RenderFrame(scene[staticScene ? 0 : (i % 14 < 8 ? i % 14 : 14 - i % 14)], c.k, poses[i], c.w, c.h,
                  getenv("NOISE") ? atof(getenv("NOISE")) : 1.5, 100 + i, frames[i].data());
    CStabilizerEngine engine("/nonexistent");
    FileTime t0 = FileTime::FromTicks(uint64_t(13300000000) * 10000000ULL);
    // Ticks are 100 ns, so frames lie 40 ms apart.
    auto T = [&](int i) { return FileTime::FromTicks(t0.Ticks() + uint64_t(i) * 40 * 10000); };
    engine.SetTimeRange(T(0), T(n - 1), true);
    ASSERT_TRUE(engine.InitAnalysis(c.w, c.h, &reason)) << reason;
    engine.SetTimeRange(T(0), T(n - 1), false);
    auto start = std::chrono::steady_clock::now();
    int r = 0;
    for (int i = 0; i < n; ++i) {
      StabFrame f;
      f.width = c.w;
      f.height = c.h;
      f.source = frames[i].data();
      f.time = T(i);
      r = engine.AnalyseFrame(f);
    }
    double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() / n;
    EXPECT_EQ(r, 100);
    int slot = engine.SlotOf(T(0));
    auto recs = engine.SlotRecords(slot);
    double worst = 0, sum = 0, lkworst = 0, bx = 0, by = 0;
    // Record i is the motion from frame i - 1 to i, so record 0 has no true value to compare with.
    for (int i = 1; i < n; ++i) {
      MotionRecord truth = TrueMotion(poses[i - 1], poses[i]);
      double d = MotionDistance(recs[i], truth, c.w, c.h);
      worst = std::max(worst, d);
      sum += d;
      // Signed sums: random errors cancel here, and a steady drift to one side remains.
      bx += recs[i].tx - truth.tx;
      by += recs[i].ty - truth.ty;
      if (i < 10) {
        MotionRecord lk = EstimateMotion(LumaOf(frames[i - 1].data(), c.w, c.h), LumaOf(frames[i].data(), c.w, c.h));
        lkworst = std::max(lkworst, MotionDistance(lk, truth, c.w, c.h));
      }
      if (d > 0.2 && getenv("VERBOSE"))
        printf("  frame %d d=%.3f meas(%.3f %.3f %.4f %.5f) truth(%.3f %.3f %.4f %.5f) inl %d\n", i, d, recs[i].tx,
               recs[i].ty, recs[i].angle, recs[i].zoom, truth.tx, truth.ty, truth.angle, truth.zoom, 0);
    }
    printf("%dx%d: %.2f ms/frame worst %.3f mean %.3f lkworst %.3f bias %.3f %.3f\n", c.w, c.h, ms, worst,
           sum / (n - 1), lkworst, bx / (n - 1), by / (n - 1));
  }
}
