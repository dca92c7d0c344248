/*
 * Works out the byte size and plane positions of uncompressed pictures from FourCC, width and
 * height alone. PictureBytes builds on FourccBitsPerPixel, while LayoutOf has a switch of its own,
 * so a new format has to be added to both.
 */
#include "codec/dispatcher/pixel_formats.h"

namespace orv {

uint16_t FourccBitsPerPixel(uint32_t fourcc) {
  switch (fourcc) {
    case kFourccI420:
    case kFourccYV12:
      return 12;
    case kFourccRGB2:
    case kFourccYUY2:
      return 16;
    case kFourccRGB3:
      return 24;
    case kFourccYVU9:
      return 9;
    default:
      return 0;
  }
}

int64_t PictureBytes(uint32_t fourcc, int width, int height) {
  if (width <= 0 || height <= 0) return 0;
  // The division comes last, after the bits are multiplied in: 320 x 240 in I420 is 76800 * 12 / 8
  // = 115200. An unknown format has 0 bits and so gives 0.
  int64_t bytes = static_cast<int64_t>(width) * height * FourccBitsPerPixel(fourcc) / 8;
  return bytes > INT32_MAX ? 0 : bytes;
}

PlaneLayout LayoutOf(uint32_t fourcc, int width, int height) {
  PlaneLayout layout;
  if (width <= 0 || height <= 0) return layout;
  const int64_t luma = static_cast<int64_t>(width) * height;
  switch (fourcc) {
    case kFourccYUY2:
    case kFourccRGB2:
      layout.planes = 1;
      layout.stride[0] = 2 * width;
      break;
    case kFourccRGB3:
      layout.planes = 1;
      layout.stride[0] = 3 * width;
      break;
    case kFourccI420:
    case kFourccYV12:
      layout.planes = 3;
      layout.stride[0] = width;
      layout.offset[1] = luma;
      layout.stride[1] = width / 2;
      // At 320 x 240 the planes start at 0, 76800 and 96000. I420 and YV12 share these numbers, so
      // the caller must tell U from V by the FourCC.
      layout.offset[2] = luma + luma / 4;
      layout.stride[2] = width / 2;
      break;
    case kFourccYVU9:
      layout.planes = 3;
      layout.stride[0] = width;
      layout.offset[1] = luma;
      layout.stride[1] = width / 4;
      layout.offset[2] = luma + luma / 16;
      layout.stride[2] = width / 4;
      break;
    default:
      break;
  }
  return layout;
}

}  // namespace orv
