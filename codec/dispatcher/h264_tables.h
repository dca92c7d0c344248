// The fixed tables of the H.264 adapter.
#pragma once

#include <cstdint>

namespace orv::h264 {

// Format code of a FourCC ('I420' 1, 'YV12' 4, 'YUY2' 5, 'RGB3' 6, 'YVU9' 9,
// other 0) and back (6 and unknown codes give 0).
int FormatCodeOf(uint32_t fourcc);
uint32_t FourccOfFormatCode(int code);

// Decoder status to CodecResult. Statuses that mean no picture was written
// (failure, parameter sets only, negative or unknown values) give 1 so no
// caller shows a stale buffer as a decoded frame.
int MapStatus(int status);

// The encoder's quality after remapping: 41..99 become q / 2 + 20.
int RemappedQuality(int quality);
// QP for a remapped quality; defaultQp for a negative one.
int QpOf(int quality, int defaultQp);
// Bit rate in kbit/s for a remapped quality and the picture size.
int BitRateKbps(int quality, int width, int height);

}  // namespace orv::h264
