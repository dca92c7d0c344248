// The JPEG decoder's three functions linked in (native builds, where they
// are plain functions of the decoder's own library).
#pragma once
#include "enhancer/codec_bridge.h"

namespace enhancer::testing {

class LinkedJpegLibrary : public JpegLibraryApi {
 public:
  bool Load(std::string*) override { return true; }
  void Unload() override {}
  CJpegDecoder* InitDecoder(const void* settings) override { return ::InitDecoder(settings); }
  const uint8_t* DecodeFrame(CJpegDecoder* decoder, const uint8_t* jpeg, const int* size,
                             JpegDecodeInfo* info) override {
    return ::DecodeFrame(decoder, jpeg, size, info);
  }
  int FreeDecoder(CJpegDecoder* decoder) override { return ::FreeDecoder(decoder); }
};

}  // namespace enhancer::testing
