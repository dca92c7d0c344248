// The three exports as a caller binds them: natively the functions linked
// in; on Windows "Tesvik.dll" loaded by its bare name and bound by name.
#pragma once

#include "codec/jpegdec/tesvik_api.h"

namespace jpegtest {

struct TesvikBinding {
  InitDecoderFn initDecoder = nullptr;
  DecodeFrameFn decodeFrame = nullptr;
  FreeDecoderFn freeDecoder = nullptr;
  bool Bound() const { return initDecoder && decodeFrame && freeDecoder; }
};

TesvikBinding BindTesvik();

}  // namespace jpegtest
