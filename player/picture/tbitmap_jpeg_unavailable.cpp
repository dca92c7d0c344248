// Builds without the JPEG library: every JPEG load fails cleanly.
#include "picture/tbitmap_jpeg.h"

namespace picture {

bool DecodeJpegFile(const std::string&, JpegWorkRecord*, DecodedJpeg*, std::string* reason) {
  *reason = "TBitmap: Cannot initialize Intel JPEG library\n";
  return false;
}

}  // namespace picture
