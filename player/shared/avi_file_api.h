// The platform's AVIFile library as the AVI writer calls it: files, streams,
// compressed streams, writes and releases, plus the compressor's state and its
// status-window setting. The program plugs in Video for Windows
// (player/shared/win32/vfw_avi_file_api.h); tests plug in a fake.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/endian.h"

namespace player {

using base::MakeFourCc;

constexpr uint32_t kStreamTypeVideo = MakeFourCc('v', 'i', 'd', 's');
constexpr uint32_t kStreamTypeAudio = MakeFourCc('a', 'u', 'd', 's');
constexpr uint32_t kAviIndexKeyFrame = 0x10;     // AVIIF_KEYFRAME
constexpr uint32_t kAviCompressKeyFrames = 0x4;  // AVICOMPRESSF_KEYFRAMES
constexpr uint32_t kAviCompressValid = 0x8;      // AVICOMPRESSF_VALID

// The AVISTREAMINFO fields the writer sets; every other field is zero.
struct AviStreamInfo {
  uint32_t type = 0;
  uint32_t handler = 0;
  uint32_t scale = 0;
  uint32_t rate = 0;
  uint32_t length = 0;
  uint32_t suggestedBufferSize = 0;
  uint32_t sampleSize = 0;
  int32_t quality = 0;
  int32_t frameLeft = 0, frameTop = 0, frameRight = 0, frameBottom = 0;
};

// AVICOMPRESSOPTIONS as the writer fills it.
struct AviCompressOptions {
  uint32_t type = 0;
  uint32_t handler = 0;
  uint32_t keyFrameEvery = 0;
  uint32_t quality = 0;
  uint32_t bytesPerSecond = 0;
  uint32_t flags = 0;
  uint32_t interleaveEvery = 0;
  // The codec's own parameter block; it stays valid while the stream exists.
  const uint8_t* parameters = nullptr;
  size_t parameterBytes = 0;
};

// An interface pointer of the AVIFile library (file, stream or frame getter).
using AviHandle = void*;

class IAviFileApi {
 public:
  virtual ~IAviFileApi() = default;

  // AVIFileInit / AVIFileExit.
  virtual void Init() = 0;
  virtual void Exit() = 0;

  // Opens the installed compressor `handler` for querying and fetches its
  // state block; false when no such compressor is installed.
  virtual bool QueryCompressorState(uint32_t handler, std::vector<uint8_t>* state) = 0;

  // The compressor's "display_status" setting: whether it exists and its value.
  virtual bool ReadCodecDisplayStatus(uint32_t* value) = 0;
  virtual bool WriteCodecDisplayStatus(uint32_t value) = 0;
  virtual bool DeleteCodecDisplayStatus() = 0;

  // The results below are HRESULT-like: 0 for success.
  virtual long OpenFile(const std::string& path, AviHandle* file) = 0;
  virtual long CreateStream(AviHandle file, const AviStreamInfo& info, AviHandle* stream) = 0;
  virtual long MakeCompressedStream(AviHandle source, const AviCompressOptions& options, AviHandle* compressed) = 0;
  virtual long SetFormat(AviHandle stream, long position, const uint8_t* format, size_t bytes) = 0;
  virtual long Write(AviHandle stream, long start, long samples, const uint8_t* data, size_t bytes, uint32_t flags) = 0;
  // AVIStreamLength: where the next write appends (-1 when unknown).
  virtual long StreamLength(AviHandle stream) = 0;

  // Releases return the references that remain (0 when the object is gone).
  virtual unsigned long ReleaseStream(AviHandle stream) = 0;
  virtual unsigned long ReleaseFile(AviHandle file) = 0;
  virtual long CloseFrameGetter(AviHandle getter) = 0;
};

}  // namespace player
