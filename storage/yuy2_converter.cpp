#include "storage/yuy2_converter.h"

#include <cstddef>

namespace storage {

CYuy2Converter::CYuy2Converter() {
  for (int i = 0; i < 256; ++i) {
    tv_r_[i] = -13388416 + 104597 * i;
    tu_b_[i] = -16921728 + 132201 * i;
    tu_g_[i] = -3286400 + 25675 * i;
    tv_g_[i] = -6819712 + 53279 * i;
    ty_[i] = -1220944 + 76309 * i;
  }
  for (int k = -384; k < 640; ++k) {
    clamp_[k + 384] = uint8_t(k < 0 ? 0 : k > 255 ? 255 : k);
  }
}

void CYuy2Converter::ToRgb24(const uint8_t* yuy2, uint8_t* out, int width, int height) const {
  if (yuy2 == nullptr || out == nullptr || width <= 0 || height <= 0 || width % 2 != 0) {
    return;
  }
  const uint8_t* clamp = clamp_ + 384;
  const size_t out_row = size_t(width) * 3;
  for (int y = 0; y < height; ++y) {
    const uint8_t* src = yuy2 + size_t(y) * width * 2;
    uint8_t* dst = out + size_t(height - 1 - y) * out_row;
    for (int x = 0; x < width; x += 2, src += 4) {
      const int u = src[1];
      const int v = src[3];
      const int32_t b_part = tu_b_[u];
      const int32_t g_part = -tv_g_[v] - tu_g_[u];
      const int32_t r_part = tv_r_[v];
      for (int k = 0; k < 2; ++k) {
        const int32_t luma = ty_[src[k * 2]];
        *dst++ = clamp[(b_part + luma) >> 16];
        *dst++ = clamp[(luma + g_part) >> 16];
        *dst++ = clamp[(r_part + luma) >> 16];
      }
    }
  }
}

}  // namespace storage
