#include "storage/dvr_record.h"

#include <cstring>

#include "storage/byte_io.h"

namespace storage {

using namespace byteio;

bool DvrRecordHeader::HasMagic() const { return std::memcmp(magic, kDvrMagic, 4) == 0; }
bool DvrIndexEntry::HasMagic() const { return std::memcmp(magic, kDvrMagic, 4) == 0; }

void SerializeDvrRecordHeader(const DvrRecordHeader& header, uint8_t out[kDvrRecordHeaderSize]) {
  std::memcpy(out, header.magic, 4);
  PutLE32(out + 4, header.recordSize);
  PutLE32(out + 8, header.codecTag);
  PutLE32(out + 12, header.backLink);
  PutLE32(out + 16, header.forwardLink);
  SerializeFrameInfo(header.frame, out + 20);
  PutLE32(out + 136, header.headerSize);
}

void ParseDvrRecordHeader(const uint8_t in[kDvrRecordHeaderSize], DvrRecordHeader& header) {
  std::memcpy(header.magic, in, 4);
  header.recordSize = GetLE32(in + 4);
  header.codecTag = GetLE32(in + 8);
  header.backLink = GetLE32(in + 12);
  header.forwardLink = GetLE32(in + 16);
  ParseFrameInfo(in + 20, header.frame);
  header.headerSize = GetLE32(in + 136);
}

void SerializeDvrIndexEntry(const DvrIndexEntry& entry, uint8_t out[kDvrIndexEntrySize]) {
  std::memcpy(out, entry.magic, 4);
  PutLE32(out + 4, entry.position);
  PutLE32(out + 8, entry.time.dwLowDateTime);
  PutLE32(out + 12, entry.time.dwHighDateTime);
  PutLE32(out + 16, entry.extra32);
  PutLE16(out + 20, entry.extra16);
  PutLE16(out + 22, 0);
}

void ParseDvrIndexEntry(const uint8_t in[kDvrIndexEntrySize], DvrIndexEntry& entry) {
  std::memcpy(entry.magic, in, 4);
  entry.position = GetLE32(in + 4);
  entry.time.dwLowDateTime = GetLE32(in + 8);
  entry.time.dwHighDateTime = GetLE32(in + 12);
  entry.extra32 = GetLE32(in + 16);
  entry.extra16 = GetLE16(in + 20);
}

}  // namespace storage
