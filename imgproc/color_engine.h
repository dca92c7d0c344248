// CColorEngine: the fixed-point colour tables and the per-pixel colour and
// luma adjustments of the frame pipeline, on planar YUV 4:2:2 frames in place:
// conversion from and to RGB24 and YUY2, brightness and contrast, gray,
// saturation and hue (through RGB and an integer HSL model), gamma, and the
// two histogram corrections. Tables are built by the constructor and only read
// afterwards, so one engine may serve any number of threads.
#pragma once

#include <cstdint>

#include "imgproc/cpu_flags.h"
#include "imgproc/image_types.h"

namespace imgproc {

struct DspTable;

// Tables in 64 x fixed point (entry = floor(64 c x + 0.5)) with the BT.601
// studio-swing coefficients; inverse tables take x - 16 for Y and x - 128 for U, V.
struct ColorTables {
  int16_t yFromR[256], yFromG[256], yFromB[256];
  int16_t uFromR[256], uFromG[256], uFromB[256];
  int16_t vFromR[256], vFromG[256], vFromB[256];
  int16_t rFromY[256], rFromU[256], rFromV[256];
  int16_t gFromY[256], gFromU[256], gFromV[256];
  int16_t bFromY[256], bFromU[256], bFromV[256];
  // gamma[g - 1][v] = clamp(floor(255 (v / 255)^(10 / g) + 0.5)) for g = 1..50 (10 is gamma 1.0).
  uint8_t gamma[50][256];
};

struct Bgr {
  uint8_t b, g, r;
};
struct Yuv {
  uint8_t y, u, v;
};
// Integer HSL: h in degrees 0..359, s and l 0..255.
struct Hsl {
  int h, s, l;
};

constexpr int kNeutralChroma = 128;

class CColorEngine {
 public:
  explicit CColorEngine(CpuFlags flags = GetCpuFlags());

  const ColorTables& Tables() const { return tables_; }

  Yuv RgbToYuv(int b, int g, int r) const;
  Bgr YuvToRgb(int y, int u, int v) const;
  static Hsl RgbToHsl(int r, int g, int b);
  static Bgr HslToRgb(const Hsl& hsl);
  // The saturation step of a saturation setting -100..100: sign(s) trunc(0.1 x 2^(|s| / 10)).
  static int SaturationStep(int saturation);

  // Packed picture (sourceSize bytes, at least a whole picture) into the planes.
  Status RgbToPlanar(const Yuv422Frame& planes, const uint8_t* source, uint64_t sourceSize, PackedFormat format) const;
  // The planes into a packed picture (destinationSize bytes, at least a whole picture).
  Status PlanarToRgb(uint8_t* destination, uint64_t destinationSize, const Yuv422Frame& planes,
                     PackedFormat format) const;

  // Brightness and contrast, each -100..100: luma v becomes clamp(b + 128 + (v - 128) (c + 100) / 100),
  // chroma clamp(128 + (v - 128) (c + 100) / 100), rounded toward zero.
  Status AdjustBrightnessContrast(const Yuv422Frame& frame, int brightness, int contrast) const;
  // U and V become neutral (128).
  Status GrayScale(const Yuv422Frame& frame) const;
  // Saturation -100..100 and hue -180..180 degrees through RGB and HSL, per pixel.
  Status AdjustSaturationHue(const Yuv422Frame& frame, int saturation, int hue) const;
  // Gamma 1..50 in tenths on luma.
  Status ApplyGamma(const Yuv422Frame& frame, int gamma) const;

  // Contrast stretch of luma ignoring the darkest and brightest 1 %; `changed`
  // is false when the plane has fewer than two distinct values (left as it is).
  Status NormalizeLuma(const Yuv422Frame& frame, bool* changed = nullptr) const;
  // Histogram equalisation of luma; `changed` is false when the plane holds a
  // single value (left as it is).
  Status EqualizeLuma(const Yuv422Frame& frame, bool* changed = nullptr) const;

 private:
  ColorTables tables_;
  const DspTable* dsp_;
};

}  // namespace imgproc
