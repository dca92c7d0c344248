// Frames per second a recorder session delivers: 16 channels of D1 (720 x 576)
// MPEG-4 pushed by the fake recorder over loopback TCP, read, checked,
// decoded, blended and handed to a callback by the session's push thread;
// against the yardstick of decoding the same frames, in the same order, with
// the same decoders (the codec host's libavcodec MPEG-4 decoder) directly.
// Prints "ratio sdk_session_d1_16ch VALUE" (session frames/s / direct frames/s).
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench/median_reporter.h"
#include "fixtures/mpeg4_samples.h"
#include "sdk/testing/host_codecs.h"
#include "sdk/testing/session_rig.h"

namespace {

constexpr int kChannels = 16;
constexpr int kWidth = 720, kHeight = 576;

std::vector<std::vector<uint8_t>> gFrames;  // the stream's frames, the header in front of key frames
std::vector<bool> gKey;

bool LoadStream() {
  std::vector<uint8_t> data;
  if (FILE* f = std::fopen(SDK_D1_STREAM, "rb")) {
    uint8_t buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) data.insert(data.end(), buffer, buffer + n);
    std::fclose(f);
  }
  if (data.empty()) return false;
  const fixtures::Mpeg4Sample sample = fixtures::SplitElementaryStream(data.data(), data.size());
  for (const auto& vop : sample.vops) {
    const bool key = fixtures::IsKeyVop(vop);
    std::vector<uint8_t> frame = key ? sample.streamHeader : std::vector<uint8_t>();
    frame.insert(frame.end(), vop.begin(), vop.end());
    gFrames.push_back(std::move(frame));
    gKey.push_back(key);
  }
  return !gFrames.empty();
}

int64_t FramesPerRound() { return int64_t(gFrames.size()) * kChannels; }

// The yardstick: one decoder per channel, frames in the order the recorder sends them.
void DirectDecode(benchmark::State& state) {
  sdk::testing::HostDispatcher dispatcher;
  std::vector<CodecHandle*> handles;
  for (int c = 0; c < kChannels; ++c) {
    CodecHandle* handle = dispatcher.AcquireCodec4CC(sdk::kFourccXvid, ORV_MODE_DECODE);
    CodecParams params{};
    params.format = sdk::kFourccYuy2;
    params.width = kWidth;
    params.height = kHeight;
    dispatcher.SetParam(handle, &params);
    dispatcher.DecodeStart(handle);
    handles.push_back(handle);
  }
  std::vector<uint8_t> picture(sdk::kPictureBytes);
  int64_t decoded = 0;
  for (auto _ : state) {
    for (const auto& frame : gFrames) {
      for (CodecHandle* handle : handles) {
        int len = int(frame.size()), flags = 0;
        decoded += dispatcher.DecodeFrame(handle, picture.data(), frame.data(), &len, &flags) == ORV_OK;
      }
    }
  }
  for (CodecHandle* handle : handles) dispatcher.ReleaseCodec(handle);
  state.SetItemsProcessed(decoded);
}

struct Delivered {
  std::mutex lock;
  std::condition_variable changed;
  int64_t frames = 0;
};

void Count(void* user, sdk::DecodedVideoFrame*) {
  Delivered& d = *static_cast<Delivered*>(user);
  {
    std::lock_guard<std::mutex> guard(d.lock);
    ++d.frames;
  }
  d.changed.notify_one();
}

// The session: push login, all 16 channels, frames delivered to a callback
// that counts them. Each iteration waits for one round's worth of frames.
void SessionPush(benchmark::State& state) {
  sdk::testing::FakeRecorderOptions options = sdk::testing::Cameras(kChannels);
  for (int c = 0; c < kChannels; ++c)
    for (size_t k = 0; k < gFrames.size(); ++k) {
      sdk::testing::FakeFrame frame =
          sdk::testing::MakeFakeFrame(c, int(k), sdk::kFourccXvid, kWidth, kHeight, gKey[k]);
      frame.payload = gFrames[k];
      options.frames[c].push_back(std::move(frame));
    }
  options.pushIntervalMs = 0;
  options.lifetimeMs = 600000;
  sdk::testing::HostDispatcher dispatcher;
  sdk::CodecLibraries codecs;
  codecs.dispatcher = &dispatcher;
  sdk::SessionTimeouts timeouts;
  sdk::testing::SessionRig rig(options, 0, timeouts, &codecs, sdk::testing::HostIntDecoder());
  Delivered delivered;
  rig.Session().SetVideoCallback(&Count, &delivered);
  std::string error;
  if (!rig.Start(error) || !rig.ConnectAndLogin(true) || rig.Session().StartStreaming(0xFFFF, true) != sdk::SDR_OK) {
    state.SkipWithError("the session did not start");
    return;
  }
  int64_t done = 0;
  for (auto _ : state) {
    std::unique_lock<std::mutex> guard(delivered.lock);
    const int64_t target = delivered.frames + FramesPerRound();
    delivered.changed.wait(guard, [&] { return delivered.frames >= target; });
    done += FramesPerRound();
  }
  rig.Session().StopStreaming();
  state.SetItemsProcessed(done);
}

}  // namespace

int main(int argc, char** argv) {
  if (!LoadStream()) {
    std::fprintf(stderr, "no D1 stream at %s\n", SDK_D1_STREAM);
    return 1;
  }
  std::printf("%zu frames of %dx%d MPEG-4 per channel, %d channels\n", gFrames.size(), kWidth, kHeight, kChannels);
  benchmark::RegisterBenchmark("direct_decode", DirectDecode)
      ->Iterations(1)
      ->Repetitions(3)
      ->ReportAggregatesOnly(true)
      ->UseRealTime()
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("session_push", SessionPush)
      ->Iterations(2)
      ->Repetitions(3)
      ->ReportAggregatesOnly(true)
      ->UseRealTime()
      ->Unit(benchmark::kMillisecond);
  benchmark::Initialize(&argc, argv);
  bench::MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double direct = reporter.seconds["direct_decode"], session = reporter.seconds["session_push"];
  if (direct > 0 && session > 0) {
    const double frames = double(FramesPerRound());
    std::printf("direct decode %.0f frames/s; session delivers %.0f frames/s\n", frames / direct * 1e3,
                frames / session * 1e3);
    std::printf("ratio sdk_session_d1_16ch %.3f\n", direct / session);
  }
  return 0;
}
