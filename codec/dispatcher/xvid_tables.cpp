/*
 * Translates between the dispatcher's values and those of the XviD library, and derives encoder
 * settings from a quality number. The functions keep no state, so they are independent of each
 * other and can be called in any order. Input that a table does not know yields a fallback (0, a
 * null pointer or the general failure code) instead of raising an error.
 */
#include "codec/dispatcher/xvid_tables.h"

#include "codec/dispatcher/orv_codec51.h"
#include "codec/dispatcher/pixel_formats.h"
#include "outside/include/xvid_interface.h"

namespace orv::xvid {

uint32_t ColourSpaceOf(uint32_t fourcc, bool decoder) {
  switch (fourcc) {
    case kFourccI420:
      return XVID_CSP_I420;
    case kFourccYUY2:
      return XVID_CSP_YUY2;
    case kFourccRGB3:
      return XVID_CSP_BGR;
    case kFourccYV12:
      return decoder ? 0 : XVID_CSP_YV12;
    case kFourccYVU9:
      return decoder ? 0 : XVID_CSP_YVU9;
    default:
      return 0;
  }
}

// Not an exact inverse of ColourSpaceOf: RGB555 has a FourCC here, but ColourSpaceOf does not
// accept that FourCC.
uint32_t FourccOfColourSpace(uint32_t colourSpace) {
  switch (colourSpace) {
    case XVID_CSP_I420:
      return kFourccI420;
    case XVID_CSP_YV12:
      return kFourccYV12;
    case XVID_CSP_YUY2:
      return kFourccYUY2;
    case XVID_CSP_BGR:
      return kFourccRGB3;
    case XVID_CSP_RGB555:
      return kFourccRGB2;
    case XVID_CSP_YVU9:
      return kFourccYVU9;
    default:
      return 0;
  }
}

const Preset* PresetAt(int index) {
  static const Preset kPresets[kPresetCount] = {{0x01000000, 0x20}, {0x01000011, 0x26}};
  return index >= 0 && index < kPresetCount ? &kPresets[index] : nullptr;
}

int MapStatus(int status) {
  switch (status) {
    case 0:
      return ORV_OK;
    case XVID_KEYED_UNLOCKED:
      return ORV_STREAM_UNLOCKED;
    case XVID_KEYED_LOCKED:
      return ORV_STREAM_LOCKED;
    case XVID_KEYED_LOCKED2:
      return ORV_STREAM_LOCKED2;
    case XVID_ERR_END:
      return ORV_ERR_END;
    case XVID_ERR_VERSION:
      return ORV_ERR_UNSUPPORTED;
    case XVID_ERR_FORMAT:
      return ORV_ERR_FORMAT;
    case XVID_ERR_MEMORY:
      return ORV_ERR_NOMEMORY;
    default:
      return ORV_ERR_FAILED;
  }
}

// The sum is done in 64 bits and only narrowed at the end. Quality 100 at 640x480 gives 100 *
// 13500 * 3 / 2 = 2025000, tripled to 6075000. Qualities below 1 start from 6000.
int BitRate(int quality, int width, int height) {
  int64_t rate;
  if (quality >= 100)
    rate = static_cast<int64_t>(quality) * 13500 * 3 / 2;
  else if (quality >= 1)
    rate = static_cast<int64_t>(quality) * 13500;
  else
    rate = 6000;
  if (width >= 640 && height >= 480)
    rate *= 3;
  else if ((width >= 640 && height >= 240) || (width >= 320 && height >= 480))
    rate *= 2;
  return rate > INT32_MAX ? INT32_MAX : static_cast<int>(rate);  // a wild quality must not overflow
}

int Quantiser(int quality) {
  // Falls in integer steps from 15 at quality 0 (11 * 60 / 61 = 10) through 10 at quality 30 to 5
  // at quality 60.
  if (quality >= 0 && quality <= 60) return 5 + (11 * (60 - quality)) / 61;
  if (quality <= 76) return 4;  // 61..76 and negative qualities
  if (quality <= 90) return 3;
  return 2;
}

int DecoderGeneralFlags(int postProcessing) {
  if (postProcessing == 0) return XVID_LOWDELAY;
  if (postProcessing == 1) return XVID_LOWDELAY | XVID_DEBLOCKY;
  return XVID_LOWDELAY | XVID_DEBLOCKY | XVID_DEBLOCKUV;
}

}  // namespace orv::xvid
