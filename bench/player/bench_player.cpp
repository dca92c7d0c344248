// Playback engine timing:
//  - worst-case recorder-disk tick: 16 channels of D1 (720 x 576) MPEG-4 in
//    the 16-view at x1, each tick decoding (libavcodec, the channels side by
//    side on the engine's worker threads) and drawing (stretch into an
//    800 x 600 32-bit surface) one frame per channel, against the 40 ms
//    period of a 25 fps event; 500 ticks hold two resynchronisations (every
//    10 s). A tick's time is its wall time, from the timer's call to its
//    return, which is what must fit the period; the CPU time the whole
//    process spent on it is printed beside it.
//      ratio player_tick_headroom_16xD1 = 40 ms / mean tick
//      ratio player_tick_headroom_16xD1_worst = 40 ms / slowest tick
//    BENCH_PLAYER_WORKERS sets the decoding threads beside the tick's (by
//    default one fewer than the processors).
//  - record-folder playback clock against the wall clock over 60 s of x1
//    play on a periodic timer thread (BENCH_PLAYER_CLOCK_SECONDS overrides):
//      ratio player_clock_vs_wall = clock advance / wall time
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <ctime>
#include <vector>

#include <benchmark/benchmark.h>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "base/testing/file_bytes.h"
#include "base/testing/scratch_dir.h"
#include "player/playback/channel_workers.h"
#include "player/playback/dvr_player.h"
#include "player/playback/hdd_player.h"
#include "player/testing/engine_rig.h"
#include "storage/yuy2_converter.h"

namespace {

using Clock = std::chrono::steady_clock;

// D1 MPEG-4 packets made by ffmpeg and split by libavcodec's parser.
std::vector<std::vector<uint8_t>> MakeD1Packets() {
  const base::testing::ScratchDir scratch("bench_player");
  const std::string path = scratch.Path("d1.m4v");
  const std::string cmd =
      "ffmpeg -v error -y -f lavfi -i testsrc2=size=720x576:rate=25 -t 2 -c:v mpeg4 -g 25 "
      "-q:v 4 -f m4v " +
      path;
  if (std::system(cmd.c_str()) != 0) return {};
  const std::vector<uint8_t> data = base::testing::ReadFileBytes(path);
  std::vector<std::vector<uint8_t>> packets;
  const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_MPEG4);
  AVCodecParserContext* parser = av_parser_init(AV_CODEC_ID_MPEG4);
  AVCodecContext* ctx = avcodec_alloc_context3(codec);
  size_t pos = 0;
  while (pos <= data.size()) {
    uint8_t* out = nullptr;
    int outSize = 0;
    const int left = static_cast<int>(data.size() - pos);
    const int used = av_parser_parse2(parser, ctx, &out, &outSize, left ? data.data() + pos : nullptr, left,
                                      AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
    if (outSize > 0) packets.emplace_back(out, out + outSize);
    if (left == 0) break;
    pos += static_cast<size_t>(used);
  }
  av_parser_close(parser);
  avcodec_free_context(&ctx);
  return packets;
}

// A recording event of four streams whose every channel carries the D1
// packets, 25 a second with a key frame at the start of each second: a seek
// goes to the start of a second, a key-only read skips to the next key frame.
class D1Disk : public player::FakeDisk {
 public:
  explicit D1Disk(const std::vector<std::vector<uint8_t>>& packets)
      : packets_(packets), cycle_(packets.size() / 25 * 25) {
    kind = 1;
    fps = 25.0f;
    seconds = 1 << 20;
    vopsPerSecond = 25;
    width = 720;
    height = 576;
  }
  bool SeekToSecond(int s) override {
    if (s < 0 || s >= seconds) return false;
    next_.fill(s * vopsPerSecond);
    return true;
  }
  int CurrentSecond(int stream) const override { return next_[static_cast<size_t>(stream * 4)] / vopsPerSecond; }
  bool AtSecondStart() const { return next_[0] % vopsPerSecond == 0; }
  int ReadFrame(int ch, uint8_t* frame, size_t cap, bool keyOnly, int, uint8_t*, size_t,
                player::DiskFrameRead& out) override {
    int& next = next_[static_cast<size_t>(ch)];
    if (keyOnly && next % vopsPerSecond != 0) next += vopsPerSecond - next % vopsPerSecond;
    const auto& p = packets_[static_cast<size_t>(next++) % cycle_];
    if (p.size() + 29 > cap) return 0;
    std::memset(frame, 0, 29);
    std::memcpy(frame + 29, p.data(), p.size());
    out.length = static_cast<uint32_t>(p.size() + 29);
    out.outChannel = ch % 4;
    return 1;
  }

