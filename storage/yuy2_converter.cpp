/*
 * Converts packed YUY2 to 24-bit, 32-bit and 565 RGB with tables filled once in the constructor.
 * The public row forms differ just in how they store a pixel; Row does the arithmetic for all of
 * them.
 */
#include "storage/yuy2_converter.h"

#include <cstddef>

namespace storage {

CYuy2Converter::CYuy2Converter() {
  for (int i = 0; i < 256; ++i) {
    // Coefficients are scaled by 65536 (104597 is 1.596), and each constant removes the zero
    // level: 128 x 104597 = 13388416 for chroma, 16 x 76309 = 1220944 for luma.
    tv_r_[i] = -13388416 + 104597 * i;
    tu_b_[i] = -16921728 + 132201 * i;
    tu_g_[i] = -3286400 + 25675 * i;
    tv_g_[i] = -6819712 + 53279 * i;
    ty_[i] = -1220944 + 76309 * i;
  }
  // Sums overshoot 0 to 255, blue reaching from about -277 to 535, so the table covers -384 to
  // 639.
  for (int k = -384; k < 640; ++k) {
    clamp_[k + 384] = uint8_t(k < 0 ? 0 : k > 255 ? 255 : k);
  }
}

const CYuy2Converter& CYuy2Converter::Shared() {
  static const CYuy2Converter converter;
  return converter;
}

// Every row form goes through here: the chroma terms once per pair, the luma
// term once per pixel, `put(x, pixel)` for pixel x.
template <typename Put>
void CYuy2Converter::Row(const uint8_t* yuy2, int width, Put put) const {
  for (int x = 0; x < width; x += 2, yuy2 += 4) {
    const int u = yuy2[1];
    const int v = yuy2[3];
    const int32_t bPart = tu_b_[u];
    const int32_t gPart = -tv_g_[v] - tu_g_[u];
    const int32_t rPart = tv_r_[v];
    put(x, Sum(ty_[yuy2[0]], bPart, gPart, rPart));
    // An odd width drops the second luma, but the source still needs the full four-byte group.
    if (x + 1 < width) put(x + 1, Sum(ty_[yuy2[2]], bPart, gPart, rPart));
  }
}

void CYuy2Converter::ToRgb24(const uint8_t* yuy2, uint8_t* out, int width, int height) const {
  if (yuy2 == nullptr || out == nullptr || width <= 0 || height <= 0 || width % 2 != 0) {
    return;
  }
  const size_t out_row = size_t(width) * 3;
  for (int y = 0; y < height; ++y) {
    // Output is bottom-up: of 288 rows, source row 0 becomes row 287.
    RowToBgr24(yuy2 + size_t(y) * width * 2, out + size_t(height - 1 - y) * out_row, width);
  }
}

void CYuy2Converter::RowToBgr24(const uint8_t* yuy2, uint8_t* out, int width) const {
  Row(yuy2, width, [out](int x, Bgr c) {
    uint8_t* p = out + size_t(x) * 3;
    p[0] = c.b;
    p[1] = c.g;
    p[2] = c.r;
  });
}

void CYuy2Converter::RowToRgb565(const uint8_t* yuy2, uint16_t* out, int width) const {
  Row(yuy2, width, [out](int x, Bgr c) { out[x] = uint16_t(((c.r >> 3) << 11) | ((c.g >> 2) << 5) | (c.b >> 3)); });
}

void CYuy2Converter::RowToRgb32(const uint8_t* yuy2, uint8_t* out, int width) const {
  Row(yuy2, width, [out](int x, Bgr c) {
    uint8_t* p = out + size_t(x) * 4;
    p[0] = c.b;
    p[1] = c.g;
    p[2] = c.r;
    p[3] = 0;
  });
}

}  // namespace storage
