/*
 * Converts frame descriptors between the in-memory struct and a fixed little-endian layout, and
 * copies them between structs that describe different payload buffers. SerializeFrameInfo and
 * ParseFrameInfo use the same offsets, so a field moved in one must move in the other.
 */
#include "storage/frame_info.h"

#include <cstring>

#include "base/endian.h"

namespace storage {

using namespace base;

void SerializeFrameInfo(const FrameInfo& info, uint8_t out[kFrameInfoSize]) {
  // No store below covers bytes 22, 23, 106 and 107; clearing the whole buffer first keeps stray
  // memory out of them.
  std::memset(out, 0, kFrameInfoSize);
  StoreLe32(out + 0, info.channel);
  StoreLe32(out + 4, info.sequence);
  StoreLe32(out + 8, info.length);
  StoreLe32(out + 12, info.frameType);
  StoreLe16(out + 16, info.width);
  StoreLe16(out + 18, info.height);
  out[20] = info.frameRate;
  out[21] = info.groupPosition;
  StoreLe64(out + 24, info.time.Ticks());
  StoreLe32(out + 32, info.codecTag);
  StoreLe32(out + 36, info.extra32);
  StoreLe16(out + 40, info.extra16);
  std::memcpy(out + 42, info.text, kFrameInfoTextSize);
  out[42 + kFrameInfoTextSize - 1] = 0;
  StoreLe32(out + 108, info.capacity);
  StoreLe32(out + 112, 0);
}

void ParseFrameInfo(const uint8_t in[kFrameInfoSize], FrameInfo& info) {
  info.channel = LoadLe32(in + 0);
  info.sequence = LoadLe32(in + 4);
  info.length = LoadLe32(in + 8);
  info.frameType = LoadLe32(in + 12);
  info.width = LoadLe16(in + 16);
  info.height = LoadLe16(in + 18);
  info.frameRate = in[20];
  info.groupPosition = in[21];
  info.time = FileTime::FromTicks(LoadLe64(in + 24));
  info.codecTag = LoadLe32(in + 32);
  info.extra32 = LoadLe32(in + 36);
  info.extra16 = LoadLe16(in + 40);
  std::memcpy(info.text, in + 42, kFrameInfoTextSize);
  info.text[kFrameInfoTextSize - 1] = 0;
}

bool CopyFrameInfo(const FrameInfo& src, FrameInfo& dst, bool withPayload) {
  uint8_t* data = dst.data;
  const uint32_t capacity = dst.capacity;
  if (&src != &dst) {
    // The changes are made in a temporary, so dst takes the new fields in one assignment and keeps
    // its own buffer. A channel of 0x10002 arrives as 2.
    FrameInfo copy = src;
    copy.channel = src.channel & 0xFFFF;
    copy.capacity = capacity;
    copy.data = data;
    dst = copy;
  }
  if (!withPayload || src.data == nullptr || data == nullptr || &src == &dst) return true;
  // The descriptor has already been copied here, so on failure dst.length is the source's length
  // although no payload came with it.
  if (src.length > capacity) return false;
  std::memmove(data, src.data, src.length);
  return true;
}

}  // namespace storage
