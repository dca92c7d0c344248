/*
 * Decodes a JPEG with the TurboJPEG API into separate planes and packs them into YUY2, and
 * measures how far two byte buffers lie apart. The header is read first, because its size and
 * subsampling decide the plane sizes. A failed step returns an empty picture, and the handle is
 * destroyed on each path after it was created. The size is set only once decoding has succeeded.
 */
#include "codec/jpegdec/testing/turbo_reference.h"

#include <turbojpeg.h>

#include <cstdlib>

namespace jpegtest {

TurboPicture DecodeWithTurbo(const std::vector<uint8_t>& jpeg) {
  TurboPicture result;
  tjhandle handle = tjInitDecompress();
  if (!handle) return result;
  int width = 0, height = 0, subsampling = 0, colourspace = 0;
  unsigned char* data = const_cast<unsigned char*>(jpeg.data());
  const unsigned long size = static_cast<unsigned long>(jpeg.size());
  if (tjDecompressHeader3(handle, data, size, &width, &height, &subsampling, &colourspace) != 0) {
    tjDestroy(handle);
    return result;
  }
  const int planes = subsampling == TJSAMP_GRAY ? 1 : 3;
  std::vector<uint8_t> plane[3];
  unsigned char* pointers[3] = {};
  int strides[3] = {};
  int planeWidth[3] = {}, planeHeight[3] = {};
  for (int i = 0; i < planes; ++i) {
    // Planes can be wider than the picture: at 4:2:0 a width of 9 gives a luma plane of 10 and
    // chroma planes of 5. Rows are therefore addressed by stride, not by width.
    planeWidth[i] = tjPlaneWidth(i, width, subsampling);
    planeHeight[i] = tjPlaneHeight(i, height, subsampling);
    plane[i].resize(static_cast<size_t>(planeWidth[i]) * planeHeight[i]);
    pointers[i] = plane[i].data();
    strides[i] = planeWidth[i];
  }
  // Damaged data gives a warning and still a whole picture: keep it.
  if (tjDecompressToYUVPlanes(handle, data, size, pointers, width, strides, height,
                              TJFLAG_FASTDCT | TJFLAG_FASTUPSAMPLE) != 0 &&
      tjGetErrorCode(handle) != TJERR_WARNING) {
    tjDestroy(handle);
    return result;
  }
  tjDestroy(handle);
  const bool halfWidth = subsampling == TJSAMP_420 || subsampling == TJSAMP_422;
  const bool halfHeight = subsampling == TJSAMP_420 || subsampling == TJSAMP_440;
  result.width = width;
  result.height = height;
  result.yuy2.resize(static_cast<size_t>(width) * height * 2);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      uint8_t* out = &result.yuy2[(static_cast<size_t>(y) * width + x) * 2];
      out[0] = plane[0][static_cast<size_t>(y) * strides[0] + x];
      if (planes == 1) {
        // YUY2 still needs a chroma byte, and 128 is neutral.
        out[1] = 128;
        continue;
      }
      // With halved width, pixel 5 is odd and takes Cr sample 2; at 4:4:4 it takes Cr sample 5.
      const int cx = halfWidth ? x / 2 : x, cy = halfHeight ? y / 2 : y;
      const int which = (x & 1) ? 2 : 1;
      out[1] = plane[which][static_cast<size_t>(cy) * strides[which] + cx];
    }
  }
  return result;
}

Difference Compare(const uint8_t* a, const uint8_t* b, size_t bytes) {
  Difference d;
  uint64_t sum = 0;
  for (size_t i = 0; i < bytes; ++i) {
    const int diff = std::abs(static_cast<int>(a[i]) - static_cast<int>(b[i]));
    if (diff > d.maxAbs) d.maxAbs = diff;
    sum += static_cast<uint64_t>(diff);
  }
  // Zero bytes give a mean of 0 instead of a division by zero.
  d.meanAbs = bytes ? static_cast<double>(sum) / static_cast<double>(bytes) : 0;
  return d;
}

}  // namespace jpegtest
