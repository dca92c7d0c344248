/*
 * Maps a FourCC to its bits per pixel and a picture to its byte size, with 0 for an unknown format
 * or unusable size.
 */
#include "PixelFormats.h"

namespace orv {

uint16_t FourccBitsPerPixel(uint32_t fourcc) {
  switch (fourcc) {
    case kFourccI420:
    case kFourccYV12: return 12;
    case kFourccRGB2:
    case kFourccYUY2: return 16;
    case kFourccRGB3: return 24;
    case kFourccYVU9: return 9;
    default: return 0;
  }
}

int64_t PictureBytes(uint32_t fourcc, int width, int height) {
  if (width <= 0 || height <= 0) return 0;
  // Widened to 64 bits before multiplying; 720x288 at 12 bits gives 311040.
  int64_t bytes = static_cast<int64_t>(width) * height * FourccBitsPerPixel(fourcc) / 8;
  return bytes > INT32_MAX ? 0 : bytes;
}

}  // namespace orv
