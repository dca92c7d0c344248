/*
 * Loads the library at run time and looks up its exports; a failed load leaves all pointers null
 * and a missing export its own, so callers check Bound() first.
 */
#include <windows.h>

#include "codec/jpegdec/tests/tesvik_binding.h"

namespace jpegtest {

TesvikBinding BindTesvik() {
  TesvikBinding binding;
  HMODULE module = LoadLibraryA("Tesvik.dll");
  if (!module) return binding;
  binding.initDecoder = reinterpret_cast<InitDecoderFn>(reinterpret_cast<void*>(GetProcAddress(module, "InitDecoder")));
  binding.decodeFrame = reinterpret_cast<DecodeFrameFn>(reinterpret_cast<void*>(GetProcAddress(module, "DecodeFrame")));
  binding.freeDecoder = reinterpret_cast<FreeDecoderFn>(reinterpret_cast<void*>(GetProcAddress(module, "FreeDecoder")));
  return binding;
}

}  // namespace jpegtest
