// Every SIMD form of every inner loop, and every stage run with the SIMD
// forms, against the plain form: random inputs of every width from 1 to 70,
// odd heights, lines starting off 16-byte boundaries, and nothing written
// outside the picture. Runs natively, under the sanitizers and under Wine.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "imgproc/color_engine.h"
#include "imgproc/deinterlace.h"
#include "imgproc/dsp.h"
#include "imgproc/enhance_engine.h"
#include "imgproc/sharpen.h"
#include "imgproc/testing/test_frames.h"

namespace imgproc {
namespace {

using testing::TestFrame;
using testing::TestPlane;

// Feeds the same random or patterned input to the plain row functions and to a SIMD set, then
// demands byte-identical output and untouched guard bytes. One fixture takes a table of row
// functions and calls them directly; the other takes a set of processor flags and runs whole
// stages and engines with it, where every stage gets a plain twin on a copy of the same picture.
// Both parameter lists are worked out from the processor running the tests, so the suites shrink
// or vanish on older ones. Fixed seeds make a failing width repeatable.
constexpr int kMaxTestWidth = 70;

// Bytes that start `offset` bytes after a 16-byte boundary, with guards after them.
class Buffer {
 public:
  // Rounding up to a 16-byte boundary costs at most 15 bytes and callers pass offsets of at most
  // 15, so at least 34 of the 64 spare bytes remain behind the row as guards. An address ending in
  // 8 becomes 8 + 15 = 23, and masking leaves 16. A larger offset eats into the guards.
  Buffer(int n, int offset) : storage_(static_cast<size_t>(n) + 64, 0xA5), n_(n) {
    auto base = (reinterpret_cast<uintptr_t>(storage_.data()) + 15) & ~static_cast<uintptr_t>(15);
    data_ = reinterpret_cast<uint8_t*>(base) + offset;
  }
  uint8_t* data() { return data_; }
  // Copies just the n row bytes, so a write past the end does not show up here; GuardsIntact has
  // to be asserted as well.
  std::vector<uint8_t> Contents() const { return {data_, data_ + n_}; }
  bool GuardsIntact() const {
    for (const uint8_t* p = data_ + n_; p < storage_.data() + storage_.size(); ++p) {
      if (*p != 0xA5) return false;
    }
    return true;
  }

