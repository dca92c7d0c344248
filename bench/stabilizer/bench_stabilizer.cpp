// The stabiliser engine against libvidstab on the same shaky clip, in the
// same run: 10 seconds of 720 x 480 at 25 frames a second, filmed from the
// textured scene clip by a camera with random sub-pixel shifts, rotations and
// zooms on a slow pan (the tests' rig). Both run on one thread; libvidstab
// with its default detection and transform settings (as its ffmpeg filters).
//   ratio stabilizer_analysis_vs_vidstab   libvidstab's detection time per frame / our analysis time per frame
//   ratio stabilizer_warp_vs_vidstab       libvidstab's transform time per frame / our warp time per frame
//   ratio stabilizer_steadiness_vs_vidstab libvidstab's residual motion / ours
// Times are the thread's CPU time, the best of three runs.
// Residual motion: mean corner displacement between consecutive output
// frames, measured by the rig's own estimator (Gauss-Newton on the grey
// values, shared with neither), on the picture less 12 % at each side.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

extern "C" {
#include <vid.stab/libvidstab.h>
}

#include "stabilizer/stabilizer_engine.h"
#include "stabilizer/testing/global_motion.h"
#include "stabilizer/testing/jitter_clip.h"

namespace {

namespace rig = stabilizer::testing;
// Thread CPU time: both sides run on this one thread, and a busy machine
// then slows neither's figures by its waiting.
struct Clock {
  using time_point = double;
  static double now() {
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
  }
};

constexpr int kW = 720, kH = 480, kFrames = 250;

struct Clip {
  std::vector<std::vector<uint8_t>> yuy2;
  std::vector<std::vector<uint8_t>> i420;
  std::vector<storage::FileTime> times;
};
Clip g_clip;

double g_oursAnalyseMs = 1e9, g_vidstabDetectMs = 1e9;
double g_oursWarpMs = 1e9, g_vidstabTransformMs = 1e9;
std::vector<rig::GrayImage> g_oursOut, g_vidstabOut;

int QuietLog(int, const char*, const char*, ...) { return 0; }

double MsSince(Clock::time_point t0) { return Clock::now() - t0; }

bool MakeClip(std::string* reason) {
  std::vector<rig::GrayImage> scene;
  if (!rig::LoadSceneClip(&scene, reason)) return false;
  const std::vector<rig::CameraPose> poses = rig::JitterPoses(kFrames, 7, rig::JitterAmplitude());
  storage::SystemTime st;
  st.wYear = 2023;
  st.wMonth = 5;
  st.wDay = 6;
  st.wHour = 10;
  st.wMinute = 20;
  storage::FileTime t0;
  storage::SystemTimeToFileTime(st, t0);
  for (int i = 0; i < kFrames; ++i) {
    std::vector<uint8_t> f(size_t(kW) * kH * 2);
    const int sceneFrame = i % 14 < 8 ? i % 14 : 14 - i % 14;
    rig::RenderFrame(scene[size_t(sceneFrame)], 1.5, poses[size_t(i)], kW, kH, 1.5, 100 + uint32_t(i), f.data());
    std::vector<uint8_t> p(size_t(kW) * kH * 3 / 2, 128);
    for (size_t k = 0; k < size_t(kW) * kH; ++k) p[k] = f[2 * k];
    g_clip.yuy2.push_back(std::move(f));
    g_clip.i420.push_back(std::move(p));
    g_clip.times.push_back(storage::FileTime::FromTicks(t0.Ticks() + uint64_t(i) * 400000));
  }
  return true;
}

stabilizer::StabFrame FrameAt(int i, uint8_t* destination) {
  stabilizer::StabFrame f;
  f.width = kW;
  f.height = kH;
  f.source = g_clip.yuy2[size_t(i)].data();
  f.destination = destination;
  f.time = g_clip.times[size_t(i)];
  return f;
}

// One iteration: the whole clip through both, frame by frame in turn (our
// analysis of a frame, then libvidstab's detection of it; later our warp of
// a frame, then libvidstab's transform of it), so that both meet the same
// machine load.
void Both(benchmark::State& state) {
  vs_log = QuietLog;
  VSFrameInfo fi;
  vsFrameInfoInit(&fi, kW, kH, PF_YUV420P);
  for (auto _ : state) {
    stabilizer::CStabilizerEngine engine("/nonexistent-cache");
    engine.SetTimeRange(g_clip.times.front(), g_clip.times.back(), true);
    engine.InitAnalysis(kW, kH);
    engine.SetTimeRange(g_clip.times.front(), g_clip.times.back(), false);
    VSMotionDetect md;
    VSMotionDetectConfig mconf = vsMotionDetectGetDefaultConfig("bench");
    mconf.numThreads = 1;
    if (vsMotionDetectInit(&md, &mconf, &fi) != VS_OK) {
      state.SkipWithError("vsMotionDetectInit failed");
      return;
    }
    VSManyLocalMotions motions;
    vs_vector_init(&motions, kFrames);

    double analyse = 0, detect = 0;
    int r = 0;
    for (int i = 0; i < kFrames; ++i) {
      Clock::time_point t0 = Clock::now();
      r = engine.AnalyseFrame(FrameAt(i, nullptr));
      analyse += MsSince(t0);
      VSFrame frame;
      vsFrameFillFromBuffer(&frame, g_clip.i420[size_t(i)].data(), &fi);
      LocalMotions local;
      t0 = Clock::now();
      vsMotionDetection(&md, &local, &frame);
      detect += MsSince(t0);
      vs_vector_append_dup(&motions, &local, sizeof local);
    }
    vsMotionDetectionCleanup(&md);
    const int slot = engine.SlotOf(g_clip.times.front());
    if (r != stabilizer::kSlotComplete || engine.SmoothSlot(slot) != stabilizer::CStabilizerEngine::kSmoothDone) {
      state.SkipWithError("analysis failed");
      return;
    }
    VSTransformData td;
    VSTransformConfig tconf = vsTransformGetDefaultConfig("bench");
    vsTransformDataInit(&td, &tconf, &fi, &fi);
    VSTransformations trans;
    vsTransformationsInit(&trans);
    vsLocalmotions2Transforms(&td, &motions, &trans);
    vsPreprocessTransforms(&td, &trans);

    stabilizer::WarpWorkspace ws;
    std::vector<uint8_t> ours(size_t(kW) * kH * 2), theirs(size_t(kW) * kH * 3 / 2);
    std::vector<rig::GrayImage> oursOut, theirsOut;
    double warp = 0, transform = 0;
    for (int i = 0; i < kFrames; ++i) {
      Clock::time_point t0 = Clock::now();
      engine.StabilizeFrame(FrameAt(i, ours.data()), ws);
      warp += MsSince(t0);
      oursOut.push_back(rig::LumaOf(ours.data(), kW, kH));
      std::copy(g_clip.i420[size_t(i)].begin(), g_clip.i420[size_t(i)].end(), theirs.begin());
      VSFrame frame;
      vsFrameFillFromBuffer(&frame, theirs.data(), &fi);
      t0 = Clock::now();
      vsTransformPrepare(&td, &frame, &frame);
      vsDoTransform(&td, vsGetNextTransform(&td, &trans));
      vsTransformFinish(&td);
      transform += MsSince(t0);
      rig::GrayImage g;
      g.width = kW;
      g.height = kH;
      g.pixels.assign(theirs.begin(), theirs.begin() + long(kW) * kH);
      theirsOut.push_back(std::move(g));
    }
    vsTransformationsCleanup(&trans);
    vsTransformDataCleanup(&td);
    for (int i = 0; i < vs_vector_size(&motions); ++i) vs_vector_del(VSMLMGet(&motions, i));
    vs_vector_del(&motions);
    g_oursAnalyseMs = std::min(g_oursAnalyseMs, analyse / kFrames);
    g_oursWarpMs = std::min(g_oursWarpMs, warp / kFrames);
    g_vidstabDetectMs = std::min(g_vidstabDetectMs, detect / kFrames);
    g_vidstabTransformMs = std::min(g_vidstabTransformMs, transform / kFrames);
    g_oursOut = std::move(oursOut);
    g_vidstabOut = std::move(theirsOut);
  }
  state.counters["ours_analyse_ms"] = g_oursAnalyseMs;
  state.counters["vidstab_detect_ms"] = g_vidstabDetectMs;
  state.counters["ours_warp_ms"] = g_oursWarpMs;
  state.counters["vidstab_transform_ms"] = g_vidstabTransformMs;
}

}  // namespace

