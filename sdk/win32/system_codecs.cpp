/*
 * Forwards dispatcher calls unchanged to the ORV_ functions and binds two decoder DLLs at run
 * time. Load opens each DLL, looks up three entry points in it and keeps them only as a complete
 * set. The bound pointers lead into DLLs that the destructor unloads, so they must not be called
 * after the SystemCodecs object is gone.
 */
#include "sdk/win32/system_codecs.h"

#include <windows.h>

namespace sdk {

CodecHandle* OrvCodec51Dispatcher::AcquireCodec4CC(uint32_t fourcc, int mode) {
  return ORV_AcquireCodec4CC(fourcc, mode);
}
int OrvCodec51Dispatcher::ReleaseCodec(CodecHandle* handle) { return ORV_ReleaseCodec(handle); }
int OrvCodec51Dispatcher::GetParam(CodecHandle* handle, CodecParams* params) { return ORV_GetParam(handle, params); }
int OrvCodec51Dispatcher::SetParam(CodecHandle* handle, CodecParams* params) { return ORV_SetParam(handle, params); }
int OrvCodec51Dispatcher::DecodeStart(CodecHandle* handle) { return ORV_DecodeStart(handle); }
int OrvCodec51Dispatcher::DecodeFrame(CodecHandle* handle, void* dst, const void* src, int* len, int* flags) {
  return ORV_DecodeFrame(handle, dst, src, len, flags);
}
int OrvCodec51Dispatcher::DecodeEnd(CodecHandle* handle) { return ORV_DecodeEnd(handle); }

namespace {

template <typename Fn>
Fn Entry(HMODULE module, const char* name) {
  // A null module gives null pointers, so Load needs no separate branch for a DLL that failed to
  // load.
  return module != nullptr ? reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name))) : nullptr;
}

}  // namespace

// libraries_ points at a member of this same object, so it stays valid only as long as this object
// lives.
SystemCodecs::SystemCodecs() { libraries_.dispatcher = &dispatcher_; }

SystemCodecs::~SystemCodecs() {
  if (tesvik_ != nullptr) FreeLibrary(static_cast<HMODULE>(tesvik_));
  if (decodeDll_ != nullptr) FreeLibrary(static_cast<HMODULE>(decodeDll_));
}

bool SystemCodecs::Load(std::string& missing) {
  missing.clear();
  // A handle already held is reused, so a repeated Load retries just the missing DLLs and one
  // FreeLibrary per handle remains enough.
  if (tesvik_ == nullptr) tesvik_ = LoadLibraryA("Tesvik.dll");
  HMODULE tesvik = static_cast<HMODULE>(tesvik_);
  libraries_.jpeg.init = Entry<InitDecoderFn>(tesvik, "InitDecoder");
  libraries_.jpeg.decode = Entry<DecodeFrameFn>(tesvik, "DecodeFrame");
  libraries_.jpeg.free = Entry<FreeDecoderFn>(tesvik, "FreeDecoder");
  if (!libraries_.jpeg.Bound()) {
    // A partly filled set is cleared, so no user finds one entry present and another null.
    libraries_.jpeg = JpegDecoderEntries();
    missing += "Tesvik.dll";
  }
  if (decodeDll_ == nullptr) decodeDll_ = LoadLibraryA("decode.dll");
  HMODULE decode = static_cast<HMODULE>(decodeDll_);
  intEntries_.init = Entry<DecodeDll_Init_fn>(decode, "Init");
  intEntries_.decode = Entry<DecodeDll_Decode_fn>(decode, "Decode");
  intEntries_.release = Entry<DecodeDll_Release_fn>(decode, "Release");
  if (!intEntries_.Bound()) {
    intEntries_ = IntDecoderEntries();
    // With both DLLs unbound the text reads "Tesvik.dll, decode.dll".
    missing += missing.empty() ? "decode.dll" : ", decode.dll";
  }
  return missing.empty();
}

}  // namespace sdk
