/*
 * Takes the addresses of linked-in functions, so Bound() holds without loading.
 */
#include "codec/jpegdec/tests/tesvik_binding.h"

namespace jpegtest {

TesvikBinding BindTesvik() { return TesvikBinding{&InitDecoder, &DecodeFrame, &FreeDecoder}; }

}  // namespace jpegtest
