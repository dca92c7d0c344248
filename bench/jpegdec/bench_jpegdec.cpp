// Decoding speed of the JPEG decoder against libjpeg-turbo (TurboJPEG, fast
// integer transform, no fancy upsampling, planar YUV output) on the same
// files in the same run. Each iteration decodes the file once with each
// decoder in turn; the fastest decode of each counts, since other work on
// the machine only ever slows a decode down. Prints one "ratio NAME VALUE"
// line per file: our frames per second divided by libjpeg-turbo's.
#include <benchmark/benchmark.h>
#include <turbojpeg.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "base/testing/scratch_dir.h"
#include "codec/jpegdec/testing/jpeg_test_pictures.h"
#include "codec/jpegdec/tesvik_api.h"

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

std::map<std::string, std::vector<uint8_t>> g_files;
std::map<std::string, double> g_ratios;

class TurboDecoder {
 public:
  explicit TurboDecoder(std::vector<uint8_t>& jpeg) : jpeg_(jpeg), handle_(tjInitDecompress()) {
    int subsampling = 0, colourspace = 0;
    tjDecompressHeader3(handle_, jpeg.data(), jpeg.size(), &width_, &height_, &subsampling, &colourspace);
    for (int i = 0; i < 3; ++i) {
      strides_[i] = tjPlaneWidth(i, width_, subsampling);
      planes_[i].resize(static_cast<size_t>(strides_[i]) * tjPlaneHeight(i, height_, subsampling));
      pointers_[i] = planes_[i].data();
    }
  }
  ~TurboDecoder() { tjDestroy(handle_); }
  bool Decode() {
    return tjDecompressToYUVPlanes(handle_, jpeg_.data(), jpeg_.size(), pointers_, width_, strides_, height_,
                                   TJFLAG_FASTDCT | TJFLAG_FASTUPSAMPLE) == 0;
  }

 private:
  std::vector<uint8_t>& jpeg_;
  tjhandle handle_;
  int width_ = 0, height_ = 0;
  std::vector<uint8_t> planes_[3];
  unsigned char* pointers_[3] = {};
  int strides_[3] = {};
};

void OursAgainstTurbo(benchmark::State& state, const std::string& name) {
  std::vector<uint8_t>& jpeg = g_files[name];
  CJpegDecoder* decoder = InitDecoder(nullptr);
  TurboDecoder turbo(jpeg);
  const int size = static_cast<int>(jpeg.size());
  double bestOurs = 1e9, bestTurbo = 1e9;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    JpegDecodeInfo info = {};
    const uint8_t* picture = DecodeFrame(decoder, jpeg.data(), &size, &info);
    const auto middle = std::chrono::steady_clock::now();
    const bool turboDecoded = turbo.Decode();
    const auto end = std::chrono::steady_clock::now();
    if (!picture || info.error || !turboDecoded) {
      state.SkipWithError("decode failed");
      break;
    }
    bestOurs = std::min(bestOurs, std::chrono::duration<double>(middle - start).count());
    bestTurbo = std::min(bestTurbo, std::chrono::duration<double>(end - middle).count());
  }
  FreeDecoder(decoder);
  state.counters["ours_fps"] = 1.0 / bestOurs;
  state.counters["turbo_fps"] = 1.0 / bestTurbo;
  g_ratios[name] = bestTurbo / bestOurs;
}

}  // namespace

int main(int argc, char** argv) {
  const base::testing::ScratchDir scratch("bench_jpegdec");
  for (const BenchFile& f : kFiles) {
    const auto picture = jpegtest::MakeTestPicture(f.width, f.height, 7);
    g_files[f.name] = jpegtest::CompressWithCjpeg(picture, f.options, false, scratch.Path(), f.name);
    if (g_files[f.name].empty()) {
      std::fprintf(stderr, "cjpeg failed for %s\n", f.name);
      return 1;
    }
    benchmark::RegisterBenchmark(f.name, OursAgainstTurbo, std::string(f.name))->MinTime(1.0);
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  for (const auto& [name, ratio] : g_ratios) std::printf("ratio jpegdec_%s %.3f\n", name.c_str(), ratio);
  return 0;
}
