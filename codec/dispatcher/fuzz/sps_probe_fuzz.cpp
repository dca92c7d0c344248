// Hostile access units for the H.264 parameter-set probe.
#include <cstddef>
#include <cstdint>

#include "codec/dispatcher/h264_sps_probe.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  orv::h264::SpsProbe probe = orv::h264::ProbeSequenceParameterSets(data, size);
  if (probe.outcome == orv::h264::SpsProbe::kFound && (probe.width <= 0 || probe.height <= 0)) __builtin_trap();
  return 0;
}
