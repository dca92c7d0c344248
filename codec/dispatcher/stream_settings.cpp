/*
 * Moves values between a caller's parameter block and an instance's own settings. Once a map has
 * been stored, a later block without one keeps it, fitted to the new picture size.
 */
#include "codec/dispatcher/stream_settings.h"

namespace orv {

std::size_t MacroblockCount(int width, int height) {
  if (width <= 0 || height <= 0) return 0;
  // Rounds up so that partly filled edge blocks count: 320 x 240 gives 20 * 15 = 300, 321 x 240
  // gives 21 * 15 = 315.
  return static_cast<std::size_t>((width + 15) / 16) * static_cast<std::size_t>((height + 15) / 16);
}

void StreamSettings::Store(const CodecParams& params) {
  width = params.width;
  height = params.height;
  quality = params.quality;
  keyInterval = params.keyInterval;
  preset = params.preset;
  postProcessing = params.postProcessing;
  keyWord1 = params.keyWord1;
  keyWord2 = params.keyWord2;
  const std::size_t mapBytes = MacroblockCount(width, height);
  if (params.macroblockMap != nullptr) {
    const auto* from = static_cast<const uint8_t*>(params.macroblockMap);
    map.assign(from, from + mapBytes);
    mapFlag = 1;
  } else if (mapFlag) {
    map.resize(mapBytes, 0);
  }
}

void StreamSettings::Fill(CodecParams* params) const {
  params->width = width;
  params->height = height;
  params->quality = quality;
  params->keyInterval = keyInterval;
  params->preset = preset;
  params->postProcessing = postProcessing;
  params->keyWord1 = keyWord1;
  params->keyWord2 = keyWord2;
  // Points into the instance's own vector, so the pointer holds only until a later Store changes
  // the map.
  params->macroblockMap = mapFlag ? map.data() : nullptr;
  params->watermarkRatio = static_cast<uint8_t>(watermarkRatio);
}

}  // namespace orv
