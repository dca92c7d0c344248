// Runs every filter on one planar 4:2:2 frame and writes each result beside
// it, for a look by eye (filter_pictures.sh turns them into before/after PNGs).
// Usage: imgproc_filter_pictures in.yuv width height outdir
#include <cstdio>
#include <fstream>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "base/testing/file_bytes.h"
#include "imgproc/color_engine.h"
#include "imgproc/deinterlace.h"
#include "imgproc/enhance_engine.h"
#include "imgproc/sharpen.h"

// Loads the frame into memory, then walks a table of named filters; each one gets a fresh copy of
// the input, changes it in place through a Yuv422Frame view, and has the copy saved under its
// name. The colour and noise engines are shared by the table's lambdas, which hold them by
// reference. The exit code is 2 for a wrong argument count and 1 for a short input or a filter
// that fails.
int main(int argc, char** argv) {
  using namespace imgproc;
  if (argc != 5) {
    std::cerr << "usage: imgproc_filter_pictures in.yuv width height outdir\n";
    return 2;
  }
  const int w = std::stoi(argv[2]), h = std::stoi(argv[3]);
  const std::string outDir = argv[4];
  const std::vector<uint8_t> original = base::testing::ReadFileBytes(argv[1]);
  // Widened before multiplying, so large sizes do not overflow int. Luma takes w * h bytes and U
  // and V half of that each: 352 x 288 needs 101,376 + 2 * 50,688 = 202,752 bytes.
  const size_t lumaSize = static_cast<size_t>(w) * h;
  if (original.size() < 2 * lumaSize) {
    std::cerr << "input holds " << original.size() << " bytes, a " << w << " x " << h << " frame needs " << 2 * lumaSize
              << "\n";
    return 1;
  }
  const CColorEngine colour;
  CEnhanceEngine engine;
  using Filter = std::function<Status(const Yuv422Frame&)>;
  const std::vector<std::pair<std::string, Filter>> filters = {
      {"brightness_30", [&](const Yuv422Frame& f) { return colour.AdjustBrightnessContrast(f, 30, 0); }},
      {"contrast_60", [&](const Yuv422Frame& f) { return colour.AdjustBrightnessContrast(f, 0, 60); }},
      {"contrast_-60", [&](const Yuv422Frame& f) { return colour.AdjustBrightnessContrast(f, 0, -60); }},
      {"gray", [&](const Yuv422Frame& f) { return colour.GrayScale(f); }},
      {"saturation_80", [&](const Yuv422Frame& f) { return colour.AdjustSaturationHue(f, 80, 0); }},
      {"saturation_-80", [&](const Yuv422Frame& f) { return colour.AdjustSaturationHue(f, -80, 0); }},
      {"hue_120", [&](const Yuv422Frame& f) { return colour.AdjustSaturationHue(f, 0, 120); }},
      {"gamma_20", [&](const Yuv422Frame& f) { return colour.ApplyGamma(f, 20); }},
      {"gamma_5", [&](const Yuv422Frame& f) { return colour.ApplyGamma(f, 5); }},
      {"normalize", [&](const Yuv422Frame& f) { return colour.NormalizeLuma(f); }},
      {"equalize", [&](const Yuv422Frame& f) { return colour.EqualizeLuma(f); }},
      {"bob", [&](const Yuv422Frame& f) { return DeinterlaceBlend(f.Luma()); }},
      {"greedy", [&](const Yuv422Frame& f) { return DeinterlaceGreedy(f.Luma()); }},
      {"sharpen", [&](const Yuv422Frame& f) { return Sharpen(f.Luma()); }},
      {"noise_reduce",
       [&](const Yuv422Frame& f) {
         // NoiseReduce needs an engine prepared for this frame size; if Prepare fails, its status
         // is returned and the frame stays unfiltered.
         const Status s = engine.Prepare(f.width, f.height);
         return s.Ok() ? engine.NoiseReduce(f) : s;
       }},
  };
  for (const auto& [name, filter] : filters) {
    // Takes exactly one frame, so further bytes in a longer input are ignored.
    std::vector<uint8_t> frame(original.begin(), original.begin() + 2 * lumaSize);
    const Yuv422Frame f =
        Yuv422Frame::Packed(frame.data(), frame.data() + lumaSize, frame.data() + lumaSize + lumaSize / 2, w, h);
    const Status status = filter(f);
    if (!status.Ok()) {
      // Stops at the first failure; pictures already written stay in the directory.
      std::cerr << name << ": " << status.Reason() << "\n";
      return 1;
    }
    // The temporary stream closes the file at the end of this statement. It creates files but no
    // directories, so outdir must already exist.
    std::ofstream(outDir + "/" + name + ".yuv", std::ios::binary)
        .write(reinterpret_cast<const char*>(frame.data()), static_cast<std::streamsize>(frame.size()));
    std::cout << name << "\n";
  }
  return 0;
}
