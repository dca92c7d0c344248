// What the stabiliser program asks of the engine per frame of a 704 x 576
// recording: analysis (the analysis thread), smoothing of the minute, and
// the warp of every frame (the playback thread), against the rate at which
// the recording plays.
//
//   ratio brolvin_analysis_and_warp_vs_playback   frames per second analysed
//                                                 and warped / 25 frames per
//                                                 second of playback
//
// Above 1, a minute is analysed and shown faster than it plays. Times are the
// calling thread's CPU time (the machine is shared), best of three.
#include <benchmark/benchmark.h>

#include <time.h>

#include <cstdio>
#include <string>
#include <vector>

#include "stabilizer/stabilizer_engine.h"
#include "stabilizer/testing/jitter_clip.h"

namespace {

namespace rig = stabilizer::testing;

constexpr int kW = 704, kH = 576, kFrames = 250, kPlaybackFps = 25;

double ThreadMs() {
  timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

std::vector<std::vector<uint8_t>> g_frames;
std::vector<storage::FileTime> g_times;
double g_bestMs = 1e12;

bool MakeClip(std::string* reason) {
  std::vector<rig::GrayImage> scene;
  if (!rig::LoadSceneClip(&scene, reason)) return false;
  const std::vector<rig::CameraPose> poses = rig::JitterPoses(kFrames, 11, rig::JitterAmplitude());
  storage::FileTime t0;
  storage::SystemTimeToFileTime(storage::MakeSystemTime(2009, 3, 5, 7, 0, 0), t0);
  for (int i = 0; i < kFrames; ++i) {
    std::vector<uint8_t> f(size_t(kW) * kH * 2);
    const int sceneFrame = i % 14 < 8 ? i % 14 : 14 - i % 14;
    rig::RenderFrame(scene[size_t(sceneFrame)], 1.25, poses[size_t(i)], kW, kH, 1.5, 200 + uint32_t(i), f.data());
    g_frames.push_back(std::move(f));
    g_times.push_back(storage::AddMs(t0, int64_t(i) * 1000 / kPlaybackFps));
  }
  return true;
}

void AnalyseSmoothAndWarp(benchmark::State& state) {
  std::vector<uint8_t> out(size_t(kW) * kH * 2);
  for (auto _ : state) {
    stabilizer::CStabilizerEngine engine("/nonexistent-cache");
    engine.SetTimeRange(g_times.front(), g_times.back(), true);
    engine.InitAnalysis(kW, kH);
    engine.SetTimeRange(g_times.front(), g_times.back(), false);
    stabilizer::WarpWorkspace warp;
    const double t0 = ThreadMs();
    for (int i = 0; i < kFrames; ++i) {
      stabilizer::StabFrame f;
      f.width = kW;
      f.height = kH;
      f.source = g_frames[size_t(i)].data();
      f.time = g_times[size_t(i)];
      engine.AnalyseFrame(f);
    }
    engine.SmoothSlot(engine.SlotOf(g_times.front()));
    for (int i = 0; i < kFrames; ++i) {
      stabilizer::StabFrame f;
      f.width = kW;
      f.height = kH;
      f.source = g_frames[size_t(i)].data();
      f.destination = out.data();
      f.time = g_times[size_t(i)];
      benchmark::DoNotOptimize(engine.StabilizeFrame(f, warp));
    }
    const double ms = ThreadMs() - t0;
    if (ms < g_bestMs) g_bestMs = ms;
    state.SetIterationTime(ms / 1e3);
  }
  state.counters["fps"] = kFrames * 1e3 / g_bestMs;
}

}  // namespace

int main(int argc, char** argv) {
  std::string reason;
  if (!MakeClip(&reason)) {
    std::fprintf(stderr, "bench_brolvin_throughput: %s\n", reason.c_str());
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RegisterBenchmark("analyse_smooth_warp_704x576_250_frames", AnalyseSmoothAndWarp)
      ->Iterations(3)
      ->UseManualTime()
      ->Unit(benchmark::kSecond);
  benchmark::RunSpecifiedBenchmarks();
  const double fps = kFrames * 1e3 / g_bestMs;
  std::printf("frames per second analysed, smoothed and warped: %.1f (%.2f ms a frame)\n", fps, g_bestMs / kFrames);
  std::printf("ratio brolvin_analysis_and_warp_vs_playback %.3f\n", fps / kPlaybackFps);
  return 0;
}
