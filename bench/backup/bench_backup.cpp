// Backup throughput: a large generated recorder disk (kind 3, four streams
// of 720x288 MPEG-4 with audio, 300 seconds) backed up into record files,
// against a plain sequential read of the same event data in the same run.
// Both read the image from the page cache after a warm-up; the backup also
// writes every record (into a fresh folder each time).
// Prints "ratio backup_throughput VALUE" (backup MB/s / read MB/s, where MB
// are the event's bytes on the source disk).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "base/testing/scratch_dir.h"
#include "backup/backup_worker.h"
#include "fixtures/disk_image_builder.h"
#include "storage/disk_database.h"

namespace {

std::string gImage;
std::string gTarget;
uint64_t gFirstSector = 0, gEndSector = 0;
uint64_t gRecords = 0;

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

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs)
      if (run.aggregate_name == "median") seconds[run.run_name.function_name] = run.GetAdjustedRealTime();
  }
  std::map<std::string, double> seconds;
};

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
  std::printf("image: %.1f MB of event data\n", double(gEndSector - gFirstSector) * 512 / 1e6);

  benchmark::RegisterBenchmark("backup", Backup)
      ->Repetitions(5)
      ->ReportAggregatesOnly(true)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("sequential_read", SequentialRead)
      ->Repetitions(5)
      ->ReportAggregatesOnly(true)
      ->Unit(benchmark::kMillisecond);
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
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
