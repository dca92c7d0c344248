// Inner loops that exist in more than one form: the plain form here and SIMD
// forms under x86/. A table of one form per loop is picked once from the
// processor's flags; every form gives exactly the bytes and floats of the
// plain form for every input, so results never depend on the processor.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "imgproc/cpu_flags.h"

namespace imgproc {

struct ColorTables;

struct DspTable {
  const char* name;

  // Brightness and contrast: each of n bytes v becomes
  // clamp(base + floor((v - 128) * scale / 100), 0, 255); base 28..228, scale 0..200.
  void (*scaleAroundGrey)(uint8_t* p, int n, int base, int scale);

  // Saturation and hue of `pairs` pixel pairs: each pixel through RGB and
  // integer HSL with the hue turned by `hue` degrees and `step` added to the
  // saturation, its Y replaced; each pair's U and V the mean of its two pixels'.
  void (*saturationHueRow)(const ColorTables& tables, uint8_t* y, uint8_t* u, uint8_t* v, int pairs, int step, int hue);

  // YUY2 (Y0 U Y1 V) to and from planar rows of `pairs` pixel pairs.
  void (*yuy2ToPlanarRow)(const uint8_t* src, uint8_t* y, uint8_t* u, uint8_t* v, int pairs);
  void (*planarToYuy2Row)(const uint8_t* y, const uint8_t* u, const uint8_t* v, uint8_t* dst, int pairs);

  // Line blend: dst[x] = (a[x] >> 2) + (b[x] >> 1) + (c[x] >> 2); dst may be b.
  void (*blendRow)(uint8_t* dst, const uint8_t* a, const uint8_t* b, const uint8_t* c, int n);

  // Greedy: v[x] outside [min(a[x], c[x]), max(a[x], c[x])] becomes (a[x] + c[x]) >> 1.
  void (*greedyRow)(uint8_t* v, const uint8_t* a, const uint8_t* c, int n);

  // 3 x 3 filters of the pixels x = 1 .. w - 2 of one line (w >= 3), from the
  // lines above, at and below; dst[0] and dst[w - 1] are not written.
  // Sharpen: clamp(s / 7, 0, 255) with s the sharpen kernel's sum, quotient truncated.
  void (*sharpenRow)(uint8_t* dst, const uint8_t* above, const uint8_t* cur, const uint8_t* below, int w);
  // Edge strength: min(|K1*Y| + |K2*Y| + |K3*Y| + |K4*Y|, 255).
  void (*edgeRow)(uint8_t* dst, const uint8_t* above, const uint8_t* cur, const uint8_t* below, int w);

  // Edge-weighted mix: d[x] = (s[x] e[x] + (255 - e[x]) d[x]) / 255, quotient rounded down.
  void (*mixRow)(uint8_t* d, const uint8_t* s, const uint8_t* e, int n);

  // Wavelet work: bytes to floats; floats to bytes as clamp(trunc(v + 0.5), 0, 255)
  // (NaN gives 0); the non-negative garrote: |v| <= t gives 0, else v - t * t / v.
  void (*bytesToFloats)(const uint8_t* src, float* dst, int n);
  void (*floatsToBytes)(const float* src, uint8_t* dst, int n);
  void (*garrote)(float* v, int n, float threshold);

  // Copies `rows` rows of `bytes` bytes; nothing when either is 0 or less.
  void (*copyPlane)(uint8_t* dst, ptrdiff_t dstStride, const uint8_t* src, ptrdiff_t srcStride, int bytes, int rows);
};

// The plain forms: the definition every other form is held to.
const DspTable& PlainDsp();

// The fastest table the flags allow (AVX2 forms with kAvx2, SSE2 forms with kSse2).
const DspTable& DspFor(CpuFlags flags);

// DspFor(GetCpuFlags()), chosen once per process.
const DspTable& Dsp();

// Every table the flags allow, plain first (for the tests that hold each form to the plain one).
std::vector<const DspTable*> AllDspFor(CpuFlags flags);

// The SIMD tables of x86/ the flags allow, slowest first (none without SSE2).
std::vector<const DspTable*> X86DspTables(CpuFlags flags);

}  // namespace imgproc
