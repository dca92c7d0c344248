// Segment export throughput, stage by stage, for the heaviest layout: 16
// channels of CIF MPEG-4 at 25 frames per second composed into an 800 x 600
// picture and encoded as XviD, as the record-folder export does it.
//  - read:    the records of one second of the 16 channels from generated
//             record files (storage's record-file reader);
//  - decode:  those 400 frames to YUY2 (the codec host's decoder, libavcodec);
//  - compose: 30 output pictures (16 tiles stretched, rows bottom-up);
//  - encode:  30 output pictures as XviD (the codec host's encoder, libxvidcore).
// The yardstick is the time the second of recording takes to play (1 s); each
// line is `ratio export_<stage>_16xCIF = 1 s / time for one second`, so 1.0
// means the stage alone keeps up with real time.
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "base/testing/scratch_dir.h"
#include "fixtures/dvr_folder_builder.h"
#include "outside/codec-host/coder.h"
#include "player/playback/export_frame.h"
#include "player/playback/storage_sources.h"
#include "storage/channel_count.h"
#include "storage/dvr_paths.h"
#include "storage/file_time.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kSeconds = 4;
constexpr int kOutputWidth = 800, kOutputHeight = 600;

struct Fixture {
  base::testing::ScratchDir scratch{"bench_export"};
  std::string root = scratch.Path("records");
  player::RecordFolderFiles files;
  std::vector<std::vector<std::vector<uint8_t>>> frames;  // [second][n] compressed frames, all channels
  std::vector<std::vector<int>> channels;                 // channel of each frame
  std::vector<std::unique_ptr<outside::Coder>> decoders;
  std::vector<std::vector<uint8_t>> pictures;  // last decoded YUY2 picture per channel

  bool Build() {
    storage::SystemTime st;
    st.wYear = 2009;
    st.wMonth = 3;
    st.wDay = 5;
    st.wHour = 7;
    storage::FileTime start;
    storage::SystemTimeToFileTime(st, start);
    for (int ch = 0; ch < storage::kChannelCount; ++ch) {
      fixtures::BuiltDvrFile file;
      file.channel = ch;
      file.hour = 7;
      file.dvrPath = storage::BuildDvrFilePath(root, ch, 2009, 3, 5, 7);
      file.idxPath = storage::MakeIndexPath(file.dvrPath);
      file.records = fixtures::MakeChannelRecords(ch, start, kSeconds, 352, 288, true);
      fixtures::WriteDvrFile(file, true);
    }
    pictures.assign(storage::kChannelCount, std::vector<uint8_t>(352 * 288 * 2, 0x80));
    for (int ch = 0; ch < storage::kChannelCount; ++ch) {
      outside::OpenRequest open;
      open.kind = outside::CoderKind::Mpeg4Decoder;
      open.width = 720;
      open.height = 576;
      open.format = outside::PixelFormat::Yuy2;
      outside::HostStatus status;
      decoders.push_back(outside::MakeVideoDecoder(open, status));
      if (!decoders.back()) return false;
    }
    return true;
  }

  // Reads every record of the files (video only), second by second.
  bool ReadAll() {
    frames.assign(kSeconds, {});
    channels.assign(kSeconds, {});
    std::vector<uint8_t> buffer(128000);
    for (int ch = 0; ch < storage::kChannelCount; ++ch) {
      files.Close(ch);
      if (!files.Open(ch, storage::BuildDvrFilePath(root, ch, 2009, 3, 5, 7))) return false;
      player::PlayerFrame f;
      f.data = buffer.data();
      f.capacity = uint32_t(buffer.size());
      int second = 0, inSecond = 0;
      while (files.ReadNextRecord(ch, f, true)) {
        if (f.type == player::kFrameAudio) continue;
        frames[second].emplace_back(f.data, f.data + f.length);
        channels[second].push_back(ch);
        if (++inSecond == 25) {
          inSecond = 0;
          if (++second == kSeconds) break;
        }
      }
    }
    return true;
  }
};

Fixture* gFixture = nullptr;
double gReadMs = 0, gDecodeMs = 0, gComposeMs = 0, gEncodeMs = 0;

double Ms(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

// One iteration = reading the records of the whole folder (kSeconds seconds).
void Read(benchmark::State& state) {
  double total = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    if (!gFixture->ReadAll()) state.SkipWithError("read failed");
    total += Ms(t0);
  }
  gReadMs = total / state.iterations() / kSeconds;
}

