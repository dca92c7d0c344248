// Base of the codec adapters that the dispatcher keeps in its registry. Each
// adapter wraps the outside libraries of one codec; an instance (one encoder
// or one decoder with its own settings) is opaque state made by CreateInstance.
#pragma once

#include <cstdint>

#include "codec/dispatcher/orv_codec51.h"

namespace orv {

using CodecInstance = void*;

class CCodecBase {
 public:
  virtual ~CCodecBase() = default;
  virtual const char* GetName() const = 0;
  virtual int CreateInstance(CodecInstance* instance, int mode) = 0;
  virtual int DestroyInstance(CodecInstance instance) = 0;
  virtual int GetParam(CodecParams* params, CodecInstance instance) = 0;
  virtual int SetParam(CodecParams* params, CodecInstance instance) = 0;
  virtual int EncodeStart(CodecInstance) { return ORV_OK; }
  virtual int EncodeFrame(CodecInstance instance, const void* src, void* dst, int* len, int* keyFlag) = 0;
  virtual int EncodeFrameEx(CodecInstance instance, const void* src, void* dst, int reserved, int* len,
                            int* keyFlag) = 0;
  virtual int EncodeEnd(CodecInstance) { return ORV_OK; }
  virtual int DecodeStart(CodecInstance) { return ORV_OK; }
  virtual int DecodeFrame(CodecInstance instance, void* dst, const void* src, int* len, int* flags) = 0;
  virtual int DecodeEnd(CodecInstance) { return ORV_OK; }
  virtual uint16_t GetPixelFormats(uint32_t* list, uint16_t max) const = 0;
  virtual uint32_t GetFourCC() const = 0;
};

// Copies at most max of the formats into list and returns how many it wrote.
template <std::size_t N>
uint16_t CopyPixelFormats(const uint32_t (&formats)[N], uint32_t* list, uint16_t max) {
  uint16_t count = 0;
  if (list == nullptr) return 0;
  for (; count < max && count < N; ++count) list[count] = formats[count];
  return count;
}

}  // namespace orv
