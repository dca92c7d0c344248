// One channel's video decoder: 'IJPG' frames through the JPEG decoder
// library, 'MP42', 'H264', 'XVID' and 'MJPG' through the codec dispatcher.
// The decoder is reopened whenever the FourCC, the picture size or the key
// words change.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "sdk/codec_libraries.h"

namespace sdk {

struct DecodedPicture {
  int width = 0;  // the picture written, in pixels
  int height = 0;
  uint32_t format = 0;  // 'YUY2', or 'RGB2' for 'MP42'
};

class CChannelDecoder {
 public:
  CChannelDecoder() = default;
  virtual ~CChannelDecoder();
  CChannelDecoder(const CChannelDecoder&) = delete;
  CChannelDecoder& operator=(const CChannelDecoder&) = delete;

  void SetLibraries(const CodecLibraries* libraries) { libraries_ = libraries; }

  // 0, or 1 when no decoder can be made for the FourCC.
  int Open(uint32_t fourcc, uint32_t outputFourcc, int width, int height);
  void Close();

  // Decodes one frame into dst (capacity bytes) and returns the codec result
  // (0 decoded; 23 an encrypted stream opened with the key words; 24, 25 one
  // they do not open; anything else failed). A picture that would not fit
  // capacity is not decoded (3). picture tells what was written.
  int Decode(uint32_t fourcc, const uint8_t* src, uint8_t* dst, size_t capacity, int length, int width, int height,
             DecodedPicture& picture);

  // The key words of the next frames; the decoder reopens with them before
  // its next frame. Safe from any thread.
  void SetKey(int32_t word1, int32_t word2);

 private:
  const CodecLibraries* libraries_ = nullptr;
  uint32_t fourcc_ = 0;
  int width_ = 0;
  int height_ = 0;
  CodecHandle* handle_ = nullptr;
  CJpegDecoder* jpeg_ = nullptr;

  std::mutex keyLock_;
  int32_t keyWord1_ = 0;
  int32_t keyWord2_ = 0;
  bool keyChanged_ = false;
};

}  // namespace sdk
