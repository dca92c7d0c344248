// Real decoders for the native tests and the benchmark: the codec host's own
// coders (libavcodec, libx264, libturbojpeg) behind the SDK's codec seams, as
// the stand-in DLLs put them behind OrvCodec51 and "decode.dll" under Wine.
// Also the encoders the tests make their payloads with. Native build only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "sdk/codec_libraries.h"

namespace sdk::testing {

// 'XVID' (MPEG-4 Part 2) and 'H264' decoding to YUY2, keyed streams included
// (23 unlocked, 24 wrong key words, 25 no key words).
class HostDispatcher : public DispatcherApi {
 public:
  CodecHandle* AcquireCodec4CC(uint32_t fourcc, int mode) override;
  int ReleaseCodec(CodecHandle* handle) override;
  int GetParam(CodecHandle* handle, CodecParams* params) override;
  int SetParam(CodecHandle* handle, CodecParams* params) override;
  int DecodeStart(CodecHandle* handle) override;
  int DecodeFrame(CodecHandle* handle, void* dst, const void* src, int* len, int* flags) override;
  int DecodeEnd(CodecHandle* handle) override;
};

// The 'INT$' library's entry points over MPEG-4 decoders of the codec host.
IntDecoderEntries HostIntDecoder();

// The JPEG decoder library, linked in (natively its exports are plain functions).
JpegDecoderEntries LinkedTesvik();

// Encoders for test payloads: YUY2 pictures in, frames out.
std::vector<std::vector<uint8_t>> EncodeH264(const std::vector<std::vector<uint8_t>>& pictures, int width, int height);
std::vector<uint8_t> EncodeJpeg(const std::vector<uint8_t>& picture, int width, int height, int quality);
// MPEG-4 Part 2 frames, sealed with the key words when they are not 0/0.
std::vector<std::vector<uint8_t>> EncodeXvid(const std::vector<std::vector<uint8_t>>& pictures, int width, int height,
                                             int32_t key1, int32_t key2);

// A YUY2 test picture: gradients and a square that moves with `frame`.
std::vector<uint8_t> MovingPicture(int width, int height, int frame);

}  // namespace sdk::testing
