// JPEG decoding behind TBitmap::LoadJpeg. The Windows build decodes through
// the JPEG library "ijl15"; where that library is not available the decode
// fails with the library's initialisation message and the picture stays empty.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace picture {

// The decoder's work record, allocated at a bitmap's first JPEG load.
struct JpegWorkRecord {
  void* library = nullptr;  // library state, owned by the decoder binding
};

struct DecodedJpeg {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;  // top-down rows of 24-bit BGR, each padded to a multiple of 4
};

// False with `reason` set to the failure's description.
bool DecodeJpegFile(const std::string& path, JpegWorkRecord* work, DecodedJpeg* out, std::string* reason);

}  // namespace picture
