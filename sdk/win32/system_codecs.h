// The real codec libraries behind the SDK's seams in the Windows build: the
// codec dispatcher through OrvCodec51's imports, the JPEG decoder library
// "Tesvik.dll" and the 'INT$' decoder library "decode.dll", both loaded by
// their bare names (the system's search order) and bound by name.
#pragma once

#include <string>

#include "sdk/codec_libraries.h"

namespace sdk {

// ORV_ calls on the imported OrvCodec51.dll; the caller runs ORV_CodecInit
// and ORV_CodecClose.
class OrvCodec51Dispatcher : public DispatcherApi {
 public:
  CodecHandle* AcquireCodec4CC(uint32_t fourcc, int mode) override;
  int ReleaseCodec(CodecHandle* handle) override;
  int GetParam(CodecHandle* handle, CodecParams* params) override;
  int SetParam(CodecHandle* handle, CodecParams* params) override;
  int DecodeStart(CodecHandle* handle) override;
  int DecodeFrame(CodecHandle* handle, void* dst, const void* src, int* len, int* flags) override;
  int DecodeEnd(CodecHandle* handle) override;
};

class SystemCodecs {
 public:
  SystemCodecs();
  ~SystemCodecs();  // unloads what Load loaded
  SystemCodecs(const SystemCodecs&) = delete;
  SystemCodecs& operator=(const SystemCodecs&) = delete;

  // Loads "Tesvik.dll" and "decode.dll". A library that is missing, or lacks
  // one of its entry points, stays unbound (its frames are not decoded) and
  // is named in `missing`. True when both are bound.
  bool Load(std::string& missing);
  const CodecLibraries& Libraries() const { return libraries_; }
  IntDecoderEntries IntEntries() const { return intEntries_; }

 private:
  OrvCodec51Dispatcher dispatcher_;
  CodecLibraries libraries_;
  IntDecoderEntries intEntries_;
  void* tesvik_ = nullptr;  // module handles
  void* decodeDll_ = nullptr;
};

}  // namespace sdk
