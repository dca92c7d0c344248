// The codec libraries a session decodes with: the codec dispatcher
// (OrvCodec51, imported), the JPEG decoder library (Tesvik, bound by name)
// and the 'INT$' decoder library ("decode.dll", bound by name). The Windows
// build binds the real libraries (sdk/win32/); tests hand in their own.
#pragma once

#include <cstdint>

#include "codec/dispatcher/orv_codec51.h"
#include "codec/jpegdec/tesvik_api.h"
#include "outside/include/decode_dll.h"

namespace sdk {

// The decode calls of the codec dispatcher, as OrvCodec51 exports them.
class DispatcherApi {
 public:
  virtual ~DispatcherApi() = default;
  virtual CodecHandle* AcquireCodec4CC(uint32_t fourcc, int mode) = 0;
  virtual int ReleaseCodec(CodecHandle* handle) = 0;
  virtual int GetParam(CodecHandle* handle, CodecParams* params) = 0;
  virtual int SetParam(CodecHandle* handle, CodecParams* params) = 0;
  virtual int DecodeStart(CodecHandle* handle) = 0;
  virtual int DecodeFrame(CodecHandle* handle, void* dst, const void* src, int* len, int* flags) = 0;
  virtual int DecodeEnd(CodecHandle* handle) = 0;
};

struct JpegDecoderEntries {
  InitDecoderFn init = nullptr;
  DecodeFrameFn decode = nullptr;
  FreeDecoderFn free = nullptr;
  bool Bound() const { return init != nullptr && decode != nullptr && free != nullptr; }
};

struct IntDecoderEntries {
  DecodeDll_Init_fn init = nullptr;
  DecodeDll_Decode_fn decode = nullptr;
  DecodeDll_Release_fn release = nullptr;
  bool Bound() const { return init != nullptr && decode != nullptr && release != nullptr; }
};

struct CodecLibraries {
  DispatcherApi* dispatcher = nullptr;  // null: no codec dispatcher
  JpegDecoderEntries jpeg;              // unbound: the JPEG decoder library is missing
};

constexpr uint32_t kFourccXvid = ORV_FOURCC('X', 'V', 'I', 'D');
constexpr uint32_t kFourccH264 = ORV_FOURCC('H', '2', '6', '4');
constexpr uint32_t kFourccMjpg = ORV_FOURCC('M', 'J', 'P', 'G');
constexpr uint32_t kFourccIjpg = ORV_FOURCC('I', 'J', 'P', 'G');
constexpr uint32_t kFourccMp42 = ORV_FOURCC('M', 'P', '4', '2');
constexpr uint32_t kFourccInt = ORV_FOURCC('I', 'N', 'T', '$');
constexpr uint32_t kFourccYuy2 = ORV_FOURCC('Y', 'U', 'Y', '2');
constexpr uint32_t kFourccRgb2 = ORV_FOURCC('R', 'G', 'B', '2');

}  // namespace sdk
