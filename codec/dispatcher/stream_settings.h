// What the video adapters keep of a parameter block for one encoder or
// decoder: picture size, quality, key interval, preset, post-processing, the
// key words and the instance's own copy of the macroblock map.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "codec/dispatcher/orv_codec51.h"

namespace orv {

// Macroblocks of 16 x 16 pixels that cover the picture (0 for no picture).
std::size_t MacroblockCount(int width, int height);

struct StreamSettings {
  int quality = 70;
  int keyInterval = 10;
  int preset = 0;
  int postProcessing = 0;
  int width = 320;
  int height = 240;
  int32_t keyWord1 = 0;
  int32_t keyWord2 = 0;
  std::vector<uint8_t> map;  // one byte per macroblock of the picture
  int mapFlag = 0;
  uint32_t watermarkRatio = 0;

  // Takes the block's values. The map is copied, so the caller's block need
  // not outlive the call; a map kept from before is resized to the picture.
  void Store(const CodecParams& params);
  // Writes the kept values into the block; the name, format and bits per
  // pixel are the adapter's to fill.
  void Fill(CodecParams* params) const;
};

}  // namespace orv
