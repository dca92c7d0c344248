/*
 * Converts whole frames between packed and planar form and adjusts them in place, using tables
 * filled once by the constructor. Each frame method checks the frame, then its buffer or settings,
 * and returns the first error before it writes a pixel. The work then goes row by row, either
 * through the kernels in dsp_ or through the inline pixel arithmetic on the tables. Plane rows are
 * reached by stride, so padding between them is allowed.
 */
#include "imgproc/color_engine.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "imgproc/color_pixels.h"
#include "imgproc/dsp.h"

namespace imgproc {

namespace {

// Adding 0.5 before the floor rounds to nearest, for negative products too. The largest entry is
// luma 255 in the inverse tables: 64 x 1.164 x 239 = 17804.5, stored as 17805, so int16_t is wide
// enough.
void FillTable(int16_t* table, double coefficient, int offset) {
  for (int x = 0; x < 256; ++x) {
    table[x] = static_cast<int16_t>(std::floor(64.0 * coefficient * (x - offset) + 0.5));
  }
}

Status CheckRange(const char* what, int value, int lo, int hi) {
  if (value < lo || value > hi) {
    return Status::Error(std::string(what) + " " + std::to_string(value) + " is outside " + std::to_string(lo) + ".." +
                         std::to_string(hi));
  }
  return Status();
}

Status CheckBuffer(const uint8_t* data, uint64_t size, const Yuv422Frame& frame, PackedFormat format,
                   const char* what) {
  if (data == nullptr) return Status::Error(std::string("no ") + what);
  // Both factors are widened before multiplying, so a large picture cannot wrap round to a small
  // requirement.
  const uint64_t need =
      static_cast<uint64_t>(PackedRowBytes(format, frame.width)) * static_cast<uint64_t>(frame.height);
  if (size < need) {
    return Status::Error(std::string(what) + " of " + std::to_string(size) + " bytes is shorter than the " +
                         std::to_string(need) + " the picture needs");
  }
  return Status();
}

}  // namespace

CColorEngine::CColorEngine(CpuFlags flags) : dsp_(&DspFor(flags)) {
  FillTable(tables_.yFromR, 0.257, 0);
  FillTable(tables_.yFromG, 0.504, 0);
  FillTable(tables_.yFromB, 0.098, 0);
  FillTable(tables_.uFromR, -0.148, 0);
  FillTable(tables_.uFromG, -0.291, 0);
  FillTable(tables_.uFromB, 0.439, 0);
  FillTable(tables_.vFromR, 0.439, 0);
  FillTable(tables_.vFromG, -0.368, 0);
  FillTable(tables_.vFromB, -0.071, 0);
  FillTable(tables_.rFromY, 1.164, 16);
  // The zero tables (here and bFromV) let all three output channels use the same three-lookup sum.
  FillTable(tables_.rFromU, 0.0, 128);
  FillTable(tables_.rFromV, 1.596, 128);
  FillTable(tables_.gFromY, 1.164, 16);
  FillTable(tables_.gFromU, -0.391, 128);
  FillTable(tables_.gFromV, -0.813, 128);
  FillTable(tables_.bFromY, 1.164, 16);
  FillTable(tables_.bFromU, 2.018, 128);
  FillTable(tables_.bFromV, 0.0, 128);
  // Indexed by source channel, then by output component: the transpose of how the tables above are
  // named.
  const int16_t* forward[3][3] = {{tables_.yFromR, tables_.uFromR, tables_.vFromR},
                                  {tables_.yFromG, tables_.uFromG, tables_.vFromG},
                                  {tables_.yFromB, tables_.uFromB, tables_.vFromB}};
  for (int c = 0; c < 3; ++c) {
    for (int x = 0; x < 256; ++x) {
      for (int k = 0; k < 3; ++k) tables_.yuvFromRgb[c][x][k] = forward[c][k][x];
      tables_.yuvFromRgb[c][x][3] = 0;
    }
  }
  // Row g - 1 holds setting g. Setting 10 is the identity; with 20 the exponent is 0.5, so 64
  // becomes 128. Higher settings brighten the midtones and lower ones darken them, while 0 and 255
  // stay fixed.
  for (int g = 1; g <= 50; ++g) {
    for (int v = 0; v < 256; ++v) {
      const double e = std::floor(255.0 * std::pow(v / 255.0, 10.0 / g) + 0.5);
      tables_.gamma[g - 1][v] = pixels::ClampByte(static_cast<int>(e));
    }
  }
}

// The arguments index 256-entry tables directly, so each must be 0..255. White (255, 255, 255)
// sums to 4194 + 8225 + 1599 = 14018 for luma; the floor of 14018 / 64 is 219, and adding 16 gives
// 235. Its chroma sums cancel to 0, giving 128.
Yuv CColorEngine::RgbToYuv(int b, int g, int r) const { return pixels::RgbToYuv(tables_, b, g, r); }

// The same 0..255 precondition holds. The result is floored, so a round trip is not exact: luma
// 235 with neutral chroma gives 16315 / 64, which becomes 254 rather than 255.
Bgr CColorEngine::YuvToRgb(int y, int u, int v) const { return pixels::YuvToRgb(tables_, y, u, v); }

Hsl CColorEngine::RgbToHsl(int r, int g, int b) { return pixels::RgbToHsl(r, g, b); }

Bgr CColorEngine::HslToRgb(const Hsl& hsl) { return pixels::HslToRgb(hsl); }

// The step grows exponentially: 50 gives 3 and 100 gives 102. Truncation makes it 0 for magnitudes
// up to 33; 34 is the first to give 1. Working on the magnitude keeps the two signs symmetrical.
int CColorEngine::SaturationStep(int saturation) {
  const int magnitude = saturation < 0 ? -saturation : saturation;
  const int step = static_cast<int>(0.1 * std::pow(2.0, magnitude / 10.0));
  return saturation < 0 ? -step : step;
}

Status CColorEngine::RgbToPlanar(const Yuv422Frame& planes, const uint8_t* source, uint64_t sourceSize,
                                 PackedFormat format) const {
  Status status = CheckFrame(planes);
  if (status.Ok()) status = CheckBuffer(source, sourceSize, planes, format, "source picture");
  if (!status.Ok()) return status;
  const int w = planes.width, h = planes.height, pairs = w / 2;
  const int64_t rowBytes = PackedRowBytes(format, w);
  for (int r = 0; r < h; ++r) {
    uint8_t* y = planes.y + r * planes.yStride;
    uint8_t* u = planes.u + r * planes.uvStride;
    uint8_t* v = planes.v + r * planes.uvStride;
    // YUY2 rows are stored in the same top-down order as the planes, unlike the RGB rows below.
    if (format == PackedFormat::kYuy2) {
      dsp_->yuy2ToPlanarRow(source + r * rowBytes, y, u, v, pairs);
      continue;
    }
    // RGB pictures are stored bottom row first, so plane row 0 comes from the last stored row.
    const uint8_t* row = source + (h - 1 - r) * rowBytes;
    for (int i = 0; i < pairs; ++i) {
      // Two pixels take six bytes, each in blue, green, red order.
      const uint8_t* p = row + 6 * i;
      const Yuv a = pixels::RgbToYuv(tables_, p[0], p[1], p[2]);
      const Yuv b = pixels::RgbToYuv(tables_, p[3], p[4], p[5]);
      y[2 * i] = a.y;
      y[2 * i + 1] = b.y;
      // The pair shares one chroma sample, the average of both rounded down: 100 and 103 give 101.
      u[i] = static_cast<uint8_t>((a.u + b.u) >> 1);
      v[i] = static_cast<uint8_t>((a.v + b.v) >> 1);
    }
  }
  return Status();
}

Status CColorEngine::PlanarToRgb(uint8_t* destination, uint64_t destinationSize, const Yuv422Frame& planes,
                                 PackedFormat format) const {
  Status status = CheckFrame(planes);
  if (status.Ok()) status = CheckBuffer(destination, destinationSize, planes, format, "destination picture");
  if (!status.Ok()) return status;
  const int w = planes.width, h = planes.height, pairs = w / 2;
  const int64_t rowBytes = PackedRowBytes(format, w);
  for (int r = 0; r < h; ++r) {
    const uint8_t* y = planes.y + r * planes.yStride;
    const uint8_t* u = planes.u + r * planes.uvStride;
    const uint8_t* v = planes.v + r * planes.uvStride;
    if (format == PackedFormat::kYuy2) {
      dsp_->planarToYuy2Row(y, u, v, destination + r * rowBytes, pairs);
      continue;
    }
    // Mirrors the row flip in RgbToPlanar; the two must agree or a round trip turns the picture
    // upside down.
    uint8_t* row = destination + (h - 1 - r) * rowBytes;
    for (int i = 0; i < pairs; ++i) {
      // Both pixels reuse the pair's single chroma sample, so they differ only through their luma.
      const Bgr a = pixels::YuvToRgb(tables_, y[2 * i], u[i], v[i]);
      const Bgr b = pixels::YuvToRgb(tables_, y[2 * i + 1], u[i], v[i]);
      uint8_t* p = row + 6 * i;
      p[0] = a.b;
      p[1] = a.g;
      p[2] = a.r;
      p[3] = b.b;
      p[4] = b.g;
      p[5] = b.r;
    }
  }
  return Status();
}

Status CColorEngine::AdjustBrightnessContrast(const Yuv422Frame& frame, int brightness, int contrast) const {
  Status status = CheckFrame(frame);
  if (status.Ok()) status = CheckRange("brightness", brightness, -100, 100);
  if (status.Ok()) status = CheckRange("contrast", contrast, -100, 100);
  if (!status.Ok()) return status;
  // The scale is a percentage: contrast -100 gives 0, 0 gives 100 and 100 gives 200. At scale 0
  // every luma byte collapses to brightness + 128. With brightness 10 and contrast 50, luma 148
  // becomes 138 + 20 x 150 / 100 = 168.
  const int scale = contrast + 100, cw = frame.width / 2;
  for (int r = 0; r < frame.height; ++r) {
    dsp_->scaleAroundGrey(frame.y + r * frame.yStride, frame.width, brightness + 128, scale);
    if (contrast == 0) continue;  // chroma maps to itself
    dsp_->scaleAroundGrey(frame.u + r * frame.uvStride, cw, 128, scale);
    dsp_->scaleAroundGrey(frame.v + r * frame.uvStride, cw, 128, scale);
  }
  return Status();
}

Status CColorEngine::GrayScale(const Yuv422Frame& frame) const {
  Status status = CheckFrame(frame);
  if (!status.Ok()) return status;
  const size_t cw = static_cast<size_t>(frame.width / 2);
  for (int r = 0; r < frame.height; ++r) {
    // Only the visible chroma bytes are set; luma and the stride padding keep their values.
    std::memset(frame.u + r * frame.uvStride, kNeutralChroma, cw);
    std::memset(frame.v + r * frame.uvStride, kNeutralChroma, cw);
  }
  return Status();
}

Status CColorEngine::AdjustSaturationHue(const Yuv422Frame& frame, int saturation, int hue) const {
  Status status = CheckFrame(frame);
  if (status.Ok()) status = CheckRange("saturation", saturation, -100, 100);
  if (status.Ok()) status = CheckRange("hue", hue, -180, 180);
  if (!status.Ok()) return status;
  // The step depends only on the setting, so it is worked out once for the whole frame.
  const int step = SaturationStep(saturation), pairs = frame.width / 2;
  for (int r = 0; r < frame.height; ++r) {
    dsp_->saturationHueRow(tables_, frame.y + r * frame.yStride, frame.u + r * frame.uvStride,
                           frame.v + r * frame.uvStride, pairs, step, hue);
  }
  return Status();
}

Status CColorEngine::ApplyGamma(const Yuv422Frame& frame, int gamma) const {
  Status status = CheckFrame(frame);
  if (status.Ok()) status = CheckRange("gamma", gamma, 1, 50);
  if (!status.Ok()) return status;
  // The range check above keeps this index within 0..49; without it the lookup could leave the
  // table.
  const uint8_t* table = tables_.gamma[gamma - 1];
  for (int r = 0; r < frame.height; ++r) {
    uint8_t* y = frame.y + r * frame.yStride;
    for (int x = 0; x < frame.width; ++x) y[x] = table[y[x]];
  }
  return Status();
}

}  // namespace imgproc
