// Known answers: every stage on one fixed pseudo-random frame, with the plain
// forms and with this processor's forms, hashed. The same hashes hold for the
// native 64-bit build and the 32-bit Windows build under Wine, so results
// depend neither on the processor nor on the build.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "imgproc/color_engine.h"
#include "imgproc/deinterlace.h"
#include "imgproc/enhance_engine.h"
#include "imgproc/sharpen.h"

namespace imgproc {
namespace {

// Neither the luma width nor the chroma width of 91 is a multiple of 8, so lines end in a partial
// group of samples. The width must stay even for the half-width chroma planes.
constexpr int kWidth = 182, kHeight = 67;

// A frame of smooth shapes with grain, from a fixed linear congruential sequence.
std::vector<uint8_t> FixedFrame() {
  std::vector<uint8_t> frame(2 * kWidth * kHeight);
  uint32_t state = 12345;
  // The unsigned state wraps modulo 2^32, and the upper 16 bits are used because the low bits of
  // such a sequence repeat quickly. Every call advances the state, so the order of the loops below
  // is part of the fixed picture.
  auto next = [&] { return (state = state * 1103515245u + 12345u) >> 16; };
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const int shape = ((x / 23 + y / 11) % 2) ? 180 : 60;
      // The range is 60 + 0 - 8 = 52 to 180 + 45 + 8 = 233, so the cast to a byte never wraps.
      frame[y * kWidth + x] = static_cast<uint8_t>(shape + x / 4 + static_cast<int>(next() % 17) - 8);
    }
  }
  for (size_t i = kWidth * kHeight; i < frame.size(); ++i) frame[i] = static_cast<uint8_t>(96 + next() % 64);
  return frame;
}

// The multiplication after each xor makes the result depend on the position of a byte as well as
// its value.
uint64_t Fnv1a(const std::vector<uint8_t>& bytes) {
  uint64_t h = 1469598103934665603ull;
  for (uint8_t b : bytes) h = (h ^ b) * 1099511628211ull;
  return h;
}

TEST(KnownAnswerTest, EveryStageOnAFixedFrame) {
  // Rows are matched to the stages below by index alone, so both lists must keep the same order
  // and length.
  const struct {
    const char* name;
    uint64_t hash;
  } expected[] = {
      {"brightness_contrast", 5821071140335388990ull},
      {"gray", 9611529493949490423ull},
      {"saturation_hue", 16890396641560571781ull},
      {"gamma", 13205336713166137147ull},
      {"normalize", 12106684228310567440ull},
      {"equalize", 4805220825431856248ull},
      {"bob", 9561143198373530137ull},
      {"greedy", 11068463522742010667ull},
      {"sharpen", 13058112919154800318ull},
      {"noise_reduce", 13266679274201929139ull},
  };
  for (const CpuFlags flags : {CpuFlags(), GetCpuFlags()}) {
    const CColorEngine colour(flags);
    CEnhanceEngine engine(flags);
    // NoiseReduce needs an engine prepared for exactly this frame size.
    ASSERT_TRUE(engine.Prepare(kWidth, kHeight).Ok());
    const std::function<Status(const Yuv422Frame&)> stages[] = {
        [&](const Yuv422Frame& f) { return colour.AdjustBrightnessContrast(f, 17, -33); },
        [&](const Yuv422Frame& f) { return colour.GrayScale(f); },
        [&](const Yuv422Frame& f) { return colour.AdjustSaturationHue(f, 61, -75); },
        [&](const Yuv422Frame& f) { return colour.ApplyGamma(f, 14); },
        [&](const Yuv422Frame& f) { return colour.NormalizeLuma(f); },
        [&](const Yuv422Frame& f) { return colour.EqualizeLuma(f); },
        [&](const Yuv422Frame& f) { return DeinterlaceBlend(f.Luma(), flags); },
        [&](const Yuv422Frame& f) { return DeinterlaceGreedy(f.Luma(), flags); },
        [&](const Yuv422Frame& f) { return Sharpen(f.Luma(), flags); },
        [&](const Yuv422Frame& f) { return engine.NoiseReduce(f); },
    };
    for (size_t i = 0; i < std::size(stages); ++i) {
      // Each stage gets a fresh frame, so a hash covers one stage and not a chain. It spans all
      // three planes, so a luma-only stage that touched chroma would fail too.
      std::vector<uint8_t> frame = FixedFrame();
      const size_t luma = kWidth * kHeight;
      const Yuv422Frame f =
          Yuv422Frame::Packed(frame.data(), frame.data() + luma, frame.data() + luma + luma / 2, kWidth, kHeight);
      ASSERT_TRUE(stages[i](f).Ok()) << expected[i].name;
      EXPECT_EQ(Fnv1a(frame), expected[i].hash)
          << expected[i].name << " with the " << (flags == CpuFlags() ? "plain" : "processor's") << " forms";
    }
  }
}

}  // namespace
}  // namespace imgproc
