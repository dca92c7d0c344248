// YUY2 to bottom-up 24-bit BGR conversion with ITU-R BT.601 tables in 16.16
// fixed point: table lookups, additions and shifts only.
#pragma once
#include <cstdint>

namespace storage {

class CYuy2Converter {
 public:
  CYuy2Converter();

  // `yuy2`: width x height pixels, 2 bytes each, top row first. `out`: width x
  // 3 bytes a row without padding, the first input row written as the last
  // output row. Width must be even; nothing is written for bad arguments.
  void ToRgb24(const uint8_t* yuy2, uint8_t* out, int width, int height) const;

 private:
  int32_t tv_r_[256];
  int32_t tu_b_[256];
  int32_t tu_g_[256];
  int32_t tv_g_[256];
  int32_t ty_[256];
  uint8_t clamp_[1024];  // index k + 384 for k in -384..639
};

}  // namespace storage
