// CColorEngine: the fixed-point colour tables and the per-pixel colour and
// luma adjustments of the frame pipeline, on planar YUV 4:2:2 frames in place:
// conversion from and to RGB24 and YUY2, brightness and contrast, gray,
// saturation and hue (through RGB and an integer HSL model), gamma, and the
// two histogram corrections. Tables are built by the constructor and only read
// afterwards, so one engine may serve any number of threads.
#pragma once

#include <cstdint>

#include "imgproc/color_tables.h"
#include "imgproc/cpu_flags.h"
#include "imgproc/image_types.h"

namespace imgproc {

struct DspTable;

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