 private:
  // Must be filled with 0xA5 before any row is written, since that value is both the guard pattern
  // and the starting content of an output row. Bytes that neither form writes therefore compare
  // equal.
  std::vector<uint8_t> storage_;
  int n_;
  // Points into storage_, so a Buffer should not be copied: the copy's data_ would still refer to
  // the source's storage.
  uint8_t* data_;
};

// Random bytes, often drawn from a few values so that ties and extremes occur.
void FillBytes(std::mt19937& rng, uint8_t* p, int n) {
  // Nine values, matched by pick's range 0 to 8; a value added here needs that range widened too.
  // They sit at the ends and around the middle of the byte range, where saturation, rounding and
  // signed comparisons tend to differ between forms.
  static const uint8_t kEdgeValues[] = {0, 1, 2, 127, 128, 129, 253, 254, 255};
  std::uniform_int_distribution<int> byte(0, 255), pick(0, 8), mode(0, 2);
  // Drawn once per call, so a row is either wholly edge values (one call in three on average) or
  // wholly uniform. Mixing per byte would make runs of equal neighbours much rarer.
  const bool fewValues = mode(rng) == 0;
  for (int i = 0; i < n; ++i) p[i] = fewValues ? kEdgeValues[pick(rng)] : static_cast<uint8_t>(byte(rng));
}

class DspFormsTest : public ::testing::TestWithParam<const DspTable*> {
 protected:
  const DspTable& plain_ = PlainDsp();
  const DspTable& form_ = *GetParam();
  // GoogleTest builds a new fixture for each test, so every test starts from this seed and draws
  // the same numbers whether it runs alone or with the others.
  std::mt19937 rng_{1234};
};

std::vector<const DspTable*> SimdTables() {
  std::vector<const DspTable*> tables = AllDspFor(GetCpuFlags());
  // Relies on AllDspFor putting the plain table first and on the list having at least one entry,
  // because erasing begin() of an empty vector is undefined.
  tables.erase(tables.begin());  // the plain form itself
  return tables;
}

TEST_P(DspFormsTest, ScaleAroundGreyEveryBrightnessAndContrast) {
  // Base and scale each take 201 values, giving 40,401 calls of each form, so the row length is
  // held constant here.
  for (int base = 28; base <= 228; ++base) {
    for (int scale = 0; scale <= 200; ++scale) {
      // Moves the start address along with the settings, so all 16 alignments occur many times
      // during the sweep.
      const int offset = (base + scale) % 16;
      Buffer a(256 + 7, offset), b(256 + 7, offset);
      // 7 is odd, so i * 7 modulo 256 reaches every byte value once in the first 256 positions.
      // The 7 extra bytes make the length 263 = 16 * 16 + 7, which leaves a remainder after whole
      // 16-byte blocks.
      for (int i = 0; i < 256 + 7; ++i) a.data()[i] = b.data()[i] = static_cast<uint8_t>(i * 7);
      plain_.scaleAroundGrey(a.data(), 256 + 7, base, scale);
      form_.scaleAroundGrey(b.data(), 256 + 7, base, scale);
      ASSERT_EQ(a.Contents(), b.Contents()) << "base " << base << " scale " << scale;
      ASSERT_TRUE(b.GuardsIntact());
    }
  }
}

TEST_P(DspFormsTest, SaturationHueEveryChromaPair) {
  // Every U, V pair with changing luma, under turns and steps at both ends.
  const CColorEngine engine(CpuFlags{});
  const ColorTables& tables = engine.Tables();
  // The steps include -102 and 102 and the hues -180 and 180, the same limits the random draws
  // further down use. {0, 0} checks that the forms also agree when nothing is to be changed.
  const struct { int step, hue; } settings[] = {{0, 0}, {102, 180}, {-102, -37}, {1, 120}, {-25, -180}, {47, 5}};
  const int pairs = 256 * 256;
  std::vector<uint8_t> y(2 * pairs), u(pairs), v(pairs);
  for (const auto& setting : settings) {
    for (int i = 0; i < pairs; ++i) {
      // The high byte of i is U and the low byte is V, so 65,536 pairs hold each combination
      // exactly once; i = 0x1234 gives U 0x12 and V 0x34.
      u[i] = static_cast<uint8_t>(i >> 8);
      v[i] = static_cast<uint8_t>(i);
      y[2 * i] = static_cast<uint8_t>(rng_());
      // In every third pair both pixels get the same luma; the others are drawn independently.
      y[2 * i + 1] = static_cast<uint8_t>(i % 3 == 0 ? y[2 * i] : rng_());
    }
    // The row function works in place on all three planes, so each form needs its own copies and
    // the originals stay as the common start.
    std::vector<uint8_t> y1 = y, u1 = u, v1 = v, y2 = y, u2 = u, v2 = v;
    plain_.saturationHueRow(tables, y1.data(), u1.data(), v1.data(), pairs, setting.step, setting.hue);
    form_.saturationHueRow(tables, y2.data(), u2.data(), v2.data(), pairs, setting.step, setting.hue);
    ASSERT_EQ(y1, y2) << setting.step << " " << setting.hue;
    ASSERT_EQ(u1, u2) << setting.step << " " << setting.hue;
    ASSERT_EQ(v1, v2) << setting.step << " " << setting.hue;
  }
  // Every row length, lines off 16-byte boundaries.
  for (int n = 1; n <= kMaxTestWidth / 2; ++n) {
    const int offset = n % 16;
    // U and V are shifted 3 and 7 bytes against luma, so no two of the three rows share an
    // alignment. A form that aligned itself on one plane and assumed the others followed would be
    // caught.
    Buffer ya(2 * n, offset), ua(n, (offset + 3) % 16), va(n, (offset + 7) % 16);
    FillBytes(rng_, ya.data(), 2 * n);
    FillBytes(rng_, ua.data(), n);
    FillBytes(rng_, va.data(), n);
    Buffer yb(2 * n, offset), ub(n, (offset + 3) % 16), vb(n, (offset + 7) % 16);
    std::memcpy(yb.data(), ya.data(), 2 * n);
    std::memcpy(ub.data(), ua.data(), n);
    std::memcpy(vb.data(), va.data(), n);
    // The remainders 0 to 204 and 0 to 360 become -102 to 102 and -180 to 180. The cast to int
    // comes before the subtraction so that it is done in signed arithmetic.
    const int step = static_cast<int>(rng_() % 205) - 102, hue = static_cast<int>(rng_() % 361) - 180;
    plain_.saturationHueRow(tables, ya.data(), ua.data(), va.data(), n, step, hue);
    form_.saturationHueRow(tables, yb.data(), ub.data(), vb.data(), n, step, hue);
    ASSERT_EQ(ya.Contents(), yb.Contents()) << n;
    ASSERT_EQ(ua.Contents(), ub.Contents()) << n;
    ASSERT_EQ(va.Contents(), vb.Contents()) << n;
    ASSERT_TRUE(yb.GuardsIntact() && ub.GuardsIntact() && vb.GuardsIntact());
  }
}

TEST_P(DspFormsTest, Yuy2RowsBothWays) {
  // Here the limit counts pairs, not pixels: rows reach 140 pixels, or 280 packed bytes with two
  // luma, one U and one V byte per pair.
  for (int pairs = 1; pairs <= kMaxTestWidth; ++pairs) {
    const int offset = pairs % 16;
    Buffer src(4 * pairs, offset);
    FillBytes(rng_, src.data(), 4 * pairs);
    Buffer y1(2 * pairs, offset), u1(pairs, 3), v1(pairs, 9), y2(2 * pairs, offset), u2(pairs, 3), v2(pairs, 9);
    plain_.yuy2ToPlanarRow(src.data(), y1.data(), u1.data(), v1.data(), pairs);
    form_.yuy2ToPlanarRow(src.data(), y2.data(), u2.data(), v2.data(), pairs);
    ASSERT_EQ(y1.Contents(), y2.Contents()) << pairs;
    ASSERT_EQ(u1.Contents(), u2.Contents()) << pairs;
    ASSERT_EQ(v1.Contents(), v2.Contents()) << pairs;
    ASSERT_TRUE(y2.GuardsIntact() && u2.GuardsIntact() && v2.GuardsIntact());
    Buffer back1(4 * pairs, 7), back2(4 * pairs, 7);
    // Both forms pack the planes the plain form produced, so a difference here can only come from
    // packing.
    plain_.planarToYuy2Row(y1.data(), u1.data(), v1.data(), back1.data(), pairs);
    form_.planarToYuy2Row(y1.data(), u1.data(), v1.data(), back2.data(), pairs);
    ASSERT_EQ(back1.Contents(), back2.Contents()) << pairs;
    // Going back to the source bytes is a check beyond agreement between forms: unpacking and
    // packing together must lose nothing.
    ASSERT_EQ(back2.Contents(), src.Contents()) << pairs;
    ASSERT_TRUE(back2.GuardsIntact());
  }
}

TEST_P(DspFormsTest, BlendAndGreedyRows) {
  for (int n = 1; n <= kMaxTestWidth; ++n) {
    for (int trial = 0; trial < 20; ++trial) {
      const int offset = (n + trial) % 16;
      // Consecutive offsets give the three sources different alignments, and (n + trial) shifts
      // them again on each of the 20 trials.
      Buffer a(n, offset), b(n, (offset + 1) % 16), c(n, (offset + 2) % 16);
      FillBytes(rng_, a.data(), n);
      FillBytes(rng_, b.data(), n);
      FillBytes(rng_, c.data(), n);
      Buffer d1(n, offset), d2(n, offset);
      plain_.blendRow(d1.data(), a.data(), b.data(), c.data(), n);
      form_.blendRow(d2.data(), a.data(), b.data(), c.data(), n);
      ASSERT_EQ(d1.Contents(), d2.Contents()) << n;
      ASSERT_TRUE(d2.GuardsIntact());

      Buffer v1(n, offset), v2(n, offset);
      // greedyRow updates its first argument in place, so both forms start from their own copy of
      // b, with a and c as the unchanged inputs.
      std::memcpy(v1.data(), b.data(), n);
      std::memcpy(v2.data(), b.data(), n);
      plain_.greedyRow(v1.data(), a.data(), c.data(), n);
      form_.greedyRow(v2.data(), a.data(), c.data(), n);
      ASSERT_EQ(v1.Contents(), v2.Contents()) << n;
      ASSERT_TRUE(v2.GuardsIntact());
    }
  }
}

TEST_P(DspFormsTest, SharpenEdgeAndMixRows) {
  for (int w = 1; w <= kMaxTestWidth; ++w) {
    for (int trial = 0; trial < 20; ++trial) {
      const int offset = (w * 3 + trial) % 16;
      Buffer above(w, offset), cur(w, (offset + 5) % 16), below(w, (offset + 10) % 16);
      FillBytes(rng_, above.data(), w);
      FillBytes(rng_, cur.data(), w);
      FillBytes(rng_, below.data(), w);
      // sharpenRow and edgeRow are called from a width of 3 upward; for widths 1 and 2 only mixRow
      // runs.
      if (w >= 3) {
        // All four outputs start as 0xA5. If one form writes a border byte that the other leaves
        // alone, the comparison shows it unless the written value happens to be 0xA5.
        Buffer s1(w, offset), s2(w, offset), e1(w, offset), e2(w, offset);
        plain_.sharpenRow(s1.data(), above.data(), cur.data(), below.data(), w);
        form_.sharpenRow(s2.data(), above.data(), cur.data(), below.data(), w);
        ASSERT_EQ(s1.Contents(), s2.Contents()) << w;
        plain_.edgeRow(e1.data(), above.data(), cur.data(), below.data(), w);
        form_.edgeRow(e2.data(), above.data(), cur.data(), below.data(), w);
        ASSERT_EQ(e1.Contents(), e2.Contents()) << w;
        ASSERT_TRUE(s2.GuardsIntact() && e2.GuardsIntact());
      }
      Buffer d1(w, offset), d2(w, offset);
      // mixRow changes its destination in place, so each form gets its own copy of cur; above and
      // below serve merely as two further random rows.
      std::memcpy(d1.data(), cur.data(), w);
      std::memcpy(d2.data(), cur.data(), w);
      plain_.mixRow(d1.data(), above.data(), below.data(), w);
      form_.mixRow(d2.data(), above.data(), below.data(), w);
      ASSERT_EQ(d1.Contents(), d2.Contents()) << w;
      ASSERT_TRUE(d2.GuardsIntact());
    }
  }
}

// Floats of every kind the work area can hold, and some it never should.
std::vector<float> AwkwardFloats(std::mt19937& rng, int n) {
  // Pairs such as 254.5 and 254.49998, or 15.999999 and 16.000002, straddle a rounding tie or a
  // threshold used below. 0.49999997f + 0.5f rounds to 1.0f in float arithmetic, so rounding by
  // adding a half and truncating gives 1 where rounding to nearest gives 0. With NaN, SSE minimum
  // and maximum return their second operand, so operand order decides the result.
  static const float kSpecial[] = {0.0f,
                                   -0.0f,
                                   0.5f,
                                   -0.5f,
                                   0.49999997f,
                                   254.5f,
                                   254.49998f,
                                   255.0f,
                                   255.5f,
                                   -1.0f,
                                   1e30f,
                                   -1e30f,
                                   16.0f,
                                   -16.0f,
                                   15.999999f,
                                   16.000002f,
                                   1.0f,
                                   std::numeric_limits<float>::infinity(),
                                   -std::numeric_limits<float>::infinity(),
                                   std::numeric_limits<float>::quiet_NaN()};
  // Reaches well past 0 and 255 on both sides, so conversion to bytes has to clamp many ordinary
  // values too.
  std::uniform_real_distribution<float> wide(-600.0f, 900.0f);
  // The upper bound comes from the array size, so special values can be added without touching it.
  // Mode 0 of 0 to 3 makes about one float in four a special one.
  std::uniform_int_distribution<int> pick(0, static_cast<int>(sizeof kSpecial / sizeof kSpecial[0]) - 1), mode(0, 3);
  std::vector<float> v(static_cast<size_t>(n));
  for (float& f : v) f = mode(rng) == 0 ? kSpecial[pick(rng)] : wide(rng);
  return v;
}

// Compares memory instead of using ==, which would call two equal NaNs different and 0.0f and
// -0.0f the same. The forms must therefore agree on the sign of zero and on the NaN bits.
bool SameBits(const std::vector<float>& a, const std::vector<float>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

TEST_P(DspFormsTest, FloatConversionsAndGarrote) {
  for (int n = 1; n <= kMaxTestWidth; ++n) {
    for (int trial = 0; trial < 20; ++trial) {
      Buffer bytes(n, (n + trial) % 16);
      FillBytes(rng_, bytes.data(), n);
      // Element 0 holds -7 and both calls write from element 1, so comparing the whole vectors
      // also reveals a form that writes one float before its row.
      std::vector<float> f1(n + 1, -7.0f), f2(n + 1, -7.0f);
      plain_.bytesToFloats(bytes.data(), f1.data() + 1, n);
      form_.bytesToFloats(bytes.data(), f2.data() + 1, n);
      ASSERT_TRUE(SameBits(f1, f2)) << n;

      const std::vector<float> floats = AwkwardFloats(rng_, n);
      Buffer b1(n, (n + trial) % 16), b2(n, (n + trial) % 16);
      plain_.floatsToBytes(floats.data(), b1.data(), n);
      form_.floatsToBytes(floats.data(), b2.data(), n);
      ASSERT_EQ(b1.Contents(), b2.Contents()) << n;
      ASSERT_TRUE(b2.GuardsIntact());

      // 1.0f and 16.0f also occur among the special inputs, with both signs, so values exactly on
      // the threshold are tested. 0.0f is the lower extreme, and 3.7f has no exact float form.
      for (const float threshold : {0.0f, 1.0f, 16.0f, 3.7f}) {
        std::vector<float> g1 = floats, g2 = floats;
        plain_.garrote(g1.data(), n, threshold);
        form_.garrote(g2.data(), n, threshold);
        ASSERT_TRUE(SameBits(g1, g2)) << n << " threshold " << threshold;
      }
    }
  }
}

TEST_P(DspFormsTest, CopyPlane) {
  // Starts at zero bytes and zero rows, where a copy must leave the destination alone.
  for (int bytes = 0; bytes <= kMaxTestWidth; ++bytes) {
    for (int rows : {0, 1, 3, 5}) {
      for (int pad : {0, 3}) {
        // Planes are one byte wider and one row taller than the copied area, so an empty copy
        // still has a real plane behind it, and a form that copies too much alters bytes the plain
        // form leaves as they were.
        TestPlane src(bytes + 1, rows + 1, bytes % 16, pad), d1(bytes + 1, rows + 1, 7, pad),
            d2(bytes + 1, rows + 1, 7, pad);
        src.FillRandom(rng_);
        const PlaneRef s = src.Ref(), a = d1.Ref(), b = d2.Ref();
        plain_.copyPlane(a.data, a.stride, s.data, s.stride, bytes, rows);
        form_.copyPlane(b.data, b.stride, s.data, s.stride, bytes, rows);
        ASSERT_EQ(d1.Bytes(), d2.Bytes());
        ASSERT_TRUE(d2.GuardsIntact());
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Simd, DspFormsTest, ::testing::ValuesIn(SimdTables()),
                         [](const ::testing::TestParamInfo<const DspTable*>& info) {
                           // GoogleTest builds the test name from this, so table names must be
                           // unique and hold only letters, digits and underscores.
                           return std::string(info.param->name);
                         });
// Without this, GoogleTest reports a failure for a parameterised suite that ends up with no
// instances, as happens when SimdTables() returns an empty list.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(DspFormsTest);

// Whole stages with the plain forms and with each set of SIMD forms this processor runs.
class StageFormsTest : public ::testing::TestWithParam<CpuFlags> {
 protected:
  const CpuFlags plain_ = CpuFlags();
  const CpuFlags simd_ = GetParam();
  std::mt19937 rng_{99};
};

std::vector<CpuFlags> SimdFlagSets() {
  std::vector<CpuFlags> sets;
  const CpuFlags flags = GetCpuFlags();
  // Masking AVX2 lets a newer processor test the SSE2 forms too. With both features the result is
  // two sets, with SSE2 alone one, and with neither none.
  if (flags.Has(CpuFeature::kSse2)) sets.push_back(flags.Without(CpuFeature::kAvx2));
  if (flags.Has(CpuFeature::kAvx2)) sets.push_back(flags);
  return sets;
}

TEST_P(StageFormsTest, PlaneStagesEveryWidthOddHeights) {
  for (int w = 1; w <= kMaxTestWidth; ++w) {
    for (int h = 1; h <= 15; h += 2) {
      TestPlane original(w, h, (w + h) % 16, w % 5);
      original.FillRandom(rng_);
      // Every stage starts from fresh copies of the original, so a difference in one cannot spread
      // to the next and the stage number in the message names the culprit.
      for (int stage = 0; stage < 3; ++stage) {
        TestPlane a(original), b(original);
        Status sa, sb;
        if (stage == 0) {
          sa = DeinterlaceBlend(a.Ref(), plain_);
          sb = DeinterlaceBlend(b.Ref(), simd_);
        } else if (stage == 1) {
          sa = DeinterlaceGreedy(a.Ref(), plain_);
          sb = DeinterlaceGreedy(b.Ref(), simd_);
        } else {
          sa = Sharpen(a.Ref(), plain_);
          sb = Sharpen(b.Ref(), simd_);
        }
        // Sizes go down to 1 x 1, so the stages have to accept pictures with no neighbouring rows
        // or columns and return Ok rather than refuse them.
        ASSERT_TRUE(sa.Ok() && sb.Ok());
        ASSERT_EQ(a.Bytes(), b.Bytes()) << "stage " << stage << " " << w << " x " << h;
        ASSERT_TRUE(a.GuardsIntact() && b.GuardsIntact());
      }
    }
  }
}

TEST_P(StageFormsTest, FrameStagesEveryEvenWidthOddHeights) {
  const CColorEngine plainColour(plain_), simdColour(simd_);
  // Steps by two because in 4:2:2 two neighbouring pixels share one U and one V.
  for (int w = 2; w <= kMaxTestWidth; w += 2) {
    for (int h = 1; h <= 9; h += 2) {
      TestFrame original(w, h, (w / 2 + h) % 16, h % 4);
      original.FillRandom(rng_);
      TestFrame a(original), b(original);
      // Deriving the settings from w tests many values without another loop: the first runs from
      // -38 to 30 and the second from 35 to -33, so both signs and zero occur.
      ASSERT_TRUE(plainColour.AdjustBrightnessContrast(a.Ref(), w - 40, 37 - w).Ok());
      ASSERT_TRUE(simdColour.AdjustBrightnessContrast(b.Ref(), w - 40, 37 - w).Ok());
      ASSERT_EQ(a.Bytes(), b.Bytes()) << w << " x " << h;
      // Works on the output of the previous step, which was just asserted equal, so a mismatch
      // after this call belongs to this step.
      ASSERT_TRUE(plainColour.AdjustSaturationHue(a.Ref(), 90 - 2 * w, 3 * w - 100).Ok());
      ASSERT_TRUE(simdColour.AdjustSaturationHue(b.Ref(), 90 - 2 * w, 3 * w - 100).Ok());
      ASSERT_EQ(a.Bytes(), b.Bytes()) << w << " x " << h;

      std::vector<uint8_t> yuy2(static_cast<size_t>(2 * w * h));
      for (auto& byte : yuy2) byte = static_cast<uint8_t>(rng_());
      // Fills both frames from the same packed bytes, so the conversions are tested on fresh
      // random data instead of the adjusted picture.
      ASSERT_TRUE(plainColour.RgbToPlanar(a.Ref(), yuy2.data(), yuy2.size(), PackedFormat::kYuy2).Ok());
      ASSERT_TRUE(simdColour.RgbToPlanar(b.Ref(), yuy2.data(), yuy2.size(), PackedFormat::kYuy2).Ok());
      ASSERT_EQ(a.Bytes(), b.Bytes()) << w << " x " << h;
      std::vector<uint8_t> back1(yuy2.size()), back2(yuy2.size());
      ASSERT_TRUE(plainColour.PlanarToRgb(back1.data(), back1.size(), a.Ref(), PackedFormat::kYuy2).Ok());
      ASSERT_TRUE(simdColour.PlanarToRgb(back2.data(), back2.size(), b.Ref(), PackedFormat::kYuy2).Ok());
      // Each engine must return the packed input exactly, which also rules out both making the
      // same lossy conversion.
      ASSERT_EQ(back1, yuy2);
      ASSERT_EQ(back2, yuy2);
      ASSERT_TRUE(a.GuardsIntact() && b.GuardsIntact());
    }
  }
}

TEST_P(StageFormsTest, WideFramesWithMisalignedLines) {
  // Widths whose lines never fall on 16-byte boundaries.
  const CColorEngine plainColour(plain_), simdColour(simd_);
  for (const int w : {1000, 1366, 1918}) {
    TestFrame original(w, 7, 3, 5);
    original.FillRandom(rng_);
    TestFrame a(original), b(original);
    CEnhanceEngine plainEngine(plain_), simdEngine(simd_);
    // Prepare has to be called with the frame's size before NoiseReduce; the engines are new for
    // every width.
    ASSERT_TRUE(plainEngine.Prepare(w, 7).Ok() && simdEngine.Prepare(w, 7).Ok());
    // Runs the full chain on one frame and then on the other, and compares only at the end, so a
    // failure tells the width but not the stage. Spelling out the tuple type in the first entry
    // lets the second be a bare braced list.
    for (const auto& [engine, colour, flags, frame] :
         {std::tuple<CEnhanceEngine*, const CColorEngine*, CpuFlags, TestFrame*>{&plainEngine, &plainColour, plain_,
                                                                                 &a},
          {&simdEngine, &simdColour, simd_, &b}}) {
      const Yuv422Frame f = frame->Ref();
      ASSERT_TRUE(colour->AdjustBrightnessContrast(f, -12, 44).Ok());
      ASSERT_TRUE(colour->AdjustSaturationHue(f, 40, 100).Ok());
      ASSERT_TRUE(DeinterlaceBlend(f.Luma(), flags).Ok());
      ASSERT_TRUE(DeinterlaceGreedy(f.Luma(), flags).Ok());
      ASSERT_TRUE(Sharpen(f.Luma(), flags).Ok());
      ASSERT_TRUE(engine->NoiseReduce(f).Ok());
    }
    ASSERT_EQ(a.Bytes(), b.Bytes()) << w;
    ASSERT_TRUE(a.GuardsIntact() && b.GuardsIntact());
  }
}

TEST_P(StageFormsTest, NoiseReductionEveryEvenWidthOddHeights) {
  // Both engines live through the whole sweep, so Prepare also has to cope with shrinking sizes,
  // such as the height going from 21 back to 5 when the width grows.
  CEnhanceEngine plainEngine(plain_), simdEngine(simd_);
  for (int w = 10; w <= kMaxTestWidth; w += 2) {
    for (int h = 5; h <= 21; h += 4) {
      TestFrame original(w, h, w % 16, (w + h) % 3);
      original.FillRandom(rng_);
      TestFrame a(original), b(original);
      ASSERT_TRUE(plainEngine.Prepare(w, h).Ok());
      ASSERT_TRUE(simdEngine.Prepare(w, h).Ok());
      ASSERT_TRUE(plainEngine.NoiseReduce(a.Ref()).Ok());
      ASSERT_TRUE(simdEngine.NoiseReduce(b.Ref()).Ok());
      ASSERT_EQ(a.Bytes(), b.Bytes()) << w << " x " << h;
      ASSERT_TRUE(a.GuardsIntact() && b.GuardsIntact());
    }
  }
}

TEST_P(StageFormsTest, NoiseReductionAtFullSizeWithAWideWorkStride) {
  // 640 is a multiple of 64: the work rows get four mirrored columns.
  for (const auto& size : {std::pair<int, int>{640, 121}, {704, 99}}) {
    TestFrame original(size.first, size.second, 3, 0);
    original.FillRandom(rng_);
    TestFrame a(original), b(original);
    CEnhanceEngine plainEngine(plain_), simdEngine(simd_);
    ASSERT_TRUE(plainEngine.Prepare(size.first, size.second).Ok());
    ASSERT_TRUE(simdEngine.Prepare(size.first, size.second).Ok());
    ASSERT_TRUE(plainEngine.NoiseReduce(a.Ref()).Ok());
    ASSERT_TRUE(simdEngine.NoiseReduce(b.Ref()).Ok());
    ASSERT_EQ(a.Bytes(), b.Bytes());
  }
}

INSTANTIATE_TEST_SUITE_P(Simd, StageFormsTest, ::testing::ValuesIn(SimdFlagSets()),
                         [](const ::testing::TestParamInfo<CpuFlags>& info) {
                           // The name comes from the table DspFor picks for the flags, so the sets
                           // in SimdFlagSets must lead to differently named tables, or GoogleTest
                           // rejects the duplicate names.
                           return std::string(DspFor(info.param).name);
                         });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(StageFormsTest);

}  // namespace
}  // namespace imgproc
