// Fuzz target: arbitrary bytes through DecodeFrame. Every picture returned is
// read in full, as callers copy width x height x 2 bytes from it at once.
#include <cstddef>
#include <cstdint>

#include "codec/jpegdec/tesvik_api.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static CJpegDecoder* decoder = InitDecoder(nullptr);
  const int length = size > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(size);
  JpegDecodeInfo info = {};
  info.format = 0x32595559;  // 'YUY2'
  const uint8_t* picture = DecodeFrame(decoder, data, &length, &info);
  if (picture) {
    const size_t bytes = static_cast<size_t>(info.width) * static_cast<size_t>(info.height) * 2;
    volatile uint8_t sink = 0;
    uint8_t sum = 0;
    for (size_t i = 0; i < bytes; ++i) sum = static_cast<uint8_t>(sum + picture[i]);
    sink = sum;
    (void)sink;
  }
  return 0;
}
