// Frame extraction from a large generated recorder disk (kind 3, four
// streams of 720x288 MPEG-4 with audio, 300 seconds) against a plain
// sequential read of the same bytes in the same run. Both read from the page
// cache after a warm-up, so the comparison is of the reader's own work.
// Prints "ratio storage_frame_extraction VALUE" (our MB/s / the read's MB/s),
// and the same with 1 MiB refills in place of the program's 43 sectors.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "bench/median_reporter.h"
#include "base/testing/scratch_dir.h"
#include "fixtures/disk_image_builder.h"
#include "storage/disk_database.h"

namespace {

std::string gImage;
uint64_t gFirstSector = 0, gEndSector = 0;
uint64_t gFrames = 0;

// refillSectors: the backup tool's 43-sector reads, or 2,048 (1 MiB) to show
// what the small reads cost.
void Extract(benchmark::State& state, uint32_t refillSectors) {
  storage::DiskDatabaseOptions options = storage::DiskDatabaseOptions::Backup();
  options.refillSectors = refillSectors;
  storage::CDiskDatabase db(options);
  if (!db.OpenDisk(0) || !db.SelectEvent(0)) {
    state.SkipWithError("cannot open the image");
    return;
  }
  std::vector<uint8_t> buffer(130000), audio(16 * 255);
  storage::FrameRequest req;
  req.buffer = buffer.data();
  req.capacity = buffer.size();
  req.audioChannel = 0;
  req.audioOut[0] = audio.data();
  req.audioCapacity = audio.size();
  uint64_t frames = 0;
  for (auto _ : state) {
    frames = 0;
    for (int stream = 0; stream < 4; ++stream) {
      db.SeekToSecond(0);
      storage::FrameResult res;
      while (db.ReadFrame(stream * 4, req, res) == 1) ++frames;
    }
    benchmark::DoNotOptimize(frames);
  }
  gFrames = frames;
  state.SetItemsProcessed(int64_t(state.iterations() * frames));
  state.SetBytesProcessed(int64_t(state.iterations() * (gEndSector - gFirstSector) * 512));
}

void SequentialRead(benchmark::State& state) {
  const int fd = ::open(gImage.c_str(), O_RDONLY);
  std::vector<uint8_t> chunk(1 << 20);
  const uint64_t begin = gFirstSector * 512, end = gEndSector * 512;
  for (auto _ : state) {
    uint64_t sum = 0;
    for (uint64_t pos = begin; pos < end;) {
      const size_t n = size_t(std::min<uint64_t>(chunk.size(), end - pos));
      const ssize_t got = ::pread(fd, chunk.data(), n, off_t(pos));
      if (got <= 0) break;
      sum += chunk[0];
      pos += uint64_t(got);
    }
    benchmark::DoNotOptimize(sum);
  }
  ::close(fd);
  state.SetBytesProcessed(int64_t(state.iterations() * (end - begin)));
}

}  // namespace

int main(int argc, char** argv) {
  const base::testing::ScratchDir scratch("bench_storage");
  gImage = scratch.Path("disk.img");
  fixtures::DiskLayout layout;
  layout.kind = 3;
  layout.streams = 4;
  fixtures::EventLayout e;
  e.width = 720;
  e.height = 288;
  e.seconds = 300;
  layout.events = {e};
  const fixtures::BuiltDisk disk = fixtures::BuildDiskImage(layout, gImage);
  const auto& s0 = disk.events[0].streams[0];
  const auto& s3 = disk.events[0].streams[3];
  gFirstSector = s0.secondStartSector.front();
  gEndSector = s3.secondStartSector.back() + s3.secondSectors.back();
  storage::SetDriveImagePath(0, gImage);
  std::printf("image: %.1f MB of event data\n", double(gEndSector - gFirstSector) * 512 / 1e6);

  benchmark::RegisterBenchmark("extract", Extract, storage::kBackupRefillSectors)
      ->Repetitions(5)
      ->ReportAggregatesOnly(true)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("extract_1mib_reads", Extract, 2048u)
      ->Repetitions(5)
      ->ReportAggregatesOnly(true)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("sequential_read", SequentialRead)
      ->Repetitions(5)
      ->ReportAggregatesOnly(true)
      ->Unit(benchmark::kMillisecond);
  benchmark::Initialize(&argc, argv);
  bench::MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double ours = reporter.seconds["extract"], read = reporter.seconds["sequential_read"];
  if (ours > 0 && read > 0) {
    const double mb = double(gEndSector - gFirstSector) * 512 / 1e6;
    std::printf("frames %llu: %.0f frames/s, %.0f MB/s extracted; sequential read %.0f MB/s\n",
                static_cast<unsigned long long>(gFrames), double(gFrames) / ours * 1e3, mb / ours * 1e3,
                mb / read * 1e3);
    std::printf("ratio storage_frame_extraction %.3f\n", read / ours);
  }
  const double big = reporter.seconds["extract_1mib_reads"];
  if (big > 0 && read > 0) std::printf("ratio storage_frame_extraction_1mib_reads %.3f\n", read / big);
  return 0;
}
