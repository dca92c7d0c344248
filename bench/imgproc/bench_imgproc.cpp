// Speed of the image-processing kernels against the nearest ffmpeg filter
// (libavfilter, in this process) on the same frame, at 704 x 576 and
// 1920 x 1080. The frame is a fixture frame (fixtures/media) scaled to size
// with a little grain, as planar YUV 4:2:2 (and RGB24 for the ffmpeg filters
// that only take RGB). Each iteration runs our kernel once on a fresh copy of
// the frame (the copy is not timed) and pushes the frame through the ffmpeg
// filter graph once; the fastest run of each counts, since other work on the
// machine only ever slows a run down. Prints one "ratio NAME VALUE" line per
// kernel and size: the ffmpeg filter's time divided by ours (higher is better).
#include <benchmark/benchmark.h>

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
}

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "base/testing/file_bytes.h"
#include "base/testing/scratch_dir.h"
#include "imgproc/color_engine.h"
#include "imgproc/deinterlace.h"
#include "imgproc/enhance_engine.h"
#include "imgproc/sharpen.h"

namespace {

using namespace imgproc;
using Clock = std::chrono::steady_clock;

struct Size {
  const char* name;
  int width, height;
};
const Size kSizes[] = {{"d1", 704, 576}, {"hd", 1920, 1080}};

// The fixture frame at a size, as yuv422p and rgb24 bytes.
struct Picture {
  int width = 0, height = 0;
  std::vector<uint8_t> yuv422, rgb24;
};
std::map<std::string, Picture> g_pictures;
std::map<std::string, double> g_ratios;

std::vector<uint8_t> Decode(const Size& size, const char* pixelFormat) {
  const base::testing::ScratchDir scratch("bench_imgproc");
  const std::string path = scratch.Path(std::string(size.name) + "_" + pixelFormat + ".raw");
  const std::string command = "ffmpeg -hide_banner -loglevel error -y -i " SUITE_SOURCE_DIR
                              "/fixtures/media/d1h_720x288_12.m4v -vf \"select=eq(n\\,30),scale=" +
                              std::to_string(size.width) + ":" + std::to_string(size.height) +
                              ",noise=alls=6:allf=t\" -frames:v 1 -pix_fmt " + pixelFormat + " -f rawvideo " + path;
  if (std::system(command.c_str()) != 0) return {};
  return base::testing::ReadFileBytes(path);
}

// One ffmpeg filter graph: buffer source -> filter -> buffer sink, fed the same frame each time.
class Peer {
 public:
  Peer(const std::string& filter, const Picture& picture, bool rgb) {
    const AVPixelFormat format = rgb ? AV_PIX_FMT_RGB24 : AV_PIX_FMT_YUV422P;
    graph_ = avfilter_graph_alloc();
    graph_->nb_threads = 1;
    char args[256];
    std::snprintf(args, sizeof args, "video_size=%dx%d:pix_fmt=%d:time_base=1/25:pixel_aspect=1/1", picture.width,
                  picture.height, format);
    AVFilterInOut* outputs = avfilter_inout_alloc();
    AVFilterInOut* inputs = avfilter_inout_alloc();
    ok_ =
        avfilter_graph_create_filter(&source_, avfilter_get_by_name("buffer"), "in", args, nullptr, graph_) >= 0 &&
        avfilter_graph_create_filter(&sink_, avfilter_get_by_name("buffersink"), "out", nullptr, nullptr, graph_) >= 0;
    if (ok_) {
      outputs->name = av_strdup("in");
      outputs->filter_ctx = source_;
      inputs->name = av_strdup("out");
      inputs->filter_ctx = sink_;
      ok_ = avfilter_graph_parse_ptr(graph_, filter.c_str(), &inputs, &outputs, nullptr) >= 0 &&
            avfilter_graph_config(graph_, nullptr) >= 0;
    }
    avfilter_inout_free(&inputs);
    avfilter_inout_free(&outputs);
    frame_ = av_frame_alloc();
    frame_->format = format;
    frame_->width = picture.width;
    frame_->height = picture.height;
    ok_ = ok_ && av_frame_get_buffer(frame_, 0) >= 0;
    if (ok_) {
      const std::vector<uint8_t>& bytes = rgb ? picture.rgb24 : picture.yuv422;
      const uint8_t* src[4] = {};
      int srcLines[4] = {};
      av_image_fill_arrays(const_cast<uint8_t**>(src), srcLines, bytes.data(), format, picture.width, picture.height,
                           1);
      av_image_copy(frame_->data, frame_->linesize, src, srcLines, format, picture.width, picture.height);
    }
    out_ = av_frame_alloc();
    // Filters that look at neighbouring frames answer after the first ones.
    for (int i = 0; ok_ && i < 3; ++i) Push();
  }
  ~Peer() {
    av_frame_free(&frame_);
    av_frame_free(&out_);
    avfilter_graph_free(&graph_);
  }
  bool Ok() const { return ok_; }

  // Pushes the frame and takes one filtered frame out; false when none came.
  bool Run() {
    Push();
    const int got = av_buffersink_get_frame(sink_, out_);
    av_frame_unref(out_);
    return got >= 0;
  }

 private:
  void Push() {
    frame_->pts = pts_++;
    if (av_buffersrc_add_frame_flags(source_, frame_, AV_BUFFERSRC_FLAG_KEEP_REF) < 0) ok_ = false;
  }

