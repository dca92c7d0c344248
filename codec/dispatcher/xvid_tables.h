// The fixed tables of the XviD adapter: colour spaces, presets, library
// statuses, and the quality-driven quantiser and bit rate.
#pragma once

#include <cstdint>

namespace orv::xvid {

// Library colour-space code of a FourCC for the direction; 0 when the
// direction does not accept it (the decoder takes 'I420', 'YUY2', 'RGB3').
uint32_t ColourSpaceOf(uint32_t fourcc, bool decoder);
// FourCC of a colour-space code; 0 for an unknown code.
uint32_t FourccOfColourSpace(uint32_t colourSpace);

struct Preset {
  uint32_t motionFlags;
  uint32_t vopFlags;
};
constexpr int kPresetCount = 2;
// nullptr for an index outside the table.
const Preset* PresetAt(int index);

// Library status to CodecResult.
int MapStatus(int status);

// Target bit rate in bit/s for the quality and picture size.
int BitRate(int quality, int width, int height);
// Fixed quantiser for the quality.
int Quantiser(int quality);
// Decoder general flags for a post-processing mode: 0 low delay, 1 also luma
// deblocking, anything else also chroma deblocking.
int DecoderGeneralFlags(int postProcessing);

}  // namespace orv::xvid
