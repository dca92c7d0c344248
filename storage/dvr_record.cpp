/*
 * Converts record headers and index entries to and from fixed byte images, field by field, so
 * struct padding and host byte order do not reach the file. The writer and reader of each layout
 * use the same offsets and must change together. Parsing accepts any bytes; callers test HasMagic
 * afterwards.
 */
#include "storage/dvr_record.h"

#include <cstring>

#include "base/endian.h"

namespace storage {

using namespace base;

bool DvrRecordHeader::HasMagic() const { return std::memcmp(magic, kDvrMagic, 4) == 0; }
bool DvrIndexEntry::HasMagic() const { return std::memcmp(magic, kDvrMagic, 4) == 0; }

void SerializeDvrRecordHeader(const DvrRecordHeader& header, uint8_t out[kDvrRecordHeaderSize]) {
  std::memcpy(out, header.magic, 4);
  StoreLe32(out + 4, header.recordSize);
  StoreLe32(out + 8, header.codecTag);
  StoreLe32(out + 12, header.backLink);
  StoreLe32(out + 16, header.forwardLink);
  // The frame info has bytes 20 to 135 to itself, 116 in all.
  SerializeFrameInfo(header.frame, out + 20);
  StoreLe32(out + 136, header.headerSize);
}

void ParseDvrRecordHeader(const uint8_t in[kDvrRecordHeaderSize], DvrRecordHeader& header) {
  std::memcpy(header.magic, in, 4);
  header.recordSize = LoadLe32(in + 4);
  header.codecTag = LoadLe32(in + 8);
  header.backLink = LoadLe32(in + 12);
  header.forwardLink = LoadLe32(in + 16);
  ParseFrameInfo(in + 20, header.frame);
  header.headerSize = LoadLe32(in + 136);
}

void SerializeDvrIndexEntry(const DvrIndexEntry& entry, uint8_t out[kDvrIndexEntrySize]) {
  std::memcpy(out, entry.magic, 4);
  StoreLe32(out + 4, entry.position);
  StoreLe64(out + 8, entry.time.Ticks());
  StoreLe32(out + 16, entry.extra32);
  StoreLe16(out + 20, entry.extra16);
  // Fills the entry up to 24 bytes, so no uninitialised memory is written; the parser ignores
  // these two.
  StoreLe16(out + 22, 0);
}

void ParseDvrIndexEntry(const uint8_t in[kDvrIndexEntrySize], DvrIndexEntry& entry) {
  std::memcpy(entry.magic, in, 4);
  entry.position = LoadLe32(in + 4);
  entry.time = FileTime::FromTicks(LoadLe64(in + 8));
  entry.extra32 = LoadLe32(in + 16);
  entry.extra16 = LoadLe16(in + 20);
}

}  // namespace storage