 private:
  const std::vector<std::vector<uint8_t>>& packets_;
  size_t cycle_;  // whole seconds of packets
  std::array<int, player::kChannelCount> next_{};
};

class AvDecoders : public player::IChannelDecoders {
 public:
  AvDecoders() {
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_MPEG4);
    for (Channel& c : channels_) {
      c.ctx = avcodec_alloc_context3(codec);
      c.ctx->thread_count = 1;
      avcodec_open2(c.ctx, codec, nullptr);
      c.frame = av_frame_alloc();
      c.packet = av_packet_alloc();
    }
  }
  ~AvDecoders() override {
    for (Channel& c : channels_) {
      avcodec_free_context(&c.ctx);
      av_frame_free(&c.frame);
      av_packet_free(&c.packet);
    }
  }
  bool Open(int, int, int) override { return true; }
  void Close(int) override {}
  bool Decode(int ch, const uint8_t* data, size_t length, uint8_t* out, size_t cap, int w, int h) override {
    if (length <= 29) return false;
    // Channels decode on several threads at once: each has its own context,
    // packet and frame, as each Video for Windows decoder has its own handle.
    Channel& c = channels_[static_cast<size_t>(ch)];
    c.packet->data = const_cast<uint8_t*>(data + 29);
    c.packet->size = static_cast<int>(length - 29);
    if (avcodec_send_packet(c.ctx, c.packet) < 0) return false;
    if (avcodec_receive_frame(c.ctx, c.frame) < 0) return false;
    const AVFrame* frame = c.frame;
    if (frame->width != w || frame->height != h || static_cast<size_t>(w) * h * 2 > cap) return false;
    // YUV 4:2:0 to YUY2, as the Video for Windows decoder hands it over.
    for (int y = 0; y < h; ++y) {
      const uint8_t* Y = frame->data[0] + y * frame->linesize[0];
      const uint8_t* U = frame->data[1] + (y / 2) * frame->linesize[1];
      const uint8_t* V = frame->data[2] + (y / 2) * frame->linesize[2];
      uint8_t* o = out + static_cast<size_t>(y) * w * 2;
      for (int x = 0; x < w; x += 2) {
        o[x * 2] = Y[x];
        o[x * 2 + 1] = U[x / 2];
        o[x * 2 + 2] = Y[x + 1];
        o[x * 2 + 3] = V[x / 2];
      }
    }
    return true;
  }

 private:
  struct Channel {
    AVCodecContext* ctx = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
  };
  std::array<Channel, player::kChannelCount> channels_{};
};

// Stretches each tile into an 800 x 600 RGB32 surface, the work of the
// DirectDraw blit done in software.
class SoftwareSurface : public player::ITileOutput {
 public:
  bool GetClientSize(int& w, int& h) override {
    w = 800;
    h = 600;
    return true;
  }
  bool GetWindowSize(int& w, int& h) override { return GetClientSize(w, h); }
  bool DrawTile(const player::TileDraw& t) override {
    const int tw = t.rect.Width(), th = t.rect.Height();
    const storage::CYuy2Converter& converter = storage::CYuy2Converter::Shared();
    for (int y = 0; y < th; ++y) {
      uint32_t* row = surface_.data() + static_cast<size_t>(t.rect.top + y) * 800 + t.rect.left;
      if (!t.frame) {
        std::fill(row, row + tw, t.emptyColour);
        continue;
      }
      const uint8_t* src = t.frame + static_cast<size_t>(y * t.height / th) * t.width * 2;
      for (int x = 0; x < tw; ++x) {
        const int sx = x * t.width / tw;
        const uint8_t* pair = src + (sx / 2) * 4;
        const storage::Bgr p = converter.Pixel(pair[(sx & 1) ? 2 : 0], pair[1], pair[3]);
        row[x] = static_cast<uint32_t>(p.r) << 16 | static_cast<uint32_t>(p.g) << 8 | p.b;
      }
    }
    return true;
  }

 private:
  std::vector<uint32_t> surface_ = std::vector<uint32_t>(800 * 600);
};

struct TickTime {
  double wallMs;
  double cpuMs;
  bool resync;     // the tick resynchronised the readers
  bool keyFrames;  // the tick read the key frames at the start of a second
};
std::vector<TickTime> gTicks;
unsigned gPeriod = 0;
int gWorkers = 0;

double ProcessCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// One iteration = one timer tick of the 16-view at x1.
void Tick16xD1(benchmark::State& state) {
  static const auto packets = MakeD1Packets();
  if (packets.size() < 25) {
    state.SkipWithError("no D1 stream (ffmpeg missing?)");
    return;
  }
  D1Disk disk(packets);
  AvDecoders decoders;
  SoftwareSurface surface;
  player::EngineRig rig;
  player::HddPlayerDeps d = rig.Hdd(disk);
  d.services.decoders = &decoders;
  d.services.output = &surface;
  d.services.audioDecoder = nullptr;
  d.services.waveOut = nullptr;
  const char* workerSetting = std::getenv("BENCH_PLAYER_WORKERS");
  player::ChannelWorkers workers(workerSetting ? std::atoi(workerSetting)
                                               : player::ChannelWorkers::DefaultWorkerCount());
  d.services.workers = &workers;
  gWorkers = workers.Workers();
  player::FakeTimer& timer = rig.timer;
  player::CHddPlayer player(d);
  player.OpenEvent(0);
  player.Play();
  gPeriod = player::CHddPlayer::PeriodForRate(player.Rate());
  timer.Fire(25);  // the first second warms the decoders up
  gTicks.clear();
  for (auto _ : state) {
    const bool keyFrames = disk.AtSecondStart();
    const auto t0 = Clock::now();
    const double c0 = ProcessCpuMs();
    timer.Fire();
    const double cpu = ProcessCpuMs() - c0;
    gTicks.push_back(
        {std::chrono::duration<double, std::milli>(Clock::now() - t0).count(), cpu, rig.ticks == 0, keyFrames});
  }
}

