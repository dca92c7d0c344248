// The frame pipeline against the kernels applied directly in the same order
// (golden frames), and the results it hands to the host.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <random>
#include <vector>

#include "imgproc/deinterlace.h"
#include "imgproc/frame_pipeline.h"
#include "imgproc/sharpen.h"

namespace imgproc {
namespace {

// Runs CFramePipeline on synthetic pictures and checks what reaches its result callback. Collector
// stores every callback as a Result, and Golden rebuilds the expected pixels by calling the same
// kernels by hand, so the tests pin down the order and conditions of the stages rather than the
// arithmetic inside them. Further tests cover the order and headers of the results, refusal of
// malformed frames, and reuse of buffers between frames.
struct Result {
  uint32_t code;
  std::vector<uint8_t> pixels;
  BitmapInfoHeader header;
};

struct Collector {
  std::vector<Result> results;
  // The returned callback captures this, so the Collector must outlive every use of it.
  ResultSink Sink() {
    return [this](uint32_t code, const uint8_t* pixels, const BitmapInfoHeader* h) {
      // Copies pixels and header during the callback because the pipeline may reuse its buffer for
      // the next pass. sizeImage is trusted as the byte count.
      results.push_back({code, std::vector<uint8_t>(pixels, pixels + h->sizeImage), *h});
    };
  }
};

// A picture with edges, gradients and grain, so that every stage changes it.
std::vector<uint8_t> TestPicture(int w, int h, int bits, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> p(static_cast<size_t>(w) * h * bits / 8);
  for (size_t i = 0; i < p.size(); ++i) {
    // x counts bytes within the row, not pixels, so the 40-wide tiles are 20 pixels wide at 16
    // bits and just over 13 at 24 bits.
    const int x = static_cast<int>(i % (w * bits / 8));
    const int y = static_cast<int>(i / (w * bits / 8));
    const int base = ((x / 40 + y / 30) % 2) ? 170 : 60;
    // Odd lines are 25 brighter, which gives the deinterlacers a comb pattern to work on, and the
    // grain adds -10 to 10. At x = 45, y = 1 the tile sum is 1 + 0, so the value is 170 + 25 plus
    // grain. Results lie between 50 and 205, inside the clamp.
    p[i] = static_cast<uint8_t>(std::clamp(base + (y % 2) * 25 + static_cast<int>(rng() % 21) - 10, 0, 255));
  }
  return p;
}

// The kernels one after another, as the pipeline must run them.
std::vector<uint8_t> Golden(const std::vector<uint8_t>& input, int w, int h, PackedFormat in, PackedFormat out,
                            const FilterSettings& s, const std::vector<FilterNode>& filters) {
  CColorEngine color;
  std::vector<uint8_t> y(w * h), u(w * h / 2), v(w * h / 2);
  const Yuv422Frame f = Yuv422Frame::Packed(y.data(), u.data(), v.data(), w, h);
  EXPECT_TRUE(color.RgbToPlanar(f, input.data(), input.size(), in).Ok());
  // Strictly more than 288 lines: a 352 x 288 picture is left alone even with deinterlacing on,
  // while 576 lines qualify. It comes before all colour steps.
  if (h > 288 && s.deinterlaceOn) {
    EXPECT_TRUE(Deinterlace(f.Luma(), DeinterlaceMode(s.deinterlaceMode)).Ok());
  }
  if (s.brightness || s.contrast) {
    EXPECT_TRUE(color.AdjustBrightnessContrast(f, s.brightness, s.contrast).Ok());
  }
  // Gray takes precedence: when it is set, saturation and hue are ignored even if they are not
  // zero.
  if (s.gray) {
    EXPECT_TRUE(color.GrayScale(f).Ok());
  } else if (s.saturation || s.hue) {
    EXPECT_TRUE(color.AdjustSaturationHue(f, s.saturation, s.hue).Ok());
  }
  // 10 is the neutral setting and skips the call. The status is dropped on purpose, because one
  // test case passes gamma 0 and expects the picture to go on unchanged.
  if (s.gamma != 10) (void)color.ApplyGamma(f, s.gamma);  // refused (unchanged) outside 1..50
  if (s.normalize) {
    EXPECT_TRUE(color.NormalizeLuma(f).Ok());
  }
  if (s.equalize) {
    EXPECT_TRUE(color.EqualizeLuma(f).Ok());
  }
  CEnhanceEngine engine;
  // Filters run in list order after all adjustments, so swapping two nodes can change the result.
  // A node of any other type is passed over.
  for (const FilterNode& n : filters) {
    if (n.type == kFilterSharpen) {
      EXPECT_TRUE(Sharpen(f.Luma()).Ok());
    }
    if (n.type == kFilterNoiseReduce) {
      EXPECT_TRUE(engine.Prepare(w, h).Ok());
      EXPECT_TRUE(engine.NoiseReduce(f).Ok());
    }
  }
  std::vector<uint8_t> result(static_cast<size_t>(w) * h * (out == PackedFormat::kRgb24 ? 3 : 2));
  EXPECT_TRUE(color.PlanarToRgb(result.data(), result.size(), f, out).Ok());
  return result;
}

TEST(FramePipelineTest, PassesEqualKernelsAppliedInOrder) {
  const std::vector<FilterNode> sharpenThenNoise{{kFilterSharpen, 0, 0}, {7, 0, 0}, {kFilterNoiseReduce, 0, 0}};
  struct Case {
    const char* name;
    int w, h, bits;
    bool yuy2Out;
    FilterSettings settings;
    std::vector<FilterNode> filters;
  } cases[] = {
      {"all on, D1, BOB", 704, 576, 16, true, {20, 30, 30, 50, 15, 0, 1, 1, 1, 1}, sharpenThenNoise},
      {"gray overrides saturation, Greedy, RGB24 in", 704, 576, 24, false, {-10, 0, 90, 50, 8, 1, 0, 0, 1, 2}, {}},
      {"CIF never deinterlaces", 352, 288, 16, true, {0, 0, 0, 0, 10, 0, 0, 0, 1, 2}, {{kFilterSharpen, 0, 0}}},
      {"neutral", 176, 144, 16, false, FilterSettings::Neutral(), {}},
      {"gamma out of range is left alone", 64, 32, 16, true, {0, 0, 0, 0, 0, 0, 0, 1, 0, 0}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> input = TestPicture(c.w, c.h, c.bits, 5);
    // The sixth field selects the main output: 1 gives YUY2 and 0 gives RGB24, as the bitCount
    // check below confirms.
    const PluginFrameFormat format{
        0, c.w, c.h, c.bits, c.w * 2, c.yuy2Out ? 1u : 0u, static_cast<uint32_t>(input.size())};
    CFramePipeline pipeline;
    ASSERT_TRUE(pipeline.LoadFrame(input.data(), format).Ok());
    Collector out;
    std::atomic<bool> stop{false};
    // Asks for the main result alone, hence exactly one callback.
    pipeline.Process(c.settings, c.filters, kWantMain, stop, out.Sink());
    ASSERT_EQ(out.results.size(), 1u);
    EXPECT_EQ(out.results[0].code, kPnlNtfFrame);
    EXPECT_EQ(out.results[0].header.bitCount, c.yuy2Out ? 16 : 24);
    const PackedFormat in = c.bits == 24 ? PackedFormat::kRgb24 : PackedFormat::kYuy2;
    const PackedFormat outFormat = c.yuy2Out ? PackedFormat::kYuy2 : PackedFormat::kRgb24;
    const std::vector<uint8_t> golden = Golden(input, c.w, c.h, in, outFormat, c.settings, c.filters);
    EXPECT_TRUE(out.results[0].pixels == golden);
    // A settings-free pass of the same frame differs (the adjustments did something) unless neutral.
    if (!(c.settings == FilterSettings::Neutral()) || !c.filters.empty()) {
      EXPECT_FALSE(Golden(input, c.w, c.h, in, outFormat, FilterSettings::Neutral(), {}) == golden);
    }
  }
}

TEST(FramePipelineTest, ResultsInOrderWithTheirHeaders) {
  const int w = 64, h = 48;
  const std::vector<uint8_t> input = TestPicture(w, h, 16, 9);
  CFramePipeline pipeline;
  ASSERT_TRUE(pipeline.LoadFrame(input.data(), {0, w, h, 16, w * 2, 0x0101, w * h * 2}).Ok());
  std::atomic<bool> stop{false};
  Collector out;
  // 7 asks for all three results, which must arrive as main, thumbnail, original. One adjustment
  // is set, so the pictures compared below are processed ones.
  pipeline.Process({0, 40, 0, 0, 10, 0, 0, 0, 0, 0}, {}, 7, stop, out.Sink());
  ASSERT_EQ(out.results.size(), 3u);
  EXPECT_EQ(out.results[0].code, kPnlNtfFrame);
  EXPECT_EQ(out.results[0].header.bitCount, 16);
  EXPECT_EQ(out.results[0].header.sizeImage, uint32_t(w * h * 2));
  EXPECT_EQ(out.results[1].code, kPnlNtfThumbnail);
  EXPECT_EQ(out.results[2].code, kPnlNtfOriginal);
  for (int i : {1, 2}) {
    EXPECT_EQ(out.results[i].header.bitCount, 24);
    EXPECT_EQ(out.results[i].header.height, h);
    // Thumbnail and original come at full size: 64 * 48 * 3 = 9,216 bytes.
    EXPECT_EQ(out.results[i].header.sizeImage, uint32_t(w * h * 3));
  }
  // The RGB results are the same image as the YUY2 one.
  CColorEngine color;
  std::vector<uint8_t> y(w * h), u(w * h / 2), v(w * h / 2), rgb(w * h * 3);
  const Yuv422Frame f = Yuv422Frame::Packed(y.data(), u.data(), v.data(), w, h);
  // Unpacks the delivered YUY2 frame and converts it with a separate engine. YUY2 keeps every luma
  // and chroma byte, so the RGB bytes must match exactly.
  ASSERT_TRUE(color.RgbToPlanar(f, out.results[0].pixels.data(), w * h * 2, PackedFormat::kYuy2).Ok());
  ASSERT_TRUE(color.PlanarToRgb(rgb.data(), rgb.size(), f, PackedFormat::kRgb24).Ok());
  EXPECT_TRUE(rgb == out.results[1].pixels);
  EXPECT_TRUE(out.results[1].pixels == out.results[2].pixels);

  // The current result is always RGB24; flags 0 send nothing; a set stop flag abandons the pass.
  out.results.clear();
  pipeline.OutputFrame(kWantMain, false, out.Sink());
  ASSERT_EQ(out.results.size(), 1u);
  EXPECT_EQ(out.results[0].code, kPnlNtfCurrent);
  EXPECT_TRUE(out.results[0].pixels == rgb);
  out.results.clear();
  pipeline.Process(FilterSettings::Neutral(), {}, 0, stop, out.Sink());
  stop = true;
  pipeline.Process(FilterSettings::Neutral(), {{kFilterSharpen, 0, 0}}, 7, stop, out.Sink());
  // Covers both passes above: the one asking for nothing and the one whose stop flag was set
  // before it began.
  EXPECT_TRUE(out.results.empty());
}

TEST(FramePipelineTest, BadFramesAreRefusedAndTheStoredFrameKept) {
  const std::vector<uint8_t> good = TestPicture(32, 16, 16, 1);
  CFramePipeline pipeline;
  Collector out;
  std::atomic<bool> stop{false};
  pipeline.OutputFrame(7, true, out.Sink());  // nothing before the first frame
  pipeline.Process(FilterSettings::Neutral(), {}, 7, stop, out.Sink());
  EXPECT_TRUE(out.results.empty());
  ASSERT_TRUE(pipeline.LoadFrame(good.data(), {0, 32, 16, 16, 64, 0, 1024}).Ok());
  // All zeros, unlike the good frame, so a refused frame that was stored anyway would show in the
  // final comparison. It is as large as the biggest size declared below.
  const std::vector<uint8_t> big(4096, 0);
  // Each entry breaks one rule: zero width, odd width (33 x 16 needs 1,056 bytes, so the size is
  // not the reason), negative height, 8 bits, one byte short of 1,024, 4096 x 16 needing 131,072
  // bytes, and 24 bits needing 1,536.
  const PluginFrameFormat bad[] = {
      {0, 0, 16, 16, 0, 0, 1024},   {0, 33, 16, 16, 66, 0, 4096}, {0, 32, -1, 16, 64, 0, 1024},
      {0, 32, 16, 8, 64, 0, 1024},  {0, 32, 16, 16, 64, 0, 1023}, {0, 4096, 16, 16, 64, 0, 4096},
      {0, 32, 16, 24, 96, 0, 1024},
  };
  for (const PluginFrameFormat& f : bad) {
    EXPECT_FALSE(pipeline.LoadFrame(big.data(), f).Ok()) << f.width << " x " << f.height << " " << f.bitsPerPixel;
  }
  EXPECT_FALSE(pipeline.LoadFrame(nullptr, {0, 32, 16, 16, 64, 0, 1024}).Ok());
  EXPECT_EQ(pipeline.Width(), 32);
  // Processing again after all the refusals must still give the first frame, not merely its width.
  pipeline.Process(FilterSettings::Neutral(), {}, kWantMain, stop, out.Sink());
  ASSERT_EQ(out.results.size(), 1u);
  EXPECT_EQ(out.results[0].header.width, 32);
  EXPECT_TRUE(out.results[0].pixels ==
              Golden(good, 32, 16, PackedFormat::kYuy2, PackedFormat::kRgb24, FilterSettings::Neutral(), {}));
}

TEST(FramePipelineTest, SameAreaReusesTheBuffers) {
  CFramePipeline pipeline;
  const uint8_t* seen = nullptr;
  std::atomic<bool> stop{false};
  // Keeps only the address for comparison; the pixels behind it are never read after the callback.
  const ResultSink sink = [&](uint32_t, const uint8_t* p, const BitmapInfoHeader*) { seen = p; };
  // 64 x 32 and 32 x 64 both hold 2,048 pixels, so the new shape needs no more room than the old
  // one.
  const std::vector<uint8_t> a = TestPicture(64, 32, 16, 1), b = TestPicture(32, 64, 16, 2);
  ASSERT_TRUE(pipeline.LoadFrame(a.data(), {0, 64, 32, 16, 128, 0, 4096}).Ok());
  pipeline.Process(FilterSettings::Neutral(), {}, kWantMain, stop, sink);
  const uint8_t* first = seen;
  ASSERT_TRUE(pipeline.LoadFrame(b.data(), {0, 32, 64, 16, 64, 0, 4096}).Ok());
  pipeline.Process(FilterSettings::Neutral(), {}, kWantMain, stop, sink);
  EXPECT_EQ(seen, first);
  // The planes must still start on 16-byte boundaries after the change of shape.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(pipeline.Planes().y) % 16, 0u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(pipeline.Planes().u) % 16, 0u);
}

}  // namespace
}  // namespace imgproc
