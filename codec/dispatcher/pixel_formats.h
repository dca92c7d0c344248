// FourCCs of the uncompressed formats and their bits per pixel.
#pragma once

#include <cstdint>

#include "codec/dispatcher/orv_codec51.h"

namespace orv {

constexpr uint32_t kFourccI420 = ORV_FOURCC('I', '4', '2', '0');
constexpr uint32_t kFourccYV12 = ORV_FOURCC('Y', 'V', '1', '2');
constexpr uint32_t kFourccRGB2 = ORV_FOURCC('R', 'G', 'B', '2');
constexpr uint32_t kFourccYUY2 = ORV_FOURCC('Y', 'U', 'Y', '2');
constexpr uint32_t kFourccRGB3 = ORV_FOURCC('R', 'G', 'B', '3');
constexpr uint32_t kFourccYVU9 = ORV_FOURCC('Y', 'V', 'U', '9');
constexpr uint32_t kFourccXVID = ORV_FOURCC('X', 'V', 'I', 'D');
constexpr uint32_t kFourccH264 = ORV_FOURCC('H', '2', '6', '4');
constexpr uint32_t kFourccMJPG = ORV_FOURCC('M', 'J', 'P', 'G');

// 12, 12, 16, 16, 24, 9 for the six formats above; 0 for any other value.
uint16_t FourccBitsPerPixel(uint32_t fourcc);

// Bytes of one width x height picture in the format; 0 for an unknown
// format or a size that is not positive or does not fit 31 bits.
int64_t PictureBytes(uint32_t fourcc, int width, int height);

// Where the planes of a picture lie in one contiguous buffer, in memory
// order, with the row length of each. Packed formats have one plane.
struct PlaneLayout {
  int planes = 0;          // 0 for an unknown format
  int64_t offset[3] = {};  // bytes from the start of the buffer
  int stride[3] = {};      // bytes per row
};

// 'YUY2' and 'RGB2' 2 bytes a pixel, 'RGB3' 3 (rows unpadded); 'I420' Y U V,
// 'YV12' Y V U with chroma halved both ways; 'YVU9' Y V U with chroma
// quartered both ways.
PlaneLayout LayoutOf(uint32_t fourcc, int width, int height);

}  // namespace orv
