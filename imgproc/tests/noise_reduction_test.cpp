// The wavelet noise reduction: its sizes, the filter bank, the garrote and
// the edge-weighted mix, and the frames it refuses.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "imgproc/dsp.h"
#include "imgproc/enhance_engine.h"
#include "imgproc/testing/test_frames.h"
#include "imgproc/wavelet_bank.h"

namespace imgproc {
namespace {

using testing::TestFrame;

TEST(NoiseReductionTest, LevelsAndWorkStrides) {
  struct Levels {
    int width, height, levels;
  } levels[] = {{704, 576, 3},   {40, 12, 2}, {10, 5, 1},  {12, 5, 1},
                {1920, 1200, 3}, {8, 100, 0}, {100, 4, 0}, {2, 1, -1}};
  for (const Levels& c : levels)
    EXPECT_EQ(WaveletLevelsFor(c.width, c.height), c.levels) << c.width << " x " << c.height;
  struct Stride {
    int n, stride;
  } strides[] = {{704, 708}, {352, 352}, {640, 644}, {320, 324}, {720, 720}, {360, 360}, {64, 68}, {1920, 1924}};
  for (const Stride& c : strides) EXPECT_EQ(WaveletWorkStride(c.n), c.stride) << c.n;
}

TEST(NoiseReductionTest, BankReconstructsEveryLength) {
  std::mt19937 rng(21);
  std::uniform_real_distribution<float> value(0.0f, 255.0f);
  CWaveletBank bank;
  for (int w = 1; w <= 40; ++w) {
    for (int h = 1; h <= 13; h += 3) {
      for (int levels = 1; levels <= 3; ++levels) {
        const int stride = w + 3;
        std::vector<float> work(static_cast<size_t>(stride) * h);
        for (float& f : work) f = value(rng);
        const std::vector<float> original = work;
        bank.Forward(work.data(), stride, w, h, levels);
        bank.Inverse(work.data(), stride, w, h, levels);
        for (int y = 0; y < h; ++y) {
          for (int x = 0; x < stride; ++x) {
            ASSERT_NEAR(work[y * stride + x], original[y * stride + x], 2e-3f)
                << w << " x " << h << " levels " << levels << " at " << x << ", " << y;
          }
        }
      }
    }
  }
}

TEST(NoiseReductionTest, CubicsLeaveNoDetail) {
  // The analysis high-pass has four vanishing moments: a cubic along the rows
  // (and a constant down the columns) has no detail away from the borders.
  const int w = 64, h = 8;
  std::vector<float> work(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const float t = static_cast<float>(x) / w;
      work[y * w + x] = 20.0f + 90.0f * t - 60.0f * t * t + 150.0f * t * t * t;
    }
  }
  CWaveletBank bank;
  bank.Forward(work.data(), w, w, h, 1);
  for (int y = 0; y < h; ++y) {
    for (int x = w / 2 + 3; x < w - 3; ++x) ASSERT_NEAR(work[y * w + x], 0.0f, 1e-3f) << x << ", " << y;
  }
}

TEST(NoiseReductionTest, GarroteValues) {
  struct Case {
    float in, out;
  } cases[] = {{10.0f, 0.0f},  {20.0f, 7.2f}, {-32.0f, -24.0f}, {16.0f, 0.0f},
               {-16.0f, 0.0f}, {0.0f, 0.0f},  {64.0f, 60.0f}};
  for (const DspTable* dsp : AllDspFor(GetCpuFlags())) {
    for (const Case& c : cases) {
      float v[5] = {c.in, c.in, c.in, c.in, c.in};
      dsp->garrote(v, 5, 16.0f);
      for (float f : v) EXPECT_FLOAT_EQ(f, c.out) << dsp->name << " " << c.in;
    }
  }
}

TEST(NoiseReductionTest, FlatFramesStayFlat) {
  // Only the detail bands are shrunk: a flat plane, dark or not, is kept.
  for (int value : {100, 5, 2, 0, 255}) {
    TestFrame f(48, 20, 1, 0);
    f.Y().Fill(static_cast<uint8_t>(value));
    f.U().Fill(128);
    f.V().Fill(static_cast<uint8_t>(value));
    CEnhanceEngine engine;
    ASSERT_TRUE(engine.Prepare(48, 20).Ok());
    ASSERT_TRUE(engine.NoiseReduce(f.Ref()).Ok());
    for (uint8_t b : f.Y().Bytes()) ASSERT_EQ(b, value);
    for (uint8_t b : f.U().Bytes()) ASSERT_EQ(b, 128);
    for (uint8_t b : f.V().Bytes()) ASSERT_EQ(b, value);
  }
}

TEST(NoiseReductionTest, SharpEdgesTakeTheSharpenedCopy) {
  // A vertical step 0 to 100: the edge strength there is 300 or more (255),
  // so the output is the sharpened input: 0 on the dark side (clamped, not
  // its magnitude 42) and 1000 / 7 = 142 on the bright side.
  const int w = 32, h = 16;
  TestFrame f(w, h, 2, 1);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) f.Y().At(x, y) = x < 16 ? 0 : 100;
  }
  f.U().Fill(128);
  f.V().Fill(128);
  CEnhanceEngine engine;
  ASSERT_TRUE(engine.Prepare(w, h).Ok());
  ASSERT_TRUE(engine.NoiseReduce(f.Ref()).Ok());
  for (int y = 1; y < h - 1; ++y) {
    EXPECT_EQ(f.Y().At(15, y), 0) << y;
    EXPECT_EQ(f.Y().At(16, y), 142) << y;
  }
}

