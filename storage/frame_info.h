// FrameInfo: the 116-byte frame descriptor that travels with every frame
// (disk reader, record files, players, the SDK's wire packets). In memory it
// is a plain struct; on disk and on the wire it is written and read with the
// explicit little-endian serialiser below.
#pragma once
#include <cstddef>
#include <cstdint>

#include "base/endian.h"
#include "storage/file_time.h"

namespace storage {

constexpr size_t kFrameInfoSize = 116;
constexpr size_t kFrameInfoTextSize = 64;

enum FrameType : uint32_t {
  kFrameTypeKeyVideo = 16,
  kFrameTypeVideo = 32,
  kFrameTypeAudio = 48,
};

// Codec tags: 'INT$' = 29-byte VOL header + MPEG-4 VOP; 9 = IMA ADPCM audio.
constexpr uint32_t kCodecTagMpeg4 = base::MakeFourCc('I', 'N', 'T', '$');
constexpr uint32_t kCodecTagImaAdpcm = 9;
constexpr uint32_t kImaAdpcmRecordBytes = 4040;

struct FrameInfo {
  uint32_t channel = 0;  // from 0
  uint32_t sequence = 0;
  uint32_t length = 0;     // payload bytes
  uint32_t frameType = 0;  // FrameType
  uint16_t width = 0;
  uint16_t height = 0;
  uint8_t frameRate = 0;      // whole frames per second
  uint8_t groupPosition = 0;  // 1 = the key frame
  FileTime time;
  uint32_t codecTag = 0;
  uint32_t extra32 = 0;  // filled by the recorder protocol, 0 in record files
  uint16_t extra16 = 0;
  char text[kFrameInfoTextSize] = {};  // zero-terminated
  uint32_t capacity = 0;               // bytes available at data (in memory only)
  uint8_t* data = nullptr;             // payload buffer (in memory only)
};

// Writes the 116-byte form. The data pointer is stored as 0 (it means nothing
// outside this process).
void SerializeFrameInfo(const FrameInfo& info, uint8_t out[kFrameInfoSize]);

// Reads the 116-byte form into every field except capacity and data, which
// keep the values the caller set (they describe the caller's buffer). The
// text is always left zero-terminated.
void ParseFrameInfo(const uint8_t in[kFrameInfoSize], FrameInfo& info);

// Copies every field but capacity and data (the channel as its low 16 bits).
// With withPayload and both data pointers set, also copies src.length payload
// bytes; returns false without copying payload when they exceed dst.capacity.
bool CopyFrameInfo(const FrameInfo& src, FrameInfo& dst, bool withPayload);

}  // namespace storage
