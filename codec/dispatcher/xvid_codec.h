// 'XVID': MPEG-4 through the XviD 1.x interface of "TKRME50.dll" (encoder)
// and "TKRMD50.dll" (decoder). First codec of the registry.
#pragma once

#include <memory>

#include "codec/dispatcher/codec_dispatcher.h"
#include "codec/dispatcher/outside_library.h"
#include "outside/include/xvid_interface.h"

namespace orv {

struct XvidBindings {
  std::unique_ptr<OutsideLibrary> encoderLibrary;
  std::unique_ptr<OutsideLibrary> decoderLibrary;
  xvid_global_fn encoderGlobal = nullptr;
  xvid_encore_fn encore = nullptr;
  void* pluginSingle = nullptr;  // handed to the encoder as its rate-control plug-in
  xvid_global_fn decoderGlobal = nullptr;
  xvid_decore_fn decore = nullptr;
};

class CXvidCodec : public CCodecBase {
 public:
  explicit CXvidCodec(XvidBindings bindings);
  ~CXvidCodec() override;

  const char* GetName() const override { return "XviD"; }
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
  void CloseLibraryInstance(Instance& instance);
  int OpenEncoder(Instance& instance);
  int OpenDecoder(Instance& instance);

  XvidBindings bindings_;
};

// Loads both libraries, initialises each that is usable and registers one
// CXvidCodec when at least one is; returns how many are usable (0 to 2).
int LoadXvidCodec(LibraryLoader& libraries, CodecRegistry& registry);

}  // namespace orv
