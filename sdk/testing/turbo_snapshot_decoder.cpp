/*
 * Decodes a snapshot into BGR rows in two steps, header first and pixels second, so that
 * unsupported colour layouts and oversized pictures are refused before memory is taken for them.
 * Encoding goes the other way, through a buffer that libjpeg-turbo allocates. Each call makes and
 * destroys its own handle, so no state passes from one call to the next.
 */
#include "sdk/testing/turbo_snapshot_decoder.h"

#include <turbojpeg.h>

#include "sdk/snapshot_picture.h"

namespace sdk::testing {

bool TurboSnapshotDecoder::Decode(const uint8_t* jpeg, size_t size, BgrPicture& picture, std::string& why) {
  tjhandle handle = tjInitDecompress();
  if (!handle) {
    why = "libjpeg-turbo did not start";
    return false;
  }
  int width = 0, height = 0, subsampling = 0, colourspace = 0;
  bool ok = false;
  // Empty input is refused before the library sees it. The header read fills in the size and
  // colour space that the checks below depend on.
  if (size == 0 || tjDecompressHeader3(handle, jpeg, static_cast<unsigned long>(size), &width, &height, &subsampling,
                                       &colourspace) != 0) {
    why = "not a JPEG picture";
  } else if (colourspace == TJCS_CMYK || colourspace == TJCS_YCCK) {
    why = "JPEG pictures of 4 channels are not shown";
  } else if (!SnapshotSizeFits(width, height)) {
    why = "the picture is too large";
  } else {
    picture.bgr.assign(size_t(width) * height * 3, 0);
    // The pitch of width * 3 means rows without padding, matching the buffer's size.
    if (tjDecompress2(handle, jpeg, static_cast<unsigned long>(size), picture.bgr.data(), width, width * 3, height,
                      TJPF_BGR, 0) != 0) {
      why = tjGetErrorStr2(handle);
      picture.bgr.clear();
    } else {
      picture.width = width;
      picture.height = height;
      ok = true;
    }
  }
  tjDestroy(handle);
  return ok;
}

std::vector<uint8_t> EncodeBgrJpeg(const std::vector<uint8_t>& bgr, int width, int height, bool gray) {
  tjhandle handle = tjInitCompress();
  unsigned char* out = nullptr;
  unsigned long size = 0;
  std::vector<uint8_t> jpeg;
  int r;
  if (gray) {
    std::vector<uint8_t> plane(size_t(width) * height);
    for (size_t i = 0; i < plane.size(); ++i) plane[i] = bgr[i * 3];
    r = tjCompress2(handle, plane.data(), width, width, height, TJPF_GRAY, &out, &size, TJSAMP_GRAY, 95, 0);
  } else {
    r = tjCompress2(handle, bgr.data(), width, width * 3, height, TJPF_BGR, &out, &size, TJSAMP_444, 95, 0);
  }
  // The library owns out, so its bytes are copied before tjFree releases them.
  if (r == 0) jpeg.assign(out, out + size);
  tjFree(out);
  tjDestroy(handle);
  return jpeg;
}

}  // namespace sdk::testing