  AVFilterGraph* graph_ = nullptr;
  AVFilterContext* source_ = nullptr;
  AVFilterContext* sink_ = nullptr;
  AVFrame* frame_ = nullptr;
  AVFrame* out_ = nullptr;
  int64_t pts_ = 0;
  bool ok_ = false;
};

struct Kernel {
  const char* name;
  const char* peerFilter;
  bool peerRgb;
  std::function<Status(const Yuv422Frame&)> run;
};

const CColorEngine& Colour() {
  static const CColorEngine engine;
  return engine;
}

std::vector<Kernel> Kernels(CEnhanceEngine& engine) {
  return {
      {"brightness_contrast", "eq=brightness=0.08:contrast=1.3", false,
       [](const Yuv422Frame& f) { return Colour().AdjustBrightnessContrast(f, 20, 30); }},
      {"saturation_hue", "hue=h=30:s=1.5", false,
       [](const Yuv422Frame& f) { return Colour().AdjustSaturationHue(f, 50, 30); }},
      {"gray", "hue=s=0", false, [](const Yuv422Frame& f) { return Colour().GrayScale(f); }},
      {"gamma", "eq=gamma=1.5", false, [](const Yuv422Frame& f) { return Colour().ApplyGamma(f, 15); }},
      {"normalize", "normalize", true, [](const Yuv422Frame& f) { return Colour().NormalizeLuma(f); }},
      {"equalize", "histeq", true, [](const Yuv422Frame& f) { return Colour().EqualizeLuma(f); }},
      {"deinterlace_bob", "pp=lb", false, [](const Yuv422Frame& f) { return DeinterlaceBlend(f.Luma()); }},
      {"deinterlace_greedy", "yadif=mode=0", false, [](const Yuv422Frame& f) { return DeinterlaceGreedy(f.Luma()); }},
      {"sharpen", "unsharp=3:3:1.0:3:3:0", false, [](const Yuv422Frame& f) { return Sharpen(f.Luma()); }},
      {"noise_reduce", "vaguedenoiser=threshold=16:method=garrote:nsteps=3", false,
       [&engine](const Yuv422Frame& f) { return engine.NoiseReduce(f); }},
  };
}

void OursAgainstFfmpeg(benchmark::State& state, const Kernel& kernel, const Size& size, CEnhanceEngine* engine) {
  const Picture& picture = g_pictures[size.name];
  if (kernel.run == nullptr || !engine->Prepare(size.width, size.height).Ok()) {
    state.SkipWithError("cannot prepare");
    return;
  }
  Peer peer(kernel.peerFilter, picture, kernel.peerRgb);
  if (!peer.Ok()) {
    state.SkipWithError("ffmpeg filter graph failed");
    return;
  }
  std::vector<uint8_t> work(picture.yuv422.size());
  const size_t luma = static_cast<size_t>(size.width) * size.height;
  const Yuv422Frame frame =
      Yuv422Frame::Packed(work.data(), work.data() + luma, work.data() + luma + luma / 2, size.width, size.height);
  double bestOurs = 1e9, bestPeer = 1e9;
  for (auto _ : state) {
    std::memcpy(work.data(), picture.yuv422.data(), work.size());
    const auto start = Clock::now();
    const Status status = kernel.run(frame);
    const auto middle = Clock::now();
    const bool peerRan = peer.Run();
    const auto end = Clock::now();
    if (!status.Ok() || !peerRan) {
      state.SkipWithError(status.Ok() ? "ffmpeg filter gave no frame" : status.Reason().c_str());
      return;
    }
    bestOurs = std::min(bestOurs, std::chrono::duration<double>(middle - start).count());
    bestPeer = std::min(bestPeer, std::chrono::duration<double>(end - middle).count());
  }
  state.counters["ours_ms"] = bestOurs * 1e3;
  state.counters["ffmpeg_ms"] = bestPeer * 1e3;
  g_ratios[std::string(kernel.name) + "_" + size.name] = bestPeer / bestOurs;
}

}  // namespace

int main(int argc, char** argv) {
  av_log_set_level(AV_LOG_ERROR);
  for (const Size& size : kSizes) {
    Picture& p = g_pictures[size.name];
    p.width = size.width;
    p.height = size.height;
    p.yuv422 = Decode(size, "yuv422p");
    p.rgb24 = Decode(size, "rgb24");
    const size_t area = static_cast<size_t>(size.width) * size.height;
    if (p.yuv422.size() != 2 * area || p.rgb24.size() != 3 * area) {
      std::fprintf(stderr, "could not decode the fixture frame at %s\n", size.name);
      return 1;
    }
  }
  static CEnhanceEngine engine;
  static const std::vector<Kernel> kernels = Kernels(engine);
  for (const Kernel& kernel : kernels) {
    for (const Size& size : kSizes) {
      benchmark::RegisterBenchmark((std::string(kernel.name) + "/" + size.name).c_str(), OursAgainstFfmpeg, kernel,
                                   size, &engine)
          ->MinTime(0.5)
          ->Unit(benchmark::kMillisecond);
    }
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  for (const auto& [name, ratio] : g_ratios) std::printf("ratio imgproc_%s %.3f\n", name.c_str(), ratio);
  return 0;
}
