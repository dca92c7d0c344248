// The colour tables, conversions and colour adjustments of CColorEngine:
// the table and pixel values the plug-in has always produced, the mended
// brightness and gray, and refusals that leave the frame as it was.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "imgproc/color_engine.h"
#include "imgproc/testing/test_frames.h"

namespace imgproc {
namespace {

using testing::TestFrame;

class ColorEngineTest : public ::testing::Test {
 protected:
  CColorEngine engine_;
};

// The expected entries fit coefficient * value * 64, rounded: 0.257 * 255 * 64 is 4194.2, hence
// 4194. For R from Y the luma offset of 16 is taken off first, so entry 16 is 0 and entry 235 is
// 1.164 * 219 * 64, about 16315. R does not depend on U, so that table is zero at both ends.
TEST_F(ColorEngineTest, TableSpotValues) {
  const ColorTables& t = engine_.Tables();
  struct Case {
    const char* table;
    const int16_t* entries;
    int index;
    int expected;
  } cases[] = {
      {"Y from R", t.yFromR, 1, 16},     {"Y from R", t.yFromR, 128, 2105},  {"Y from R", t.yFromR, 255, 4194},
      {"R from Y", t.rFromY, 0, -1192},  {"R from Y", t.rFromY, 16, 0},      {"R from Y", t.rFromY, 235, 16315},
      {"R from V", t.rFromV, 0, -13074}, {"R from V", t.rFromV, 255, 12972}, {"R from U", t.rFromU, 0, 0},
      {"R from U", t.rFromU, 255, 0},    {"B from V", t.bFromV, 17, 0},      {"U from B", t.uFromB, 0, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(c.entries[c.index], c.expected) << c.table << " at " << c.index;
}

// White does not survive the round trip exactly: luma 235 gives the table entry 16315, and 16315 /
// 64 is 254.9, which is cut to 254. Luma 0 lies below black, its entry is negative, and the result
// must clamp to 0 rather than wrap.
TEST_F(ColorEngineTest, PixelConversions) {
  const Yuv white = engine_.RgbToYuv(255, 255, 255);
  EXPECT_EQ(white.y, 235);
  EXPECT_EQ(white.u, 128);
  EXPECT_EQ(white.v, 127);  // the V sum is -1 before the shift
  const Yuv black = engine_.RgbToYuv(0, 0, 0);
  EXPECT_EQ(black.y, 16);
  EXPECT_EQ(black.u, 128);
  EXPECT_EQ(black.v, 128);
  struct Case {
    int y, u, v, b, g, r;
  } cases[] = {{16, 128, 128, 0, 0, 0}, {235, 128, 128, 254, 254, 254}, {0, 128, 128, 0, 0, 0}};
  for (const Case& c : cases) {
    const Bgr p = engine_.YuvToRgb(c.y, c.u, c.v);
    EXPECT_EQ(p.b, c.b);
    EXPECT_EQ(p.g, c.g);
    EXPECT_EQ(p.r, c.r);
  }
}

TEST_F(ColorEngineTest, LumaAgreesWithTheBt601Formula) {
  // An outside check on the fixed-point tables: within one code value of the
  // studio-swing formula (the tables round each product, the sum is floored).
  for (int r = 0; r < 256; r += 5) {
    for (int g = 0; g < 256; g += 5) {
      for (int b = 0; b < 256; b += 5) {
        const double y = 16.0 + 0.257 * r + 0.504 * g + 0.098 * b;
        // The tolerance follows from the arithmetic: three products rounded to 1/64 err by at most
        // 0.024 together and the floor takes off less than 1, so 1.05 is enough. ASSERT stops at
        // the first miss instead of reporting up to 140608 of them.
        ASSERT_NEAR(engine_.RgbToYuv(b, g, r).y, y, 1.05) << r << " " << g << " " << b;
      }
    }
  }
}

// Hue is in degrees, saturation and lightness run to 255. Lightness is the truncated mean of the
// largest and smallest channel, so pure red gives 127, and converting that back yields 254, not
// 255. For (255, 0, 30) the hue is 60 * (0 - 30) / 255, about -7, which wraps to 353. Greys have
// no hue, and both hue and saturation are reported as 0.
TEST_F(ColorEngineTest, IntegerHsl) {
  struct ToHsl {
    int r, g, b, h, s, l;
  } toHsl[] = {{255, 0, 0, 0, 255, 127},   {255, 0, 30, 353, 255, 127}, {0, 0, 0, 0, 0, 0},
               {200, 200, 200, 0, 0, 200}, {0, 255, 0, 120, 255, 127},  {0, 0, 255, 240, 255, 127}};
  for (const ToHsl& c : toHsl) {
    const Hsl hsl = CColorEngine::RgbToHsl(c.r, c.g, c.b);
    EXPECT_EQ(hsl.h, c.h) << c.r << " " << c.g << " " << c.b;
    EXPECT_EQ(hsl.s, c.s) << c.r << " " << c.g << " " << c.b;
    EXPECT_EQ(hsl.l, c.l) << c.r << " " << c.g << " " << c.b;
  }
  struct ToRgb {
    int h, s, l, r, g, b;
  } toRgb[] = {{120, 255, 127, 0, 254, 0}, {0, 0, 77, 77, 77, 77}, {0, 255, 127, 254, 0, 0}};
  for (const ToRgb& c : toRgb) {
    const Bgr p = CColorEngine::HslToRgb({c.h, c.s, c.l});
    EXPECT_EQ(p.r, c.r) << c.h << " " << c.s << " " << c.l;
    EXPECT_EQ(p.g, c.g) << c.h << " " << c.s << " " << c.l;
    EXPECT_EQ(p.b, c.b) << c.h << " " << c.s << " " << c.l;
  }
}

// The setting g is in tenths and its table sits at index g - 1. The outputs fit 255 * (v / 255) ^
// (10 / g), rounded: g 20 takes 128 to 180.7, so 181, while g 5 squares, taking 11 to 0.47 and 12
// to 0.56, the two sides of the rounding step. g 10 changes nothing.
TEST_F(ColorEngineTest, GammaTables) {
  struct Case {
    int g, in, out;
  } cases[] = {{20, 1, 16}, {20, 128, 181}, {5, 11, 0}, {5, 12, 1}, {10, 77, 77}, {1, 254, 245}, {50, 255, 255}};
  for (const Case& c : cases) EXPECT_EQ(engine_.Tables().gamma[c.g - 1][c.in], c.out) << "g " << c.g << " v " << c.in;
}

TEST_F(ColorEngineTest, SaturationSteps) {
  // |s| -> step, from the panel's saturation curve.
  const int kSteps[101] = {0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,
                           0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  1,  1,  1,  1,  1,  1,  1,  1,
                           1,  1,  2,  2,  2,  2,  2,  2,  3,  3,  3,  3,  4,  4,  4,  5,  5,  5,  6,  6,  7,
                           7,  8,  9,  9,  10, 11, 11, 12, 13, 14, 15, 16, 18, 19, 20, 22, 23, 25, 27, 29, 31,
                           33, 36, 38, 41, 44, 47, 51, 54, 58, 63, 67, 72, 77, 83, 89, 95, 102};
  // The negative half must mirror the positive one exactly, which flooring a negative fraction
  // would break. Small magnitudes give step 0 and the curve climbs steeply to 102 at the end.
  for (int s = 0; s <= 100; ++s) {
    EXPECT_EQ(CColorEngine::SaturationStep(s), kSteps[s]) << s;
    EXPECT_EQ(CColorEngine::SaturationStep(-s), -kSteps[s]) << -s;
  }
}

// A frame whose luma runs through all 256 values and whose chroma does too.
TestFrame RampFrame() {
  TestFrame f(256, 2, 3, 5);
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 256; ++x) f.Y().At(x, y) = static_cast<uint8_t>(x);
    for (int x = 0; x < 128; ++x) {
      f.U().At(x, y) = static_cast<uint8_t>(2 * x + y);
      f.V().At(x, y) = static_cast<uint8_t>(255 - 2 * x - y);
    }
  }
  return f;
}

// Contrast scales the distance from 128 in luma and chroma, while brightness shifts luma alone.
// Contrast 100 doubles the distance: 100 becomes 128 - 56 = 72, and 200 would be 272 and clamps to
// 255. Contrast -100 flattens everything to 128. The case with both at -100 fixes the order:
// contrast first gives 128, then the shift gives 28; the other way round luma would end at 128.
TEST_F(ColorEngineTest, BrightnessAndContrast) {
  struct Case {
    int brightness, contrast, in, luma, chroma;
  } cases[] = {
      {10, 0, 200, 210, 200},  // a plain shift: contrast 0 changes nothing
      {10, 0, 100, 110, 100},  {100, 0, 155, 255, 155}, {100, 0, 156, 255, 156}, {100, 0, 100, 200, 100},
      {0, 100, 100, 72, 72},   {0, 100, 200, 255, 255}, {0, -100, 17, 128, 128}, {-100, -100, 240, 28, 128},
      {0, -50, 101, 114, 114}, {-100, 0, 99, 0, 99},    {0, 0, 0, 0, 0},         {0, 0, 255, 255, 255},
  };
  for (const Case& c : cases) {
    // The adjustment works in place, so each case needs a fresh ramp.
    TestFrame f = RampFrame();
    ASSERT_TRUE(engine_.AdjustBrightnessContrast(f.Ref(), c.brightness, c.contrast).Ok());
    const std::string label =
        "b " + std::to_string(c.brightness) + " c " + std::to_string(c.contrast) + " v " + std::to_string(c.in);
    EXPECT_EQ(f.Y().At(c.in, 0), c.luma) << label;
    // For input 101 this reads U(50, 1) = 2 * 50 + 1, and the next line reads V(77, 0) = 255 -
    // 154, both 101 before the call.
    EXPECT_EQ(f.U().At(c.in / 2, c.in & 1), c.chroma) << label;
    EXPECT_EQ(f.V().At((255 - c.in) / 2, (255 - c.in) & 1), c.chroma) << label;
  }
}

TEST_F(ColorEngineTest, GrayMakesChromaNeutral) {
  TestFrame f = RampFrame();
  const std::vector<uint8_t> luma = f.Y().Bytes();
  ASSERT_TRUE(engine_.GrayScale(f.Ref()).Ok());
  EXPECT_EQ(f.Y().Bytes(), luma);
  for (const uint8_t c : f.U().Bytes()) ASSERT_EQ(c, 128);
  for (const uint8_t c : f.V().Bytes()) ASSERT_EQ(c, 128);
  // Neutral chroma is a true grey: equal R, G and B.
  const Bgr p = engine_.YuvToRgb(140, 128, 128);
  EXPECT_EQ(p.r, p.g);
  EXPECT_EQ(p.g, p.b);
  EXPECT_TRUE(f.GuardsIntact());
}

// The colour checks use loose bounds because the pixels pass through YUV, RGB and HSL and back,
// rounding on the way. RgbToYuv takes blue first, so (20, 30, 220) is a red and (120, 140, 170) a
// pale reddish tone.
TEST_F(ColorEngineTest, SaturationAndHue) {
  std::mt19937 rng(5);
  TestFrame original(64, 9, 1, 3);
  original.FillRandom(rng);

  // Saturation 30 has a step of 0, yet the round trip through RGB and HSL rounds.
  TestFrame f(original);
  ASSERT_TRUE(engine_.AdjustSaturationHue(f.Ref(), 30, 0).Ok());
  EXPECT_NE(f.Bytes(), original.Bytes());

  // A red pair turned by 120 degrees comes out green.
  TestFrame red(2, 1);
  const Yuv yuv = engine_.RgbToYuv(20, 30, 220);
  // A 2 x 1 frame is the smallest 4:2:2 picture: two luma samples share one U and one V.
  red.Y().Set({{yuv.y, yuv.y}});
  red.U().Set({{yuv.u}});
  red.V().Set({{yuv.v}});
  ASSERT_TRUE(engine_.AdjustSaturationHue(red.Ref(), 0, 120).Ok());
  const Bgr turned = engine_.YuvToRgb(red.Y().At(0, 0), red.U().At(0, 0), red.V().At(0, 0));
  EXPECT_GT(turned.g, 150);
  EXPECT_LT(turned.r, 60);
  EXPECT_LT(turned.b, 60);

  // Saturation -100 (step -102) turns a pale colour grey.
  TestFrame pale(2, 1);
  const Yuv p = engine_.RgbToYuv(120, 140, 170);
  pale.Y().Set({{p.y, p.y}});
  pale.U().Set({{p.u}});
  pale.V().Set({{p.v}});
  ASSERT_TRUE(engine_.AdjustSaturationHue(pale.Ref(), -100, 0).Ok());
  const Bgr grey = engine_.YuvToRgb(pale.Y().At(0, 0), pale.U().At(0, 0), pale.V().At(0, 0));
  EXPECT_LE(std::abs(grey.r - grey.g) + std::abs(grey.g - grey.b), 2);
}

// Inputs 1 and 128 are read on different lines, so a pass that handled only the first line would
// fail.
TEST_F(ColorEngineTest, GammaChangesLumaOnly) {
  TestFrame f = RampFrame();
  const std::vector<uint8_t> u = f.U().Bytes(), v = f.V().Bytes();
  ASSERT_TRUE(engine_.ApplyGamma(f.Ref(), 20).Ok());
  EXPECT_EQ(f.Y().At(1, 0), 16);
  EXPECT_EQ(f.Y().At(128, 1), 181);
  EXPECT_EQ(f.U().Bytes(), u);
  EXPECT_EQ(f.V().Bytes(), v);
}

TEST_F(ColorEngineTest, PackedConversions) {
  // YUY2 is a plain de-interleave both ways.
  const int w = 6, h = 3;
  std::vector<uint8_t> yuy2(2 * w * h);
  // The multiplier is odd, so the 36 bytes are all different and any swapped or misplaced byte
  // shows up.
  for (size_t i = 0; i < yuy2.size(); ++i) yuy2[i] = static_cast<uint8_t>(i * 13 + 1);
  TestFrame f(w, h, 7, 2);
  ASSERT_TRUE(engine_.RgbToPlanar(f.Ref(), yuy2.data(), yuy2.size(), PackedFormat::kYuy2).Ok());
  EXPECT_EQ(f.Y().At(0, 1), yuy2[12]);
  EXPECT_EQ(f.U().At(0, 1), yuy2[13]);
  EXPECT_EQ(f.Y().At(1, 1), yuy2[14]);
  EXPECT_EQ(f.V().At(0, 1), yuy2[15]);
  std::vector<uint8_t> back(yuy2.size());
  ASSERT_TRUE(engine_.PlanarToRgb(back.data(), back.size(), f.Ref(), PackedFormat::kYuy2).Ok());
  EXPECT_EQ(back, yuy2);

  // RGB24 rows are stored bottom-up; pairs of one colour come back within the
  // rounding of the two conversions.
  std::mt19937 rng(3);
  const int rw = 32, rh = 5;
  std::vector<uint8_t> rgb(3 * rw * rh);
  // Six bytes are two pixels. Both get the same colour because they share one chroma pair in
  // 4:2:2; different neighbours would lose colour detail and make the error bound meaningless.
  for (size_t p = 0; p < rgb.size(); p += 6) {
    for (int k = 0; k < 3; ++k) rgb[p + k] = rgb[p + 3 + k] = static_cast<uint8_t>(rng());
  }
  TestFrame planes(rw, rh, 2, 1);
  ASSERT_TRUE(engine_.RgbToPlanar(planes.Ref(), rgb.data(), rgb.size(), PackedFormat::kRgb24).Ok());
  // The first bytes in memory belong to the bottom line, so they must land on the plane's last
  // line.
  const uint8_t* bottom = &rgb[0];
  const Yuv bottomLeft = engine_.RgbToYuv(bottom[0], bottom[1], bottom[2]);
  EXPECT_EQ(planes.Y().At(0, rh - 1), bottomLeft.y);
  std::vector<uint8_t> rgbBack(rgb.size());
  ASSERT_TRUE(engine_.PlanarToRgb(rgbBack.data(), rgbBack.size(), planes.Ref(), PackedFormat::kRgb24).Ok());
  int worst = 0;
  for (size_t i = 0; i < rgb.size(); ++i) worst = std::max(worst, std::abs(rgb[i] - rgbBack[i]));
  EXPECT_LE(worst, 3);
  EXPECT_TRUE(planes.GuardsIntact());
}

// Every stage must check its arguments before it writes, and give a reason when it refuses. The
// value cases lie one step outside the range. An 8 x 3 frame needs 48 bytes as YUY2 and 72 as
// RGB24, so 10 is too short for both, while the null source claims 1000 bytes so that only the
// pointer can be at fault.
TEST_F(ColorEngineTest, RefusalsLeaveTheFrameUnchanged) {
  using Stage = std::function<Status(const Yuv422Frame&)>;
  std::vector<uint8_t> small(10);
  const struct {
    const char* name;
    Stage stage;
  } stages[] = {
      {"brightness 101", [&](const Yuv422Frame& f) { return engine_.AdjustBrightnessContrast(f, 101, 0); }},
      {"contrast -101", [&](const Yuv422Frame& f) { return engine_.AdjustBrightnessContrast(f, 0, -101); }},
      {"saturation 101", [&](const Yuv422Frame& f) { return engine_.AdjustSaturationHue(f, 101, 0); }},
      {"hue -181", [&](const Yuv422Frame& f) { return engine_.AdjustSaturationHue(f, 0, -181); }},
      {"gamma 0", [&](const Yuv422Frame& f) { return engine_.ApplyGamma(f, 0); }},
      {"gamma 51", [&](const Yuv422Frame& f) { return engine_.ApplyGamma(f, 51); }},
      {"short YUY2 source",
       [&](const Yuv422Frame& f) { return engine_.RgbToPlanar(f, small.data(), small.size(), PackedFormat::kYuy2); }},
      {"null source",
       [&](const Yuv422Frame& f) { return engine_.RgbToPlanar(f, nullptr, 1000, PackedFormat::kRgb24); }},
      {"short RGB destination",
       [&](const Yuv422Frame& f) { return engine_.PlanarToRgb(small.data(), small.size(), f, PackedFormat::kRgb24); }},
  };
  std::mt19937 rng(11);
  for (const auto& s : stages) {
    TestFrame f(8, 3, 1, 1);
    f.FillRandom(rng);
    const std::vector<uint8_t> before = f.Bytes();
    const Status status = s.stage(f.Ref());
    EXPECT_FALSE(status.Ok()) << s.name;
    EXPECT_FALSE(status.Reason().empty()) << s.name;
    EXPECT_EQ(f.Bytes(), before) << s.name;
  }

  // Frames no stage accepts.
  uint8_t plane[64] = {};
  // These have an odd, zero or too large width, a too large or negative height, a missing plane,
  // and lastly a luma stride of 7 for a width of 8. Some claim far more than the 64 bytes behind
  // them, so the refusal has to come before any pixel is touched.
  const Yuv422Frame bad[] = {
      Yuv422Frame::Packed(plane, plane, plane, 7, 2),    Yuv422Frame::Packed(plane, plane, plane, 0, 2),
      Yuv422Frame::Packed(plane, plane, plane, 1922, 2), Yuv422Frame::Packed(plane, plane, plane, 8, 1201),
      Yuv422Frame::Packed(plane, plane, plane, 8, -1),   Yuv422Frame::Packed(nullptr, plane, plane, 8, 2),
      Yuv422Frame::Packed(plane, nullptr, plane, 8, 2),  Yuv422Frame{plane, plane, plane, 8, 2, 7, 4},
  };
  for (const Yuv422Frame& f : bad) {
    EXPECT_FALSE(engine_.GrayScale(f).Ok()) << f.width << " x " << f.height;
    EXPECT_FALSE(engine_.ApplyGamma(f, 20).Ok()) << f.width << " x " << f.height;
    EXPECT_FALSE(engine_.EqualizeLuma(f).Ok()) << f.width << " x " << f.height;
  }
  // The planes share this array, and a GrayScale that went ahead would have left 128 in it.
  for (const uint8_t b : plane) ASSERT_EQ(b, 0);
}

}  // namespace
}  // namespace imgproc
