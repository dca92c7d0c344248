/*
 * Connects the codec bridge to the real libraries. LinkedDispatcher forwards its calls to the
 * linked ORV_ functions, while FolderJpegLibrary finds its three functions in a DLL at run time
 * and answers null or -1 as long as none is loaded. ProgramCodecBridge joins both with the
 * decode.dll channels in one shared object.
 */
#include "enhancer/win32/codec_bridge_win32.h"

#include "enhancer/win32/decode_dll_loader.h"
#include "enhancer/win32/lang_table_win32.h"

namespace enhancer {

int LinkedDispatcher::CodecInit() { return ORV_CodecInit(0, 0); }
int LinkedDispatcher::CodecClose() { return ORV_CodecClose(); }
CodecHandle* LinkedDispatcher::AcquireCodec4CC(uint32_t fourcc, int mode) { return ORV_AcquireCodec4CC(fourcc, mode); }
int LinkedDispatcher::ReleaseCodec(CodecHandle* handle) { return ORV_ReleaseCodec(handle); }
int LinkedDispatcher::GetParam(CodecHandle* handle, CodecParams* params) { return ORV_GetParam(handle, params); }
int LinkedDispatcher::SetParam(CodecHandle* handle, CodecParams* params) { return ORV_SetParam(handle, params); }
int LinkedDispatcher::DecodeStart(CodecHandle* handle) { return ORV_DecodeStart(handle); }
int LinkedDispatcher::DecodeFrame(CodecHandle* handle, void* dst, const void* src, int* len, int* flags) {
  return ORV_DecodeFrame(handle, dst, src, len, flags);
}
int LinkedDispatcher::DecodeEnd(CodecHandle* handle) { return ORV_DecodeEnd(handle); }
int LinkedDispatcher::EncodeStart(CodecHandle* handle) { return ORV_EncodeStart(handle); }
int LinkedDispatcher::EncodeFrame(CodecHandle* handle, const void* src, void* dst, int* len, int* keyFlag) {
  return ORV_EncodeFrame(handle, src, dst, len, keyFlag);
}
int LinkedDispatcher::EncodeEnd(CodecHandle* handle) { return ORV_EncodeEnd(handle); }

FolderJpegLibrary::FolderJpegLibrary(std::string folder) : folder_(std::move(folder)) {}

FolderJpegLibrary::~FolderJpegLibrary() { Unload(); }

bool FolderJpegLibrary::Load(std::string* reason) {
  // A repeated Load gives up the earlier module first, so its handle is not leaked. Decoders made
  // by that module should be freed before this.
  Unload();
  // The name is appended as it stands, so the folder needs its final backslash: "D:\Suite" would
  // give "D:\SuiteTesvik.dll".
  const std::string path = (folder_.empty() ? RunningProgramFolder() : folder_) + "Tesvik.dll";
  module_ = ::LoadLibraryA(path.c_str());
  if (module_ == nullptr) {
    *reason = path + " could not be loaded (error " + std::to_string(::GetLastError()) + ")";
    return false;
  }
  init_ = reinterpret_cast<InitDecoderFn>(::GetProcAddress(module_, "InitDecoder"));
  decode_ = reinterpret_cast<DecodeFrameFn>(::GetProcAddress(module_, "DecodeFrame"));
  free_ = reinterpret_cast<FreeDecoderFn>(::GetProcAddress(module_, "FreeDecoder"));
  // All three functions or none: a partly matching DLL is unloaded again, so init_, decode_ and
  // free_ are either all set or all null.
  if (!init_ || !decode_ || !free_) {
    *reason = path + " lacks one of InitDecoder, DecodeFrame and FreeDecoder";
    Unload();
    return false;
  }
  return true;
}

void FolderJpegLibrary::Unload() {
  // The pointers lead into the module's code and must be cleared with it. The null checks in the
  // calls below rely on that.
  if (module_) ::FreeLibrary(module_);
  module_ = nullptr;
  init_ = nullptr;
  decode_ = nullptr;
  free_ = nullptr;
}

CJpegDecoder* FolderJpegLibrary::InitDecoder(const void* settings) { return init_ ? init_(settings) : nullptr; }

const uint8_t* FolderJpegLibrary::DecodeFrame(CJpegDecoder* decoder, const uint8_t* jpeg, const int* size,
                                              JpegDecodeInfo* info) {
  return decode_ ? decode_(decoder, jpeg, size, info) : nullptr;
}

int FolderJpegLibrary::FreeDecoder(CJpegDecoder* decoder) { return free_ ? free_(decoder) : -1; }

CodecBridge& ProgramCodecBridge() {
  // Function statics are built on the first call and destroyed in reverse order, so the bridge
  // goes before the dispatcher, the JPEG library and the channels it points to.
  static LinkedDispatcher dispatcher;
  static FolderJpegLibrary jpeg;
  static CodecBridge bridge(&dispatcher, &jpeg, &ProgramDecodeDllChannels());
  return bridge;
}

}  // namespace enhancer
