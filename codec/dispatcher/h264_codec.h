// 'H264': H.264 through the encoder library "TKRHE50.dll" (old x264
// interface) and the decoder library "TKRHD50.dll". Second codec of the
// registry.
#pragma once

#include <memory>

#include "codec/dispatcher/codec_dispatcher.h"
#include "codec/dispatcher/outside_library.h"
#include "outside/include/h264_decoder_interface.h"
#include "outside/include/h264_encoder_interface.h"

namespace orv {

struct H264Bindings {
  std::unique_ptr<OutsideLibrary> encoderLibrary;
  std::unique_ptr<OutsideLibrary> decoderLibrary;
  x264_param_default_fn paramDefault = nullptr;
  x264_encoder_open_fn encoderOpen = nullptr;
  x264_encoder_reconfig_fn encoderReconfig = nullptr;  // looked up, not called
  x264_encoder_headers_fn encoderHeaders = nullptr;    // looked up, not called
  x264_encoder_encode_fn encoderEncode = nullptr;
  x264_nal_encode_fn nalEncode = nullptr;
  x264_encoder_close_fn encoderClose = nullptr;
  H264Dec_Init_fn init = nullptr;
  H264Dec_Assign_Param_fn assignParam = nullptr;
  H264Dec_Decode_fn decode = nullptr;
  H264Dec_Decode_fn decodeAdaptive = nullptr;
  H264Dec_Decode_fn decodeNondeblock = nullptr;
  H264Dec_Get_Wmratio_fn getWmratio = nullptr;
  H264Dec_Release_fn release = nullptr;
};

class CH264Codec : public CCodecBase {
 public:
  explicit CH264Codec(H264Bindings bindings);
  ~CH264Codec() override;

  const char* GetName() const override { return "H264"; }
  uint32_t GetFourCC() const override;
  uint16_t GetPixelFormats(uint32_t* list, uint16_t max) const override;
  int CreateInstance(CodecInstance* instance, int mode) override;
  int DestroyInstance(CodecInstance instance) override;
  int GetParam(CodecParams* params, CodecInstance instance) override;
  int SetParam(CodecParams* params, CodecInstance instance) override;
  int EncodeFrame(CodecInstance instance, const void* src, void* dst, int* len, int* keyFlag) override;
  int EncodeFrameEx(CodecInstance instance, const void* src, void* dst, int reserved, int* len, int* keyFlag) override;
  int DecodeFrame(CodecInstance instance, void* dst, const void* src, int* len, int* flags) override;

 private:
  struct Instance;
  void CloseLibraryObjects(Instance& instance);
  int OpenEncoder(Instance& instance);

  H264Bindings bindings_;
};

// Loads both libraries and registers one CH264Codec when at least one is
// usable (every entry point the adapter calls resolves); returns how many are.
int LoadH264Codec(LibraryLoader& libraries, CodecRegistry& registry);

}  // namespace orv
