// The three exports of the JPEG decoder library "Tesvik.dll", as the
// programs that load it bind them by name.
#pragma once

#include <cstdint>

class CJpegDecoder;

// The record passed to every DecodeFrame call: 40 bytes, little-endian.
// Callers zero it and put 'YUY2' in format.
struct JpegDecodeInfo {
  int32_t width;   // out: picture width in pixels
  int32_t height;  // out: picture height in pixels
  int32_t reserved0;
  uint32_t format;  // in: FourCC wanted; the output is always 'YUY2'
  int32_t reserved1;
  int32_t error;  // out: 0 or a negative error code
  int32_t reserved2[4];
};
static_assert(sizeof(JpegDecodeInfo) == 40, "JpegDecodeInfo crosses the library boundary as 40 bytes");

// The 36-byte block InitDecoder takes: reserved. Callers pass a zeroed block
// (or NULL); the library does not read it. Pictures of 1 to 8192 pixels each
// way are decoded; callers that copy a picture into a buffer of their own
// check its size first.
struct JpegDecoderSettings {
  int32_t reserved[9];
};
static_assert(sizeof(JpegDecoderSettings) == 36, "JpegDecoderSettings crosses the library boundary as 36 bytes");

constexpr int kJpegDecodeInfoSize = 40;
constexpr int kJpegDecoderSettingsSize = 36;

extern "C" {
CJpegDecoder* InitDecoder(const void* settings);
const uint8_t* DecodeFrame(CJpegDecoder* decoder, const uint8_t* jpeg, const int* size, JpegDecodeInfo* info);
int FreeDecoder(CJpegDecoder* decoder);
}

using InitDecoderFn = CJpegDecoder* (*)(const void*);
using DecodeFrameFn = const uint8_t* (*)(CJpegDecoder*, const uint8_t*, const int*, JpegDecodeInfo*);
using FreeDecoderFn = int (*)(CJpegDecoder*);
