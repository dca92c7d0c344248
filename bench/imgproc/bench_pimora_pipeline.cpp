// Frames per second through the plug-in's frame pipeline (frame copy, planar
// conversion, every adjustment on, sharpen and noise reduction, YUY2 result)
// at 704 x 576, against the same kernels called directly on the same frame in
// the same process. Prints "ratio pimora_pipeline_overhead VALUE": the direct
// kernels' time divided by the pipeline's (1.0 means no overhead; higher is better).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "imgproc/deinterlace.h"
#include "imgproc/frame_pipeline.h"
#include "imgproc/sharpen.h"

namespace {

using namespace imgproc;
using Clock = std::chrono::steady_clock;

// Both sides of the comparison work on one synthetic frame of 704 x 576 pixels at two bytes each,
// 811008 bytes. The pipeline gets its work as settings and a filter list, while the direct side
// spells out the same kernels by hand, so a change to one needs the same change to the other or
// the ratio stops measuring overhead.
constexpr int kW = 704, kH = 576;
// The 20, 30, 50, 30 and 15 passed to the direct kernels below must match these values.
const FilterSettings kAllOn{20, 30, 30, 50, 15, 0, 1, 1, 1, 2};
const std::vector<FilterNode> kFilters{{kFilterSharpen, 0, 0}, {kFilterNoiseReduce, 0, 0}};

// The fixed seed gives the same bytes on every run. x counts bytes, not pixels, so a checker block
// is 40 bytes (20 pixels) wide and 30 rows high. Odd rows are 25 brighter, which leaves a comb for
// the deinterlacer. The largest sum is 170 + 25 + 20 = 215, so the cast never wraps.
std::vector<uint8_t> Frame() {
  std::mt19937 rng(1);
  std::vector<uint8_t> p(kW * kH * 2);
  for (size_t i = 0; i < p.size(); ++i) {
    const int x = static_cast<int>(i % (kW * 2)), y = static_cast<int>(i / (kW * 2));
    p[i] = static_cast<uint8_t>((((x / 40 + y / 30) % 2) ? 170 : 60) + (y % 2) * 25 + static_cast<int>(rng() % 21));
  }
  return p;
}

// Kept outside the benchmark function because main prints them after the run; 1e9 seconds loses to
// any real time.
double g_bestPipeline = 1e9, g_bestDirect = 1e9;

void PipelineAgainstKernels(benchmark::State& state) {
  const std::vector<uint8_t> frame = Frame();
  const PluginFrameFormat format{0, kW, kH, 16, kW * 2, 1, kW * kH * 2};
  CFramePipeline pipeline;
  std::atomic<bool> stop{false};
  size_t sent = 0;
  // Adds up only the result size, so receiving a picture costs almost nothing in the timed part.
  const ResultSink sink = [&](uint32_t, const uint8_t*, const BitmapInfoHeader* h) { sent += h->sizeImage; };

  CColorEngine color;
  CEnhanceEngine engine;
  // Once an error is set, the loop below runs no iterations.
  if (!engine.Prepare(kW, kH).Ok()) state.SkipWithError("prepare failed");
  // 4:2:2 halves the chroma width only, so u and v each hold half as many bytes as y. The frame f
  // points into these vectors, so they must not be resized.
  std::vector<uint8_t> input(frame.size()), y(kW * kH), u(kW * kH / 2), v(kW * kH / 2), out(kW * kH * 2);
  const Yuv422Frame f = Yuv422Frame::Packed(y.data(), u.data(), v.data(), kW, kH);

  for (auto _ : state) {
    const auto start = Clock::now();
    (void)pipeline.LoadFrame(frame.data(), format);
    pipeline.Process(kAllOn, kFilters, kWantMain, stop, sink);
    const auto middle = Clock::now();
    // The pipeline copies its input frame, so the direct side pays for a copy too.
    std::memcpy(input.data(), frame.data(), frame.size());
    (void)color.RgbToPlanar(f, input.data(), input.size(), PackedFormat::kYuy2);
    (void)Deinterlace(f.Luma(), DeinterlaceMode::kGreedy);
    (void)color.AdjustBrightnessContrast(f, 20, 30);
    (void)color.AdjustSaturationHue(f, 50, 30);
    (void)color.ApplyGamma(f, 15);
    (void)color.NormalizeLuma(f);
    (void)color.EqualizeLuma(f);
    (void)Sharpen(f.Luma());
    (void)engine.NoiseReduce(f);
    (void)color.PlanarToRgb(out.data(), out.size(), f, PackedFormat::kYuy2);
    benchmark::DoNotOptimize(out.data());
    const auto end = Clock::now();
    g_bestPipeline = std::min(g_bestPipeline, std::chrono::duration<double>(middle - start).count());
    g_bestDirect = std::min(g_bestDirect, std::chrono::duration<double>(end - middle).count());
  }
  benchmark::DoNotOptimize(sent);
  state.counters["pipeline_fps"] = 1.0 / g_bestPipeline;
  state.counters["direct_fps"] = 1.0 / g_bestDirect;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RegisterBenchmark("pimora_pipeline/d1_all_on", PipelineAgainstKernels)->Iterations(40);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::printf("pimora pipeline %.1f frames/s, kernels directly %.1f frames/s\n", 1.0 / g_bestPipeline,
              1.0 / g_bestDirect);
  // With 4 ms direct and 5 ms through the pipeline this prints 0.800.
  std::printf("ratio pimora_pipeline_overhead %.3f\n", g_bestDirect / g_bestPipeline);
  return 0;
}