// One iteration = decoding one second of the 16 channels.
void Decode(benchmark::State& state) {
  double total = 0;
  int second = 0;
  for (auto _ : state) {
    const auto& frames = gFixture->frames[second];
    const auto& channels = gFixture->channels[second];
    const auto t0 = Clock::now();
    for (size_t i = 0; i < frames.size(); ++i) {
      outside::FrameRequest request;
      // The record's 29-byte stream header stays in front, as the player passes it.
      request.data = frames[i];
      outside::Reply reply = gFixture->decoders[channels[i]]->Code(request);
      if (reply.status == outside::HostStatus::Ok && reply.Size() == 352 * 288 * 2)
        std::copy(reply.Bytes(), reply.Bytes() + reply.Size(), gFixture->pictures[channels[i]].begin());
    }
    total += Ms(t0);
    second = (second + 1) % kSeconds;
  }
  gDecodeMs = total / state.iterations();
}

// One iteration = composing the 30 output pictures of one second.
void Compose(benchmark::State& state) {
  player::ExportLayout layout;
  layout.width = kOutputWidth;
  layout.height = kOutputHeight;
  layout.layout = player::LayoutKind::Sixteen;
  layout.cells = player::CellCount(player::LayoutKind::Sixteen);
  layout.tiles = player::ComputeTileRects(player::LayoutKind::Sixteen, kOutputWidth, kOutputHeight);
  player::ExportFrame frame;
  if (!frame.Init(layout, nullptr)) state.SkipWithError("no frame");
  double total = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    for (int out = 0; out < 30; ++out) {
      for (int t = 0; t < layout.cells; ++t) frame.DrawTile(t, gFixture->pictures[t].data(), 352, 288);
      frame.Finish("2009/03/05 07:00:00");
    }
    benchmark::DoNotOptimize(frame.Bits());
    total += Ms(t0);
  }
  gComposeMs = total / state.iterations();
}

// One iteration = encoding 30 output pictures.
void Encode(benchmark::State& state) {
  outside::OpenRequest open;
  open.kind = outside::CoderKind::Mpeg4Encoder;
  open.width = kOutputWidth;
  open.height = kOutputHeight;
  open.format = outside::PixelFormat::Bgr24;
  open.quality = 12;  // what quality 6750 gives with the stand-in's rule
  open.key_interval = 10;
  outside::HostStatus status;
  auto encoder = outside::MakeXvidEncoder(open, status);
  if (!encoder) {
    state.SkipWithError("no encoder");
    return;
  }
  std::vector<uint8_t> picture(size_t(kOutputWidth) * kOutputHeight * 3);
  for (size_t i = 0; i < picture.size(); ++i) picture[i] = uint8_t((i * 7) >> 3);
  double total = 0;
  int n = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    for (int out = 0; out < 30; ++out) {
      picture[(n * 997) % picture.size()] ^= 0xFF;  // not quite the same picture
      outside::FrameRequest request;
      request.flags = outside::kFlipRows;
      request.data = picture;
      benchmark::DoNotOptimize(encoder->Code(request));
      ++n;
    }
    total += Ms(t0);
  }
  gEncodeMs = total / state.iterations();
}

}  // namespace

int main(int argc, char** argv) {
  Fixture fixture;
  if (!fixture.Build() || !fixture.ReadAll()) {
    std::fprintf(stderr, "bench_export: fixture could not be built\n");
    return 1;
  }
  gFixture = &fixture;
  benchmark::RegisterBenchmark("export_read_16xCIF", Read)->Iterations(20)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("export_decode_16xCIF_second", Decode)->Iterations(8)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("export_compose_800x600_second", Compose)->Iterations(8)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("export_encode_800x600_second", Encode)->Iterations(4)->Unit(benchmark::kMillisecond);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  const double totalMs = gReadMs + gDecodeMs + gComposeMs + gEncodeMs;
  std::printf("export per second of recording: read %.1f ms, decode %.1f ms, compose %.1f ms, encode %.1f ms\n",
              gReadMs, gDecodeMs, gComposeMs, gEncodeMs);
  std::printf("export output frames per second: %.1f\n", 30.0 * 1000.0 / totalMs);
  std::printf("ratio export_read_16xCIF %.3f\n", 1000.0 / gReadMs);
  std::printf("ratio export_decode_16xCIF %.3f\n", 1000.0 / gDecodeMs);
  std::printf("ratio export_compose_800x600 %.3f\n", 1000.0 / gComposeMs);
  std::printf("ratio export_encode_800x600 %.3f\n", 1000.0 / gEncodeMs);
  std::printf("ratio export_total_16xCIF_800x600 %.3f\n", 1000.0 / totalMs);
  return 0;
}
