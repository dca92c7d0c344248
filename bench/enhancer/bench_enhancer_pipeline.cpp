// The enhancer's pipeline at 704 x 576: a record file of 48 real MPEG-4
// frames decoded by the codec bridge alone (the yardstick), and played by the
// player through the request and reply queues with the plug-in in the loop:
// an echo plug-in that answers each frame at once (what the queues, the frame
// gate and the result copies cost), and the plug-in's own worker at neutral
// settings (the round trip with the plug-in's colour conversion). The
// program's pacing (50 ms after a frame, one item per 100 ms) is off here:
// it is a deliberate rate, not a cost.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "enhancer/codec_bridge.h"
#include "enhancer/enhancer_player.h"
#include "enhancer/request_reply_queues.h"
#include "enhancer/testing/stream_files.h"
#include "imgproc/plugin_worker.h"
#include "sdk/testing/host_codecs.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kWidth = 704, kHeight = 576, kFrames = 48;

// The codec host's decoder behind the bridge's dispatcher interface.
class HostDispatcher : public enhancer::DispatcherApi {
 public:
  int CodecInit() override { return 0; }
  int CodecClose() override { return 0; }
  CodecHandle* AcquireCodec4CC(uint32_t fourcc, int mode) override { return host_.AcquireCodec4CC(fourcc, mode); }
  int ReleaseCodec(CodecHandle* h) override { return host_.ReleaseCodec(h); }
  int GetParam(CodecHandle* h, CodecParams* p) override { return host_.GetParam(h, p); }
  int SetParam(CodecHandle* h, CodecParams* p) override { return host_.SetParam(h, p); }
  int DecodeStart(CodecHandle* h) override { return host_.DecodeStart(h); }
  int DecodeFrame(CodecHandle* h, void* dst, const void* src, int* len, int* flags) override {
    return host_.DecodeFrame(h, dst, src, len, flags);
  }
  int DecodeEnd(CodecHandle* h) override { return host_.DecodeEnd(h); }
  int EncodeStart(CodecHandle*) override { return ORV_ERR_UNSUPPORTED; }
  int EncodeFrame(CodecHandle*, const void*, void*, int*, int*) override { return ORV_ERR_UNSUPPORTED; }
  int EncodeEnd(CodecHandle*) override { return ORV_ERR_UNSUPPORTED; }

 private:
  sdk::testing::HostDispatcher host_;
};

std::string g_path;
double g_decode = 1e9, g_echo = 1e9, g_worker = 1e9;  // best seconds per file

void MakeFile() {
  std::vector<std::vector<uint8_t>> pictures;
  for (int i = 0; i < kFrames; ++i) pictures.push_back(sdk::testing::MovingPicture(kWidth, kHeight, i));
  const auto frames = sdk::testing::EncodeXvid(pictures, kWidth, kHeight, 0, 0);
  enhancer::testing::StreamLayout layout;
  layout.fourcc = enhancer::kFourCcXvid;
  layout.width = kWidth;
  layout.height = kHeight;
  layout.groups = 1;
  layout.groupLength = int(frames.size());
  layout.frameMs = 40;
  layout.audio = false;
  layout.payload = [&](int index, bool) { return frames[size_t(index)]; };
  g_path = (std::filesystem::temp_directory_path() / "bench_enhancer_pipeline.dvr").string();
  enhancer::testing::WriteStreamFile(g_path, layout);
}

