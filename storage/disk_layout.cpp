/*
 * Turns raw disk bytes into structs and writes two header fields back. A caller first classifies
 * sector 0, and the resulting kind then selects offsets and widths in the kinds-1/2 header parser
 * and in the store that mirrors it. Entry decoders reset their whole output first, so nothing
 * survives from an earlier call. The header and entry parsers copy numbers as found; the tests on
 * them sit apart, in the header 3 check and in the size checks of the stream table.
 */
#include "storage/disk_layout.h"

#include <cstring>

#include "base/endian.h"
#include "storage/recorder_time.h"

namespace storage {

using namespace base;

// Compares exactly ten bytes, so the text needs no terminator on disk and whatever follows it is
// ignored.
int DiskKindFromSector(const uint8_t sector[kSectorBytes]) {
  if (std::memcmp(sector + 2, "Dax Morvel", 10) == 0) return kDiskKind1;
  if (std::memcmp(sector + 2, "Torvanix00", 10) == 0) return kDiskKind2;
  if (std::memcmp(sector, "TorvanixFS", 10) == 0) return kDiskKind3;
  return kNotRecorderDisk;
}

DiskHeader12 ParseDiskHeader12(int kind, const uint8_t s[kSectorBytes]) {
  DiskHeader12 h;
  h.directorySector = LoadBe32(s + 12);
  h.indexSector = LoadBe32(s + 16);
  h.reserved[0] = LoadBe32(s + 20);
  // Bytes 24 and 25 are skipped because kind 1 keeps its 16-bit count there; the reserved words
  // resume at 26.
  h.reserved[1] = LoadBe32(s + 26);
  h.reserved[2] = LoadBe32(s + 30);
  h.reserved[3] = LoadBe32(s + 34);
  if (kind == kDiskKind1) {
    h.count = LoadBe16(s + 24);
    h.first = LoadBe16(s + 38);
  } else {
    h.count = LoadBe32(s + 40);
    h.first = LoadBe32(s + 44);
  }
  return h;
}

// Changes only the bytes of these two fields, so a sector read from disk can be patched and
// written back whole. The offsets must stay equal to those in ParseDiskHeader12.
void StoreFirstAndCount(int kind, uint8_t s[kSectorBytes], uint32_t first, uint32_t count) {
  if (kind == kDiskKind1) {
    StoreBe16(s + 38, uint16_t(first));
    StoreBe16(s + 24, uint16_t(count));
  } else {
    StoreBe32(s + 44, first);
    StoreBe32(s + 40, count);
  }
}

DiskHeader3 ParseDiskHeader3(const uint8_t s[kSectorBytes]) {
  DiskHeader3 h;
  // The four 48-bit sector numbers are packed six bytes apart from byte 12, with the directory
  // sector third among them.
  h.reservedSector[0] = LoadBe48(s + 12);
  h.reservedSector[1] = LoadBe48(s + 18);
  h.directorySector = LoadBe48(s + 24);
  h.reservedSector[2] = LoadBe48(s + 30);
  h.streams = LoadBe16(s + 36);
  h.tableBytes = LoadBe16(s + 38);
  h.recordBytes = LoadBe16(s + 40);
  h.first = LoadBe32(s + 42);
  h.count = LoadBe32(s + 46);
  h.reserved32 = LoadBe32(s + 50);
  std::memcpy(h.reserved8, s + 54, 8);
  return h;
}

bool IsUsableHeader3(const DiskHeader3& h) {
  if (h.streams < 1) return false;
  if (h.tableBytes < kSectorBytes) return false;  // read as size / 512 whole sectors
  // Rounds the table down to whole sectors, so 600 bytes count as 512, then asks for 52 + 76 per
  // stream. Streams are capped at 4 here, which needs 52 + 304 = 356 bytes.
  if (uint32_t(h.tableBytes) / kSectorBytes * kSectorBytes <
      kStreamTableHeaderBytes + kStreamRecordBytes * uint32_t(h.streams < kMaxStreams ? h.streams : kMaxStreams))
    return false;
  // This test uses the uncapped stream count: 64 streams need 512 bytes and just fit a sector,
  // while 65 need 520 and are refused.
  if (h.recordBytes < 8u * h.streams || h.recordBytes > kSectorBytes) return false;
  return true;
}

void PictureFormat(uint8_t byte14, uint8_t byte15, int& width, int& height, float& rate) {
  const bool bit6 = (byte15 & 0x40) != 0, bit4 = (byte15 & 0x10) != 0;
  if (bit6 && bit4) {
    width = 352;
    height = 240;
    rate = 30;
  } else if (bit6) {
    width = 720;
    height = 240;
    rate = 15;
  } else if (bit4) {
    width = 352;
    height = 288;
    // Only the top three bits of byte 14 count: 0x40 >> 5 is 2 and gives 12.5. IsHalfRate compares
    // with 12.5 exactly, which works because a float holds that value without rounding.
    rate = ((byte14 >> 5) & 7) == 2 ? 12.5f : 25;
  } else {
    width = 720;
    height = 288;
    rate = 12;
  }
}

void ParseEntry(const uint8_t e[kEntryBytes], EventInfo& out) {
  out = EventInfo();
  out.startSeconds = RecorderDateToSeconds(e);
  out.start = SecondsToSystemTime(out.startSeconds);
  out.length = LoadBe32(e + 6);
  out.firstIndex = LoadBe32(e + 10);
  const uint8_t b14 = e[14];
  // The lowest of the three bits wins, so 0x0C gives type 1 and 0x18 gives type 2; none set gives
  // 0.
  out.recordType = (b14 & 0x04) ? 1 : (b14 & 0x08) ? 2 : (b14 & 0x10) ? 3 : 0;
  PictureFormat(b14, e[15], out.width, out.height, out.frameRate);
  out.hasAudio = (e[15] & 0x80) != 0;
  const uint16_t videoMask = LoadLe16(e + 16), audioMask = LoadLe16(e + 18);
  for (int ch = 0; ch < kChannelCount; ++ch) {
    // The highest mask bit is the first channel. With 16 channels, 0x8000 sets only video[0] and
    // 0x0001 only video[15].
    out.video[ch] = uint8_t((videoMask >> (kChannelCount - 1 - ch)) & 1);
    out.audio[ch] = uint8_t((audioMask >> (kChannelCount - 1 - ch)) & 1);
  }
  out.continues = (e[20] & 0x08) != 0;
  out.endSeconds = LoadBe32(e + 21);
  out.firstDataSector = LoadBe32(e + 25);
}

void ParseEntryFs(const uint8_t e[kEntryBytes], EventInfoFs& out) {
  out = EventInfoFs();
  out.startSeconds = LoadBe32(e + 0);
  out.endSeconds = LoadBe32(e + 4);
  out.length = LoadBe16(e + 8);
  out.tableSector = LoadBe48(e + 10);
  out.reserved32 = LoadBe32(e + 16);
  for (int i = 0; i < 8; ++i) {
    const uint8_t b = e[20 + i] & 3;
    // Values 1 to 3 stay as they are and 0 becomes 4, so a byte of 0x04 also gives 4.
    // RecordTypeLetter then shows that as "B".
    out.slotFlags[i] = b == 3 ? 3 : b == 1 ? 1 : b == 2 ? 2 : 4;
  }
  out.mode = e[28];
  out.reserved16 = LoadBe16(e + 29);
  out.continuation = e[31];
}

bool ParseStreamTable(const uint8_t* data, size_t size, uint32_t streamCount, StreamTable& out) {
  out = StreamTable();
  if (size < kStreamTableHeaderBytes || std::memcmp(data, "KrozTBL1", 8) != 0) return false;
  // Two streams need 52 + 2 * 76 = 204 bytes. The check comes before the resize, so an oversized
  // count neither allocates nor reads past the data; out then stays reset with valid false.
  if (size < kStreamTableHeaderBytes + size_t(kStreamRecordBytes) * streamCount) return false;
  out.length = LoadBe16(data + 32);
  out.standard = data[46];
  out.streams.resize(streamCount);
  for (uint32_t k = 0; k < streamCount; ++k) {
    const uint8_t* r = data + kStreamTableHeaderBytes + size_t(kStreamRecordBytes) * k;
    StreamInfo& s = out.streams[k];
    s.presence = r[16];
    s.resolution21 = r[21];
    s.resolution22 = r[22];
    switch (out.standard) {
      case 0:
        // Standard 0 looks at byte 22 alone, whereas standard 1 takes either byte as the sign of a
        // 720 wide picture.
        s.width = r[22] ? 720 : 352;
        s.height = 240;
        break;
      case 1:
        s.width = (r[21] || r[22]) ? 720 : 352;
        s.height = 288;
        break;
      default:
        s.width = 352;
        s.height = 288;
        break;
    }
  }
  out.valid = true;
  return true;
}

char RecordTypeLetter(int kind, int recordType) {
  if (recordType == 1) return 'A';
  if (recordType == 2) return kind == kDiskKind3 ? 'M' : 'S';
  if (recordType == 3) return kind == kDiskKind3 ? 'S' : 'M';
  return 'B';
}

void ResetSegmentGapTable(SegmentGapTable& table) {
  table.fill(0);
  // One entry means no gap pairs, so WallClockOffset returns its position unchanged.
  table[0] = 1;
}

int64_t WallClockOffset(const SegmentGapTable& table, int64_t s) {
  // Entry 0 is one more than the number of pairs. The cap of 900 keeps the highest index read at
  // 1800, the last element, and a count of 0 or less skips the loop.
  const int pairs = table[0] - 1 < kMaxGapEntries ? table[0] - 1 : kMaxGapEntries;
  int64_t gap = 0;
  for (int k = 1; k <= pairs; ++k)
    if (table[size_t(kMaxGapEntries + k)] <= s) gap = table[size_t(k)];
  // With one pair, table[1] = 30 and table[901] = 100, position 99 stays 99 and position 100
  // becomes 130.
  return s + gap;
}

}  // namespace storage
