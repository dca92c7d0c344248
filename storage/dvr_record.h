// Record-file layouts: the 140-byte record header of a .dvr file and the
// 24-byte key-frame entry of its .idx file (all little-endian).
//
// A .dvr record: header ("QV60", record size, codec tag, back link, forward
// link, the frame's FrameInfo, header size 140), the payload, then a 4-byte
// copy of the record size.
#pragma once
#include <cstddef>
#include <cstdint>

#include "storage/frame_info.h"

namespace storage {

constexpr size_t kDvrRecordHeaderSize = 140;
constexpr size_t kDvrTrailerSize = 4;
constexpr size_t kDvrIndexEntrySize = 24;
constexpr char kDvrMagic[4] = {'Q', 'V', '6', '0'};

struct DvrRecordHeader {
  char magic[4] = {'Q', 'V', '6', '0'};
  uint32_t recordSize = 0;  // 140 + payload + 4
  uint32_t codecTag = 0;
  uint32_t backLink = 0;     // 0 = unknown
  uint32_t forwardLink = 0;  // 0 = unknown
  FrameInfo frame;
  uint32_t headerSize = kDvrRecordHeaderSize;

  bool HasMagic() const;
};

struct DvrIndexEntry {
  char magic[4] = {'Q', 'V', '6', '0'};
  uint32_t position = 0;  // of the key record in the .dvr (low 32 bits)
  FileTime time;
  uint32_t extra32 = 0;  // a rebuilt index keeps the key record's two extra values here
  uint16_t extra16 = 0;

  bool HasMagic() const;
};

// Record size for a payload length: 140 + payload + 4.
constexpr uint32_t DvrRecordSize(uint32_t payloadLength) {
  return uint32_t(kDvrRecordHeaderSize + kDvrTrailerSize) + payloadLength;
}

void SerializeDvrRecordHeader(const DvrRecordHeader& header, uint8_t out[kDvrRecordHeaderSize]);
// Fills every field; the FrameInfo's capacity and data keep their values.
void ParseDvrRecordHeader(const uint8_t in[kDvrRecordHeaderSize], DvrRecordHeader& header);

void SerializeDvrIndexEntry(const DvrIndexEntry& entry, uint8_t out[kDvrIndexEntrySize]);
void ParseDvrIndexEntry(const uint8_t in[kDvrIndexEntrySize], DvrIndexEntry& entry);

}  // namespace storage