// The yardstick: every record read and decoded into a display-sized buffer.
double DecodeAlone() {
  HostDispatcher dispatcher;
  enhancer::CodecBridge bridge(&dispatcher, nullptr, nullptr);
  storage::CDvrRecordFile file(storage::DvrFileLimits::Enhancer());
  std::vector<uint8_t> payload(enhancer::kPayloadCapacity), display(enhancer::kDisplayBufferBytes);
  storage::FrameInfo frame;
  frame.data = payload.data();
  frame.capacity = uint32_t(payload.size());
  const auto start = Clock::now();
  file.OpenWithTailCheck(g_path);
  int decoded = 0;
  if (file.ReadFirstRecord(&frame)) {
    do {
      decoded += bridge.DecodeRecord(display.data(), display.size(), &frame, &file);
    } while (file.ReadNextRecord(&frame, true));
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  if (decoded != kFrames) std::fprintf(stderr, "decoded %d of %d\n", decoded, kFrames);
  return seconds;
}

struct Counter : enhancer::ReplyHandler, enhancer::PlayerHost {
  void OnThumbnail(const enhancer::PluginResult&) override {}
  void OnOriginalThumbnail(const enhancer::PluginResult&) override {}
  void OnProcessedFrame(const enhancer::PluginResult&) override { ++frames; }
  void OnTimeLabel(const storage::FrameInfo&, const std::string&, bool, int) override {}
  void OnPlayButtonReleased(bool) override {}
  std::atomic<int> frames{0};
};

// Answers each frame at once with the frame itself as the result.
struct EchoPlugin : enhancer::RequestTarget {
  enhancer::RequestReplyQueues* queues = nullptr;
  bool Deliver(const imgproc::PluginRequest& r) override {
    if (r.code >= imgproc::kPnlReqFrameReset && r.code <= imgproc::kPnlReqFrame) {
      const auto* f = static_cast<const imgproc::PluginFrameFormat*>(r.data2);
      const imgproc::BitmapInfoHeader h = imgproc::BitmapInfoHeader::ForResult(f->width, f->height, 16);
      queues->OnNotification(imgproc::kPnlNtfFrame, static_cast<const uint8_t*>(r.data1), &h);
    } else if (r.code == imgproc::kPnlReqSettings) {
      delete static_cast<imgproc::CFilterList*>(r.data1);
      delete static_cast<imgproc::FilterSettings*>(r.data2);
    }
    return true;
  }
};

struct WorkerPlugin : enhancer::RequestTarget {
  imgproc::CPluginWorker* worker = nullptr;
  bool Deliver(const imgproc::PluginRequest& r) override {
    worker->QueueRequest(r);
    return true;
  }
};

// Open, play to the end, until every frame came back processed.
double PlayThrough(bool pimoraWorker) {
  HostDispatcher dispatcher;
  enhancer::CodecBridge bridge(&dispatcher, nullptr, nullptr);
  enhancer::StdFrameGate gate;
  Counter counter;
  EchoPlugin echo;
  WorkerPlugin workerTarget;
  enhancer::RequestTarget* target = pimoraWorker ? static_cast<enhancer::RequestTarget*>(&workerTarget) : &echo;
  enhancer::RequestReplyQueues queues(&gate, target, &counter, {}, enhancer::QueueTiming{0, 0});
  echo.queues = &queues;
  imgproc::CPluginWorker worker(
      [&](uint32_t code, const uint8_t* px, const imgproc::BitmapInfoHeader* h) { queues.OnNotification(code, px, h); },
      nullptr);
  worker.Start();
  workerTarget.worker = &worker;
  enhancer::EnhancerPlayer player(&bridge, &queues, &counter, enhancer::PlayerTiming{0, 1, 5000});
  queues.Start();
  player.Start();
  const auto start = Clock::now();
  player.OpenFile(g_path);
  player.Command(enhancer::kCmdPlay);
  while (counter.frames < kFrames) std::this_thread::sleep_for(std::chrono::microseconds(200));
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  player.RequestQuit();
  player.Join();
  queues.StopRequests();
  worker.Stop();
  queues.StopReplies();
  return seconds;
}

void PipelineAgainstDecode(benchmark::State& state) {
  for (auto _ : state) {
    // Interleaved, best of each, so a busy moment of the machine hits all three alike.
    g_decode = std::min(g_decode, DecodeAlone());
    g_echo = std::min(g_echo, PlayThrough(false));
    g_worker = std::min(g_worker, PlayThrough(true));
  }
  state.counters["decode_fps"] = kFrames / g_decode;
  state.counters["queues_fps"] = kFrames / g_echo;
  state.counters["worker_fps"] = kFrames / g_worker;
}

}  // namespace

int main(int argc, char** argv) {
  MakeFile();
  benchmark::Initialize(&argc, argv);
  benchmark::RegisterBenchmark("enhancer_pipeline/d1_704x576", PipelineAgainstDecode)->Iterations(10);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::printf(
      "decode alone %.1f frames/s, decode + queues + echo plug-in %.1f frames/s, "
      "decode + queues + plug-in worker (neutral, RGB24 out) %.1f frames/s\n",
      kFrames / g_decode, kFrames / g_echo, kFrames / g_worker);
  std::printf("ratio enhancer_pipeline_worker_round_trip %.3f\n", g_decode / g_worker);
  std::printf("ratio enhancer_pipeline_queues %.3f\n", g_decode / g_echo);
  std::filesystem::remove(g_path);
  std::filesystem::remove(storage::MakeIndexPath(g_path));
  return 0;
}
