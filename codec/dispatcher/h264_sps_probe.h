// Finds the picture size that the sequence parameter sets of an H.264
// access unit (Annex B byte stream) announce, so that a decoder whose
// library takes no size can refuse a stream larger than its set-up.
#pragma once

#include <cstddef>
#include <cstdint>

namespace orv::h264 {

struct SpsProbe {
  enum Outcome { kNone, kFound, kMalformed } outcome = kNone;
  // The largest cropped picture of the parameter sets found.
  int width = 0;
  int height = 0;
};

SpsProbe ProbeSequenceParameterSets(const uint8_t* data, std::size_t size);

}  // namespace orv::h264
