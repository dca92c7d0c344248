/*
 * Translates between the dispatcher's values and those of the H.264 libraries: picture formats,
 * decoder statuses and encoder settings. The functions keep no state. Quality takes two stages:
 * RemappedQuality compresses the upper range, and its result is what QpOf and BitRateKbps expect.
 */
#include "codec/dispatcher/h264_tables.h"

#include "codec/dispatcher/orv_codec51.h"
#include "codec/dispatcher/pixel_formats.h"
#include "outside/include/h264_decoder_interface.h"
#include "outside/include/h264_encoder_interface.h"

namespace orv::h264 {

int FormatCodeOf(uint32_t fourcc) {
  switch (fourcc) {
    case kFourccI420:
      return X264_CSP_I420;
    case kFourccYV12:
      return X264_CSP_YV12;
    case kFourccYUY2:
      return X264_CSP_YUY2;
    case kFourccRGB3:
      return X264_CSP_BGR;
    case kFourccYVU9:
      return X264_CSP_YVU9;
    default:
      return 0;
  }
}

uint32_t FourccOfFormatCode(int code) {
  switch (code) {
    case X264_CSP_I420:
      return kFourccI420;
    case X264_CSP_YV12:
      return kFourccYV12;
    case X264_CSP_YUY2:
      return kFourccYUY2;
    case X264_CSP_YVU9:
      return kFourccYVU9;
    default:
      return 0;
  }
}

int MapStatus(int status) {
  switch (status) {
    case H264_DEC_OK:
      return ORV_OK;
    case H264_DEC_FAILED:
      return ORV_ERR_FAILED;
    case H264_DEC_UNSUPPORTED:
      return ORV_ERR_UNSUPPORTED;
    case H264_DEC_KEYED_LOCKED:
      return ORV_STREAM_LOCKED;
    case H264_DEC_KEYED_LOCKED2:
      return ORV_STREAM_LOCKED2;
    case H264_DEC_KEYED_UNLOCKED:
      return ORV_STREAM_UNLOCKED;
    case H264_DEC_BAD_PARAM:
      return ORV_ERR_PARAM;
    default:
      return ORV_ERR_FAILED;  // no picture, negative or unknown
  }
}

// 41 becomes 40, 60 becomes 50 and 99 becomes 69, while 100 stays 100, so no input yields 70 to
// 99.
int RemappedQuality(int quality) { return quality > 40 && quality < 100 ? quality / 2 + 20 : quality; }

int QpOf(int quality, int defaultQp) {
  struct Step {
    int minQuality, qp;
  };
  // Must stay in descending order, because the first step reached wins: a quality of 69 passes
  // 100, 95 and 85 and stops at 65 with QP 24.
  static const Step kSteps[] = {{100, 20}, {95, 21}, {85, 22}, {65, 24}, {55, 26}, {50, 29},
                                {45, 30},  {40, 31}, {30, 32}, {25, 33}, {0, 34}};
  for (const Step& step : kSteps)
    if (quality >= step.minQuality) return step.qp;
  return defaultQp;
}

int BitRateKbps(int quality, int width, int height) {
  int rate = quality >= 100 ? 1870 : (quality >= 1 ? 13 * quality : 6);
  // The larger size is tested first because it would also satisfy the next condition. Quality 50
  // gives 650, which becomes 1950 at 640x480 and 1300 at 352x480.
  if (width >= 640 && height >= 480) return rate * 3;
  if ((width >= 320 && height >= 480) || (width >= 640 && height >= 240)) return rate * 2;
  return rate;
}

}  // namespace orv::h264