TEST(NoiseReductionTest, NoiseIsReduced) {
  // A smooth gradient with noise of +-6 comes out closer to the gradient.
  const int w = 96, h = 48;
  std::mt19937 rng(4);
  std::uniform_int_distribution<int> noise(-6, 6);
  TestFrame f(w, h, 5, 3);
  std::vector<int> clean(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      clean[y * w + x] = 60 + x + y / 2;
      f.Y().At(x, y) = static_cast<uint8_t>(clean[y * w + x] + noise(rng));
    }
  }
  f.U().Fill(128);
  f.V().Fill(128);
  auto error = [&] {
    double sum = 0;
    for (int y = 2; y < h - 2; ++y) {
      for (int x = 2; x < w - 2; ++x) sum += std::abs(f.Y().At(x, y) - clean[y * w + x]);
    }
    return sum;
  };
  const double before = error();
  CEnhanceEngine engine;
  ASSERT_TRUE(engine.Prepare(w, h).Ok());
  ASSERT_TRUE(engine.NoiseReduce(f.Ref()).Ok());
  EXPECT_LT(error(), before * 0.7);
}

TEST(NoiseReductionTest, PlanesAreReadWithTheirRealStride) {
  // Widths that are not multiples of 8 or 16, packed or with padded lines:
  // the same picture gives the same result.
  std::mt19937 rng(6);
  for (int w : {90, 102, 118}) {
    TestFrame packed(w, 40, 0, 0);
    packed.FillRandom(rng);
    TestFrame padded(w, 40, 9, 13);
    for (int y = 0; y < 40; ++y) {
      for (int x = 0; x < w; ++x) padded.Y().At(x, y) = packed.Y().At(x, y);
      for (int x = 0; x < w / 2; ++x) {
        padded.U().At(x, y) = packed.U().At(x, y);
        padded.V().At(x, y) = packed.V().At(x, y);
      }
    }
    CEnhanceEngine engine;
    ASSERT_TRUE(engine.Prepare(w, 40).Ok());
    ASSERT_TRUE(engine.NoiseReduce(packed.Ref()).Ok());
    ASSERT_TRUE(engine.NoiseReduce(padded.Ref()).Ok());
    EXPECT_EQ(packed.Bytes(), padded.Bytes()) << w;
    EXPECT_TRUE(padded.GuardsIntact());
  }
}

TEST(NoiseReductionTest, RefusedFramesStayAsTheyWere) {
  std::mt19937 rng(2);
  CEnhanceEngine engine;
  TestFrame f(40, 12, 0, 0);
  f.FillRandom(rng);
  const std::vector<uint8_t> before = f.Bytes();
  EXPECT_FALSE(engine.NoiseReduce(f.Ref()).Ok());  // never prepared
  EXPECT_FALSE(engine.Prepare(8, 100).Ok());       // chroma 4 wide: too small
  EXPECT_FALSE(engine.IsPrepared());
  EXPECT_FALSE(engine.NoiseReduce(f.Ref()).Ok());
  EXPECT_FALSE(engine.Prepare(7, 100).Ok());
  EXPECT_FALSE(engine.Prepare(1922, 100).Ok());
  ASSERT_TRUE(engine.Prepare(42, 12).Ok());
  EXPECT_EQ(engine.Levels(), 2);
  EXPECT_FALSE(engine.NoiseReduce(f.Ref()).Ok());  // another size
  EXPECT_EQ(f.Bytes(), before);
  ASSERT_TRUE(engine.Prepare(40, 12).Ok());
  EXPECT_TRUE(engine.NoiseReduce(f.Ref()).Ok());
  engine.Release();
  EXPECT_FALSE(engine.IsPrepared());
}

}  // namespace
}  // namespace imgproc
