// The check side of the watermark, used by the verifier.
#include <cstring>

#include "player/shared/watermark.h"

namespace player {

void CWatermark::VerifyBlock(int bytesPerPixel) {
  for (int k = 0; k < kBlockPixels; ++k) {
    if (signature_[k] == kUnusedCell) continue;
    const uint8_t bit = (blockPixels_[k][2] & kMarkedBit) ? 1 : 0;
    if (bit == signature_[k]) continue;
    tampered_ = 1;
    // Altered: a white square inside a black ring.
    for (int i = 0; i < kBlockSide; ++i) {
      for (int j = 0; j < kBlockSide; ++j) {
        const bool inner = i >= 1 && i <= 6 && j >= 1 && j <= 6;
        std::memset(blockPixels_[kBlockSide * i + j], inner ? 255 : 0, static_cast<size_t>(bytesPerPixel));
      }
    }
    return;
  }
}

}  // namespace player
