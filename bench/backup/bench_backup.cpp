// Backup throughput: a large generated recorder disk (kind 3, four streams
// of 720x288 MPEG-4 with audio, 300 seconds) backed up into record files,
// against a raw sequential read of the same event data in the same run.
// A recorder disk is read raw (the physical drive, no file cache), so neither
// side may find the image in the page cache: its cached pages are dropped
// before every timed pass, and the yardstick reads with O_DIRECT into aligned
// 1 MB buffers (plain reads after the drop where O_DIRECT is refused). The
// backup also writes every record (into a fresh folder each time).
// Prints "ratio backup_throughput VALUE" (backup MB/s / read MB/s, where MB
// are the event's bytes on the source disk).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "bench/median_reporter.h"
#include "base/testing/scratch_dir.h"
#include "backup/backup_worker.h"
#include "fixtures/disk_image_builder.h"
#include "storage/disk_database.h"

namespace {

constexpr int kPasses = 9;  // timed passes of each side; their medians make the ratio

std::string gImage;
std::string gTarget;
uint64_t gFirstSector = 0, gEndSector = 0;
uint64_t gRecords = 0;

// Drops the image's pages from the page cache (they were written back when
// the image was built), so the next pass reads the disk.
void DropImageFromCache() {
  const int fd = ::open(gImage.c_str(), O_RDONLY);
  if (fd < 0) return;
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
  ::close(fd);
}

class QuietHost : public backup::IBackupHost {
 public:
  bool AskOverwrite(const std::string&) override { return true; }
  void UpdateProgress(int, int) override {}
};

void Backup(benchmark::State& state) {
  storage::CDiskDatabase db(storage::DiskDatabaseOptions::Backup());
  if (!db.OpenDisk(0)) {
    state.SkipWithError("cannot open the image");
    return;
  }
  backup::BackupSelection selection;
  selection.positions = {0};
  selection.selected = {1};
  backup::CBackupWorker worker(db);
  QuietHost host;
  std::atomic<bool> stop{false};
  for (auto _ : state) {
    state.PauseTiming();
    std::filesystem::remove_all(gTarget);
    std::filesystem::create_directories(gTarget);
    DropImageFromCache();
    state.ResumeTiming();
    const backup::BackupResult r = worker.Run(selection, gTarget, host, stop);
    if (r.outcome != backup::BackupOutcome::Complete) {
      state.SkipWithError(r.message.c_str());
      return;
    }
    gRecords = r.recordsWritten;
  }
  state.SetBytesProcessed(int64_t(state.iterations() * (gEndSector - gFirstSector) * 512));
}

void SequentialRead(benchmark::State& state) {
  constexpr size_t kChunk = 1 << 20, kAlign = 4096;
  bool direct = true;
  int fd = ::open(gImage.c_str(), O_RDONLY | O_DIRECT);
  if (fd < 0) {
    direct = false;
    fd = ::open(gImage.c_str(), O_RDONLY);
  }
  if (fd < 0) {
    state.SkipWithError("cannot open the image");
    return;
  }
  std::unique_ptr<uint8_t, decltype(&std::free)> chunk(static_cast<uint8_t*>(std::aligned_alloc(kAlign, kChunk)),
                                                       &std::free);
  // O_DIRECT reads start on an aligned offset; the few bytes before the
  // event's first sector are read too but not counted.
  const uint64_t begin = gFirstSector * 512, end = gEndSector * 512;
  const uint64_t from = direct ? begin & ~uint64_t(kAlign - 1) : begin;
  for (auto _ : state) {
    state.PauseTiming();
    DropImageFromCache();
    state.ResumeTiming();
    uint64_t sum = 0;
    for (uint64_t pos = from; pos < end;) {
      size_t n = size_t(std::min<uint64_t>(kChunk, end - pos));
      if (direct) n = (n + kAlign - 1) & ~(kAlign - 1);
      const ssize_t got = ::pread(fd, chunk.get(), n, off_t(pos));
      if (got <= 0) {
        state.SkipWithError("short read of the image");
        break;
      }
      sum += chunk.get()[0];
      pos += uint64_t(got);
    }
    benchmark::DoNotOptimize(sum);
  }
  ::close(fd);
  state.SetLabel(direct ? "O_DIRECT" : "after dropping the cache");
  state.SetBytesProcessed(int64_t(state.iterations() * (end - begin)));
}

}  // namespace

int main(int argc, char** argv) {
  const base::testing::ScratchDir scratch("bench_backup");
  gImage = scratch.Path("disk.img");
  gTarget = scratch.Path("target");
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
  // The built image is written back now so that its pages can be dropped.
  if (const int fd = ::open(gImage.c_str(), O_RDONLY); fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
  std::printf("image: %.1f MB of event data\n", double(gEndSector - gFirstSector) * 512 / 1e6);

  benchmark::RegisterBenchmark("backup", Backup)
      ->Iterations(1)
      ->Repetitions(kPasses)
      ->UseRealTime()
      ->ReportAggregatesOnly(true)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("sequential_read", SequentialRead)
      ->Iterations(1)
      ->Repetitions(kPasses)
      ->UseRealTime()
      ->ReportAggregatesOnly(true)
      ->Unit(benchmark::kMillisecond);
  // The passes of the two sides are interleaved in random order, so that a
  // busy spell of the machine's disk or processors falls on both alike.
  std::vector<char*> args(argv, argv + argc);
  std::string interleave = "--benchmark_enable_random_interleaving=true";
  args.insert(args.begin() + 1, interleave.data());
  int count = int(args.size());
  benchmark::Initialize(&count, args.data());
  bench::MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double ours = reporter.seconds["backup"], read = reporter.seconds["sequential_read"];
  if (ours > 0 && read > 0) {
    const double mb = double(gEndSector - gFirstSector) * 512 / 1e6;
    std::printf("records %llu: backup %.0f MB/s; sequential read %.0f MB/s\n",
                static_cast<unsigned long long>(gRecords), mb / ours * 1e3, mb / read * 1e3);
    std::printf("ratio backup_throughput %.3f\n", read / ours);
  }
  return 0;
}
