// 'MJPG': JPEG pictures through the JPEG library "ijl15.dll". Third and last
// codec of the registry. One instance serves both directions.
#pragma once

#include <memory>
#include <string>

#include "codec/dispatcher/codec_dispatcher.h"
#include "codec/dispatcher/outside_library.h"
#include "outside/include/ijl15.h"

namespace orv {

struct JpegBindings {
  std::unique_ptr<OutsideLibrary> library;
  ijlInit_fn init = nullptr;
  ijlFree_fn free = nullptr;
  ijlRead_fn read = nullptr;
  ijlWrite_fn write = nullptr;
  ijlGetLibVersion_fn getLibVersion = nullptr;
  ijlErrorStr_fn errorStr = nullptr;
};

class CJpegCodec : public CCodecBase {
 public:
  explicit CJpegCodec(JpegBindings bindings);
  ~CJpegCodec() override;

  const char* GetName() const override { return name_.c_str(); }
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
  JpegBindings bindings_;
  std::string name_;
};

// Loads "ijl15.dll" and registers one CJpegCodec when all six entry points
// resolve; returns 1 then, else 0.
int LoadJpegCodec(LibraryLoader& libraries, CodecRegistry& registry);

}  // namespace orv
