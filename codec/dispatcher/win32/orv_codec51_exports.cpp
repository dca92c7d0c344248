// The 18 ORV_ exports of OrvCodec51.dll: thin wrappers over the one
// dispatcher of the process, whose codecs load their outside libraries from
// the dispatcher's own folder.
#include "codec/dispatcher/orv_codec51.h"

#include "codec/dispatcher/codec_dispatcher.h"
#include "codec/dispatcher/crypt_key.h"
#include "codec/dispatcher/standard_codec_loader.h"
#include "codec/dispatcher/win32/module_folder_loader.h"

namespace {

// The dispatcher is built on the first call that needs it, not while the DLL loads, and the
// exports that use it share its state.
orv::CodecDispatcher& Dispatcher() {
  static orv::CodecDispatcher dispatcher;
  return dispatcher;
}

}  // namespace

extern "C" {

int ORV_API ORV_CodecInit(int, int) {
  // Both loaders are locals that end with this call, so nothing may refer to them after Init. What
  // they load has to be owned elsewhere, as the XviD codec does by moving its libraries into its
  // bindings. The two int arguments are ignored.
  orv::ModuleFolderLoader libraries;
  orv::StandardCodecLoader loader(libraries);
  return Dispatcher().Init(loader);
}

int ORV_API ORV_CodecClose(void) { return Dispatcher().Close(); }

int ORV_API ORV_EnumCodec(CodecEnumCallback callback, void* user) { return Dispatcher().EnumCodec(callback, user); }

CodecHandle* ORV_API ORV_AcquireCodec4CC(uint32_t fourcc, int mode) {
  return Dispatcher().AcquireByFourCC(fourcc, mode);
}

CodecHandle* ORV_API ORV_AcquireCodec(const char* name, int mode) { return Dispatcher().AcquireByName(name, mode); }

int ORV_API ORV_ReleaseCodec(CodecHandle* handle) { return Dispatcher().Release(handle); }

int ORV_API ORV_GetParam(CodecHandle* handle, CodecParams* params) { return Dispatcher().GetParam(handle, params); }

int ORV_API ORV_SetParam(CodecHandle* handle, CodecParams* params) { return Dispatcher().SetParam(handle, params); }

int ORV_API ORV_EncodeStart(CodecHandle* handle) { return Dispatcher().EncodeStart(handle); }

// keyFlag carries a value in both directions for the XviD codec: bit 0 is read as a key frame
// request, then the variable is overwritten with what was coded.
int ORV_API ORV_EncodeFrame(CodecHandle* handle, const void* src, void* dst, int* len, int* keyFlag) {
  return Dispatcher().EncodeFrame(handle, src, dst, len, keyFlag);
}

// The reserved value is passed on to the codec; the XviD one ignores it and encodes as
// ORV_EncodeFrame does.
int ORV_API ORV_EncodeFrameEx(CodecHandle* handle, const void* src, void* dst, int reserved, int* len, int* keyFlag) {
  return Dispatcher().EncodeFrameEx(handle, src, dst, reserved, len, keyFlag);
}

int ORV_API ORV_EncodeEnd(CodecHandle* handle) { return Dispatcher().EncodeEnd(handle); }

int ORV_API ORV_DecodeStart(CodecHandle* handle) { return Dispatcher().DecodeStart(handle); }

// The destination comes before the source here, the reverse of the encode calls. Both are void
// pointers, so the compiler will not notice a swap apart from const.
int ORV_API ORV_DecodeFrame(CodecHandle* handle, void* dst, const void* src, int* len, int* flags) {
  return Dispatcher().DecodeFrame(handle, dst, src, len, flags);
}

int ORV_API ORV_DecodeEnd(CodecHandle* handle) { return Dispatcher().DecodeEnd(handle); }

uint16_t ORV_API ORV_GetPixelFormats(CodecHandle* handle, uint32_t* list, uint16_t max) {
  return Dispatcher().GetPixelFormats(handle, list, max);
}

uint32_t ORV_API ORV_GetFourCC(CodecHandle* handle) { return Dispatcher().GetFourCC(handle); }

// This wrapper does not go through the dispatcher, so it needs no earlier ORV_CodecInit.
int ORV_API ORV_GenCrypKey(const char* password, int* word1) { return orv::DeriveKeyWords(password, word1); }

}  // extern "C"
