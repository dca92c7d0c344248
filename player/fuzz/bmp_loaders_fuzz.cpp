// Feeds arbitrary bytes to both BMP loaders (TBitmap's and the verifier's
// CDibImage) and, for pictures they accept, through the watermark check.
#include <cstddef>
#include <cstdint>

#include "player/shared/dib_image.h"
#include "player/shared/tbitmap.h"
#include "player/shared/watermark.h"

namespace player {

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  {
    player::MemoryByteSource source(data, size);
    TBitmap bitmap;
    if (bitmap.LoadBmp(source) && bitmap.ImageSize() <= (1u << 20)) {
      volatile uint8_t last = bitmap.Bits()[bitmap.ImageSize() - 1];
      (void)last;
    }
  }
  {
    player::MemoryByteSource source(data, size);
    CDibImage image;
    if (image.LoadBmp(source) && image.GetBitsSize() <= (1u << 20)) {
      CWatermark mark;
      mark.Attach(image.GetInfo()->header, image.GetBits());
      mark.Verify();
      mark.Embed();
    }
  }
  return 0;
}

}  // namespace player
