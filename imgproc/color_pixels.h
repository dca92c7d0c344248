// Per-pixel colour arithmetic of CColorEngine, inline for the row loops
// (internal to the library): the fixed-point YUV/RGB conversions and the
// integer HSL model.
#pragma once

#include <algorithm>
#include <cstdint>

#include "imgproc/color_tables.h"

namespace imgproc::pixels {

inline uint8_t ClampByte(int v) { return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); }

// Floor of s / 64 (an arithmetic shift, written out so it does not depend on the compiler).
inline int FloorShift6(int s) { return s >= 0 ? s >> 6 : -((-s + 63) >> 6); }

inline Yuv RgbToYuv(const ColorTables& t, int b, int g, int r) {
  const int y = FloorShift6(t.yFromR[r] + t.yFromG[g] + t.yFromB[b]) + 16;
  const int u = FloorShift6(t.uFromR[r] + t.uFromG[g] + t.uFromB[b]) + 128;
  const int v = FloorShift6(t.vFromR[r] + t.vFromG[g] + t.vFromB[b]) + 128;
  return {ClampByte(y), ClampByte(u), ClampByte(v)};
}

inline Bgr YuvToRgb(const ColorTables& t, int y, int u, int v) {
  const int r = FloorShift6(t.rFromY[y] + t.rFromU[u] + t.rFromV[v]);
  const int g = FloorShift6(t.gFromY[y] + t.gFromU[u] + t.gFromV[v]);
  const int b = FloorShift6(t.bFromY[y] + t.bFromU[u] + t.bFromV[v]);
  return {ClampByte(b), ClampByte(g), ClampByte(r)};
}

// H in degrees 0..359 from the maximum channel (red tested first, then
// green), quotients truncated toward zero; S from the channel spread.
inline Hsl RgbToHsl(int r, int g, int b) {
  const int mx = std::max(r, std::max(g, b));
  const int mn = std::min(r, std::min(g, b));
  const int l = (mx + mn) >> 1;
  if (mx == mn) return {0, 0, l};
  const int d = mx - mn;
  int s = l < 128 ? (255 * d) / (mx + mn) : (255 * d) / (510 - mx - mn);
  s = s < 0 ? 0 : (s > 255 ? 255 : s);
  int h;
  if (r == mx) {
    h = 60 * (g - b) / d;
  } else if (g == mx) {
    h = 60 * (b - r) / d + 120;
  } else {
    h = 60 * (r - g) / d + 240;
  }
  h %= 360;
  if (h < 0) h += 360;
  return {h, s, l};
}

inline int HslChannel(int m1, int m2, int h) {
  h %= 360;
  if (h < 0) h += 360;
  int v;
  if (h < 60) {
    v = m1 + (m2 - m1) * h / 60;
  } else if (h < 180) {
    v = m2;
  } else if (h < 240) {
    v = m1 + (m2 - m1) * (240 - h) / 60;
  } else {
    v = m1;
  }
  return ClampByte(v);
}

inline Bgr HslToRgb(const Hsl& hsl) {
  const int l = hsl.l, s = hsl.s;
  if (s == 0) {
    const uint8_t grey = ClampByte(l);
    return {grey, grey, grey};
  }
  const int m2 = l < 128 ? l * (255 + s) / 255 : l + s - l * s / 255;
  const int m1 = 2 * l - m2;
  return {static_cast<uint8_t>(HslChannel(m1, m2, hsl.h - 120)), static_cast<uint8_t>(HslChannel(m1, m2, hsl.h)),
          static_cast<uint8_t>(HslChannel(m1, m2, hsl.h + 120))};
}

}  // namespace imgproc::pixels
