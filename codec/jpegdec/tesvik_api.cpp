#include "codec/jpegdec/tesvik_api.h"

#include <new>

#include "codec/jpegdec/jpeg_decoder.h"

namespace {

int32_t ReadLe32(const uint8_t* p) {
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                              static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}

void WriteLe32(uint8_t* p, int32_t value) {
  const uint32_t v = static_cast<uint32_t>(value);
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}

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

extern "C" TESVIK_ENTRY CJpegDecoder* InitDecoder(const void* settings) {
  int maxWidth = 0, maxHeight = 0;
  if (settings) {
    const uint8_t* bytes = static_cast<const uint8_t*>(settings);
    maxWidth = ReadLe32(bytes);
    maxHeight = ReadLe32(bytes + 4);
  }
  return new (std::nothrow) CJpegDecoder(maxWidth, maxHeight);
}

extern "C" TESVIK_ENTRY const uint8_t* DecodeFrame(CJpegDecoder* decoder, const uint8_t* jpeg, const int* size,
                                                   JpegDecodeInfo* info) {
  if (!decoder) return nullptr;
  const size_t length = (jpeg && size && *size > 0) ? static_cast<size_t>(*size) : 0;
  int width = 0, height = 0, error = 0;
  const uint8_t* picture = decoder->Decode(length ? jpeg : nullptr, length, width, height, error);
  if (info) {
    uint8_t* bytes = reinterpret_cast<uint8_t*>(info);
    if (width > 0) {  // the headers were read (also when the output could not be allocated)
      WriteLe32(bytes + kInfoWidth, width);
      WriteLe32(bytes + kInfoHeight, height);
    }
    WriteLe32(bytes + kInfoError, error);
  }
  return picture;
}

extern "C" TESVIK_ENTRY int FreeDecoder(CJpegDecoder* decoder) {
  delete decoder;
  return 0;
}