void ReportTicks() {
  if (gTicks.empty()) return;
  std::vector<double> wall, cpu;
  double slowestAroundResync = 0, slowestKeyFrames = 0, slowestOther = 0;
  for (size_t i = 0; i < gTicks.size(); ++i) {
    wall.push_back(gTicks[i].wallMs);
    cpu.push_back(gTicks[i].cpuMs);
    if (gTicks[i].resync || (i > 0 && gTicks[i - 1].resync))
      slowestAroundResync = std::max(slowestAroundResync, gTicks[i].wallMs);
    else if (gTicks[i].keyFrames)
      slowestKeyFrames = std::max(slowestKeyFrames, gTicks[i].wallMs);
    else
      slowestOther = std::max(slowestOther, gTicks[i].wallMs);
  }
  std::sort(wall.begin(), wall.end());
  std::sort(cpu.begin(), cpu.end());
  const auto mean = [](const std::vector<double>& v) {
    double sum = 0;
    for (double x : v) sum += x;
    return sum / static_cast<double>(v.size());
  };
  std::printf(
      "16 x D1 tick over %zu ticks, period %u ms, %d decoding threads beside the tick's: wall mean %.2f ms, 95th "
      "%.2f ms, slowest %.2f ms; slowest resynchronising tick or tick after one %.2f ms, slowest other tick at the "
      "start of a second (16 key frames) %.2f ms, slowest other tick %.2f ms; process CPU per tick mean %.2f ms, "
      "slowest %.2f ms\n",
      wall.size(), gPeriod, gWorkers, mean(wall), wall[wall.size() * 95 / 100], wall.back(), slowestAroundResync,
      slowestKeyFrames, slowestOther, mean(cpu), cpu.back());
  std::printf("ratio player_tick_headroom_16xD1 %.3f\n", 40.0 / mean(wall));
  std::printf("ratio player_tick_headroom_16xD1_worst %.3f\n", 40.0 / wall.back());
}

// A periodic timer thread scheduled like timeSetEvent: fixed period from the start.
class PeriodicThread : public player::IPlaybackTimer {
 public:
  ~PeriodicThread() override { Stop(); }
  bool Start(unsigned periodMs, unsigned, std::function<void()> tick) override {
    Stop();
    stop_ = false;
    thread_ = std::thread([this, periodMs, tick] {
      auto next = Clock::now();
      while (!stop_) {
        next += std::chrono::milliseconds(periodMs);
        std::this_thread::sleep_until(next);
        tick();
      }
    });
    return true;
  }
  void Stop() override {
    stop_ = true;
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
  }
  bool IsRunning() const override { return thread_.joinable() && !stop_; }

 private:
  std::atomic<bool> stop_{true};
  std::thread thread_;
};

void ClockVsWall() {
  int seconds = 60;
  if (const char* s = std::getenv("BENCH_PLAYER_CLOCK_SECONDS")) seconds = std::max(1, std::atoi(s));
  player::FakeFolder folder;
  const std::string root = "R";
  folder.AddFile(player::BuildChannelHourPath(root, 2026, 1, 2, 3, 0), 0);
  const storage::FileTime t0 = player::TimeAt(2026, 1, 2, 3, 0, 0);
  for (int i = 0; i < (seconds + 30) * 25; ++i)
    folder.Add(0, i % 25 ? player::kFrameVideo : player::kFrameKeyVideo, storage::AddMs(t0, int64_t(i) * 40));
  PeriodicThread timer;
  player::EngineRig rig;
  player::DvrPlayerDeps d = rig.Dvr(folder);
  d.services.timer = &timer;
  d.services.audioDecoder = nullptr;
  d.services.waveOut = nullptr;
  player::CDvrPlayer player(d);
  player.Open(root, 2026, 1, 2, 3);
  player.GoToBegin();
  const storage::FileTime start = player.Clock();
  const auto wall0 = Clock::now();
  player.Play();
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  const storage::FileTime end = player.Clock();
  const double wall = std::chrono::duration<double, std::milli>(Clock::now() - wall0).count();
  player.Shutdown();
  const double played = static_cast<double>(storage::DiffMs(end, start));
  std::printf("x1 for %.1f s of wall time: playback clock advanced %.1f s (timer period %u ms)\n", wall / 1000,
              played / 1000, player::CDvrPlayer::PeriodForRate(player.Rate()));
  std::printf("ratio player_clock_vs_wall %.4f\n", played / wall);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::RegisterBenchmark("tick_16xD1", Tick16xD1)->Iterations(500)->Unit(benchmark::kMillisecond);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  ReportTicks();
  ClockVsWall();
  return 0;
}
