/*
 * Locates the JPEG data in a camera's body, checks the picture's size and resamples decoded BGR
 * rows to YUY2. SnapshotToYuy2 makes the size check itself and returns an empty 0 x 0 picture when
 * it fails.
 */
#include "sdk/snapshot_picture.h"

#include <cstring>

namespace sdk {

long FindJpegStart(const uint8_t* body, size_t size) {
  const void* found = size ? std::memchr(body, 0xFF, size) : nullptr;
  return found ? long(static_cast<const uint8_t*>(found) - body) : -1;
}

bool SnapshotSizeFits(int width, int height) {
  if (width < 1 || height < 1) return false;
  return uint64_t(RoundedWidth(width)) * uint64_t(height) * 3 <= kSnapshotBufferBytes;
}

void BgrPairToYuy2(const uint8_t first[3], const uint8_t second[3], uint8_t out[4]) {
  // The weights are fixed point with 16 fraction bits: white sums to 56296 * 255, which shifts
  // down to 219 and gives 235; black gives 16.
  auto luma = [](const uint8_t p[3]) { return uint8_t(((16843 * p[2] + 33030 * p[1] + 6423 * p[0]) >> 16) + 16); };
  const int b = first[0], g = first[1], r = first[2];
  out[0] = luma(first);
  out[1] = uint8_t(((28574 * b - 19070 * g - 9699 * r) >> 16) + 128);
  out[2] = luma(second);
  out[3] = uint8_t(((28770 * r - 24117 * g - 4653 * b) >> 16) + 128);
}

Yuy2Picture SnapshotToYuy2(const uint8_t* bgr, int width, int height, size_t stride) {
  Yuy2Picture picture;
  if (!SnapshotSizeFits(width, height)) return picture;
  const int rounded = RoundedWidth(width);
  picture.width = rounded > kMaxFrameWidth ? kMaxFrameWidth : rounded;
  picture.height = height > kMaxFrameHeight ? kMaxFrameHeight : height;
  picture.bytes.resize(size_t(picture.width) * picture.height * 2);
  const int pairsIn = rounded / 2;
  const int pairsOut = picture.width / 2;
  for (int y = 0; y < picture.height; ++y) {
    const int sourceRow = int(int64_t(y) * height / picture.height);
    const uint8_t* row = bgr + size_t(sourceRow) * stride;
    uint8_t* out = picture.bytes.data() + size_t(y) * picture.width * 2;
    for (int p = 0; p < pairsOut; ++p) {
      // At 1280 pixels wide, 640 pairs map to 360: p = 1 takes pair 1 and p = 2 takes pair 3, so
      // pair 2 is dropped.
      const int pair = int(int64_t(p) * pairsIn / pairsOut);
      int x0 = pair * 2;
      int x1 = x0 + 1;
      // A width of 5 rounds to 8, so columns 5 to 7 read column 4.
      if (x0 >= width) x0 = width - 1;  // columns added by the rounding repeat the last one
      if (x1 >= width) x1 = width - 1;
      BgrPairToYuy2(row + size_t(x0) * 3, row + size_t(x1) * 3, out + size_t(p) * 4);
    }
  }
  return picture;
}

}  // namespace sdk
