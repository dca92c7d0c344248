// YUY2 to RGB: one set of ITU-R BT.601 tables in 16.16 fixed point (table
// lookups, additions and shifts only) behind every form the suite draws or
// saves: bottom-up BGR24 pictures for GDI, and row kernels for BGR24, RGB565
// and RGB32 that the renderers, snapshots, prints and exports use. Results
// truncate (white Y = 235 gives 254), and pictures already saved depend on
// them.
#pragma once
#include <cstdint>

namespace storage {

struct Bgr {
  uint8_t b, g, r;
};

class CYuy2Converter {
 public:
  CYuy2Converter();

  // One converter for callers that keep none of their own; its tables are
  // built on first use.
  static const CYuy2Converter& Shared();

  // `yuy2`: width x height pixels, 2 bytes each, top row first. `out`: width x
  // 3 bytes a row without padding, the first input row written as the last
  // output row. Width must be even; nothing is written for bad arguments.
  void ToRgb24(const uint8_t* yuy2, uint8_t* out, int width, int height) const;

  // One pixel: its luma and its pair's chroma, each 0..255.
  Bgr Pixel(int y, int u, int v) const { return Sum(ty_[y], tu_b_[u], -tv_g_[v] - tu_g_[u], tv_r_[v]); }

  // Row kernels: `width` pixels of one YUY2 row (Y0 U Y1 V per pair of
  // pixels; an odd width ends on the first pixel of a whole pair).
  // B, G, R bytes.
  void RowToBgr24(const uint8_t* yuy2, uint8_t* out, int width) const;
  // 16-bit words, red in the top 5 bits, green 6, blue 5.
  void RowToRgb565(const uint8_t* yuy2, uint16_t* out, int width) const;
  // B, G, R, 0 bytes (the 32-bit DIB and surface layout).
  void RowToRgb32(const uint8_t* yuy2, uint8_t* out, int width) const;

 private:
  // The pixel of a luma term and the three chroma terms of its pair.
  Bgr Sum(int32_t luma, int32_t bPart, int32_t gPart, int32_t rPart) const {
    const uint8_t* clamp = clamp_ + 384;
    return {clamp[(bPart + luma) >> 16], clamp[(luma + gPart) >> 16], clamp[(rPart + luma) >> 16]};
  }
  template <typename Put>
  void Row(const uint8_t* yuy2, int width, Put put) const;

  int32_t tv_r_[256];
  int32_t tu_b_[256];
  int32_t tu_g_[256];
  int32_t tv_g_[256];
  int32_t ty_[256];
  uint8_t clamp_[1024];  // index k + 384 for k in -384..639
};

}  // namespace storage