int main(int argc, char** argv) {
  std::string reason;
  if (!MakeClip(&reason)) {
    std::fprintf(stderr, "bench_stabilizer: %s\n", reason.c_str());
    return 1;
  }
  benchmark::RegisterBenchmark("stabilise_720x480_250_frames", Both)->Iterations(3)->Unit(benchmark::kSecond);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  if (g_oursOut.empty() || g_vidstabOut.empty()) return 1;

  std::vector<rig::GrayImage> input;
  for (const auto& f : g_clip.yuy2) input.push_back(rig::LumaOf(f.data(), kW, kH));
  const double shaky = rig::MeanInterFrameMotion(input);
  const double ours = rig::MeanInterFrameMotion(g_oursOut);
  const double vidstab = rig::MeanInterFrameMotion(g_vidstabOut);
  std::printf("analysis ms per frame: ours %.2f, libvidstab %.2f\n", g_oursAnalyseMs, g_vidstabDetectMs);
  std::printf("warp ms per frame: ours %.2f, libvidstab %.2f\n", g_oursWarpMs, g_vidstabTransformMs);
  std::printf("residual inter-frame motion (px): shaky input %.2f, ours %.2f, libvidstab %.2f\n", shaky, ours, vidstab);
  std::printf("ratio stabilizer_analysis_vs_vidstab %.3f\n", g_vidstabDetectMs / g_oursAnalyseMs);
  std::printf("ratio stabilizer_warp_vs_vidstab %.3f\n", g_vidstabTransformMs / g_oursWarpMs);
  std::printf("ratio stabilizer_steadiness_vs_vidstab %.3f\n", vidstab / ours);
  return 0;
}
