// The program's codec bridge over the real libraries: the codec dispatcher
// OrvCodec51 (linked), the JPEG decoder "Tesvik.dll" and "decode.dll", both
// loaded from the program's own folder (never from the current folder or the
// search path, where another file of that name may lie).
#pragma once
#include <windows.h>

#include <string>

#include "enhancer/codec_bridge.h"

namespace enhancer {

class LinkedDispatcher : public DispatcherApi {
 public:
  int CodecInit() override;
  int CodecClose() override;
  CodecHandle* AcquireCodec4CC(uint32_t fourcc, int mode) override;
  int ReleaseCodec(CodecHandle* handle) override;
  int GetParam(CodecHandle* handle, CodecParams* params) override;
  int SetParam(CodecHandle* handle, CodecParams* params) override;
  int DecodeStart(CodecHandle* handle) override;
  int DecodeFrame(CodecHandle* handle, void* dst, const void* src, int* len, int* flags) override;
  int DecodeEnd(CodecHandle* handle) override;
  int EncodeStart(CodecHandle* handle) override;
  int EncodeFrame(CodecHandle* handle, const void* src, void* dst, int* len, int* keyFlag) override;
  int EncodeEnd(CodecHandle* handle) override;
};

// "Tesvik.dll" from a folder (ending in a backslash; empty: the program's).
class FolderJpegLibrary : public JpegLibraryApi {
 public:
  explicit FolderJpegLibrary(std::string folder = {});
  ~FolderJpegLibrary() override;
  bool Load(std::string* reason) override;
  void Unload() override;
  CJpegDecoder* InitDecoder(const void* settings) override;
  const uint8_t* DecodeFrame(CJpegDecoder* decoder, const uint8_t* jpeg, const int* size,
                             JpegDecodeInfo* info) override;
  int FreeDecoder(CJpegDecoder* decoder) override;

 private:
  std::string folder_;
  HMODULE module_ = nullptr;
  InitDecoderFn init_ = nullptr;
  DecodeFrameFn decode_ = nullptr;
  FreeDecoderFn free_ = nullptr;
};

// The program-wide bridge (Vessary's InitCodecs/ExitCodecs go through it).
CodecBridge& ProgramCodecBridge();

}  // namespace enhancer
