/*
 * Binds the decoder's three functions by address, without loading a library.
 */
#include "TesvikBinding.h"

namespace jpegtest {

TesvikBinding BindTesvik() { return TesvikBinding{&InitDecoder, &DecodeFrame, &FreeDecoder}; }

}  // namespace jpegtest
