#include "codec/jpegdec/tesvik_api.h"

#include <new>

#include "base/endian.h"
#include "codec/jpegdec/jpeg_decoder.h"

namespace {

// Byte offsets of the JpegDecodeInfo fields the decoder writes.
constexpr int kInfoWidth = 0;
constexpr int kInfoHeight = 4;
constexpr int kInfoError = 20;

}  // namespace

// Windows callers keep the stack only 4-byte aligned; the SSE2 code inside
// may spill 16-byte values, so the exports realign it on entry.
#if defined(_WIN32) && defined(__i386__) && defined(__GNUC__)
#define TESVIK_ENTRY __attribute__((force_align_arg_pointer))
#else
#define TESVIK_ENTRY
#endif

extern "C" TESVIK_ENTRY CJpegDecoder* InitDecoder(const void*) { return new (std::nothrow) CJpegDecoder(); }

extern "C" TESVIK_ENTRY const uint8_t* DecodeFrame(CJpegDecoder* decoder, const uint8_t* jpeg, const int* size,
                                                   JpegDecodeInfo* info) {
  if (!decoder) return nullptr;
  const size_t length = (jpeg && size && *size > 0) ? static_cast<size_t>(*size) : 0;
  int width = 0, height = 0, error = 0;
  const uint8_t* picture = decoder->Decode(length ? jpeg : nullptr, length, width, height, error);
  if (info) {
    uint8_t* bytes = reinterpret_cast<uint8_t*>(info);
    if (width > 0) {  // the headers were read (also when the output could not be allocated)
      base::StoreLe32(bytes + kInfoWidth, width);
      base::StoreLe32(bytes + kInfoHeight, height);
    }
    base::StoreLe32(bytes + kInfoError, error);
  }
  return picture;
}

extern "C" TESVIK_ENTRY int FreeDecoder(CJpegDecoder* decoder) {
  delete decoder;
  return 0;
}
