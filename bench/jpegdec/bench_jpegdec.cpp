// Decoding speed of the JPEG decoder against libjpeg-turbo (TurboJPEG, fast
// integer transform, no fancy upsampling, planar YUV output) on the same
// files in the same run. Prints one "ratio NAME VALUE" line per file:
// our frames per second divided by libjpeg-turbo's, from the fastest of ten
// runs of each (processor time, which other work on the machine disturbs less).
#include <benchmark/benchmark.h>
#include <turbojpeg.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "JpegTestPictures.h"
#include "TesvikApi.h"

namespace {

struct BenchFile {
  const char* name;
  int width, height;
  const char* options;
};

const BenchFile kFiles[] = {
    {"d1_420_q75", 704, 576, "-quality 75 -sample 2x2"},
    {"hd_420_q75", 1920, 1080, "-quality 75 -sample 2x2"},
    {"d1_progressive", 704, 576, "-quality 75 -sample 2x2 -progressive"},
    {"d1_restarts", 704, 576, "-quality 75 -sample 2x2 -restart 1"},
};

std::map<std::string, std::vector<uint8_t>>& Files() {
  static std::map<std::string, std::vector<uint8_t>> files;
  return files;
}

void Ours(benchmark::State& state, std::string name) {
  const std::vector<uint8_t>& jpeg = Files()[name];
  CJpegDecoder* decoder = InitDecoder(nullptr);
  const int size = static_cast<int>(jpeg.size());
  for (auto _ : state) {
    JpegDecodeInfo info = {};
    const uint8_t* picture = DecodeFrame(decoder, jpeg.data(), &size, &info);
    if (!picture || info.error) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(picture);
  }
  FreeDecoder(decoder);
  state.SetItemsProcessed(state.iterations());
}

void Turbo(benchmark::State& state, std::string name) {
  std::vector<uint8_t>& jpeg = Files()[name];
  tjhandle handle = tjInitDecompress();
  int width = 0, height = 0, subsampling = 0, colourspace = 0;
  tjDecompressHeader3(handle, jpeg.data(), jpeg.size(), &width, &height, &subsampling, &colourspace);
  std::vector<uint8_t> planes[3];
  unsigned char* pointers[3];
  int strides[3];
  for (int i = 0; i < 3; ++i) {
    strides[i] = tjPlaneWidth(i, width, subsampling);
    planes[i].resize(static_cast<size_t>(strides[i]) * tjPlaneHeight(i, height, subsampling));
    pointers[i] = planes[i].data();
  }
  for (auto _ : state) {
    if (tjDecompressToYUVPlanes(handle, jpeg.data(), jpeg.size(), pointers, width, strides, height,
                                TJFLAG_FASTDCT | TJFLAG_FASTUPSAMPLE) != 0)
      state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(pointers[0]);
  }
  tjDestroy(handle);
  state.SetItemsProcessed(state.iterations());
}

// Keeps the console output and remembers each run's time per frame.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (!run.error_occurred && run.run_type == Run::RT_Aggregate && run.aggregate_name == "min")
        seconds[run.run_name.function_name] = run.GetAdjustedCPUTime();
    }
  }
  std::map<std::string, double> seconds;
};

}  // namespace

int main(int argc, char** argv) {
  const std::string folder = "/tmp";
  for (const BenchFile& f : kFiles) {
    const auto picture = jpegtest::MakeTestPicture(f.width, f.height, 7);
    Files()[f.name] = jpegtest::CompressWithCjpeg(picture, f.options, false, folder, std::string("jpegdec_bench_") + f.name);
    if (Files()[f.name].empty()) {
      std::fprintf(stderr, "cjpeg failed for %s\n", f.name);
      return 1;
    }
    // The fastest of several runs: other work on the machine only ever slows a run down.
    for (const auto& [prefix, function] : {std::pair{"ours/", Ours}, std::pair{"turbo/", Turbo}}) {
      benchmark::RegisterBenchmark((std::string(prefix) + f.name).c_str(), function, std::string(f.name))
          ->Repetitions(10)
          ->ReportAggregatesOnly(true)
          ->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });
    }
  }
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  for (const BenchFile& f : kFiles) {
    const auto ours = reporter.seconds.find(std::string("ours/") + f.name);
    const auto turbo = reporter.seconds.find(std::string("turbo/") + f.name);
    if (ours != reporter.seconds.end() && turbo != reporter.seconds.end() && ours->second > 0)
      std::printf("ratio jpegdec_%s %.3f\n", f.name, turbo->second / ours->second);
  }
  return 0;
}
