// Layout of a recorder disk (all numbers big-endian except the two channel
// masks of a directory entry and the audio samples): the header sector of
// each disk kind, the 32-byte directory entries, the kind-3 stream table.
// Parsers take byte images and never trust a size or count they read.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "storage/channel_count.h"
#include "storage/file_time.h"

namespace storage {

constexpr uint32_t kSectorBytes = 512;
constexpr uint32_t kEntryBytes = 32;
constexpr uint32_t kEntriesPerSector = kSectorBytes / kEntryBytes;
constexpr uint32_t kKind1Slots = 8192;              // directory ring of kind 1
constexpr uint32_t kKind2Slots = 3153600;           // directory ring of kind 2
constexpr uint32_t kMaxDirectoryEntries = 3153600;  // largest directory read (kinds 2, 3)
constexpr uint32_t kMaxSecondBytes = 15376384;      // one second of one stream
constexpr uint32_t kMaxStreams = 4;                 // readers per database (16 channels)
constexpr uint32_t kStreamRecordBytes = 76;
constexpr uint32_t kStreamTableHeaderBytes = 52;
constexpr uint32_t kRepairMarkerValue = 0x52455052;  // "REPR", written at bytes 112..115 by the repair

enum DiskKind { kNotRecorderDisk = 0, kDiskKind1 = 1, kDiskKind2 = 2, kDiskKind3 = 3 };

// Kind from sector 0: "Dax Morvel" at 2..11, "Torvanix00" at 2..11, "TorvanixFS" at 0..9.
int DiskKindFromSector(const uint8_t sector[kSectorBytes]);

struct DiskHeader12 {
  uint32_t directorySector = 0;
  uint32_t indexSector = 0;
  uint32_t reserved[4] = {};
  uint32_t count = 0;  // entries in use
  uint32_t first = 0;  // oldest entry, from 1
};
DiskHeader12 ParseDiskHeader12(int kind, const uint8_t sector[kSectorBytes]);
// Stores first and count in the kind's width (kind 1: 16-bit at 38 and 24; kind 2: 32-bit at 44 and 40).
void StoreFirstAndCount(int kind, uint8_t sector[kSectorBytes], uint32_t first, uint32_t count);

struct DiskHeader3 {
  uint64_t reservedSector[3] = {};
  uint64_t directorySector = 0;
  uint16_t streams = 0;
  uint16_t tableBytes = 0;
  uint16_t recordBytes = 0;
  uint32_t first = 0;
  uint32_t count = 0;
  uint32_t reserved32 = 0;
  uint8_t reserved8[8] = {};
};
DiskHeader3 ParseDiskHeader3(const uint8_t sector[kSectorBytes]);
// Kind-3 header values this system can read: 1 or more streams, a stream table
// of whole sectors holding every stream record, a per-second record of at
// least 8 bytes per stream that fits a sector.
bool IsUsableHeader3(const DiskHeader3& h);

// Decoded directory entry of kinds 1 and 2.
struct EventInfo {
  SystemTime start;           // milliseconds 0
  uint32_t startSeconds = 0;  // since 2000-01-01
  uint32_t length = 0;        // index seconds; 0 = never closed
  uint32_t firstIndex = 0;    // first element of the per-second index
  int width = 0, height = 0;
  bool hasAudio = false;
  float frameRate = 0;                // 30, 15, 25, 12.5 or 12
  int recordType = 0;                 // 0..3
  uint8_t video[kChannelCount] = {};  // channel 1 first
  uint8_t audio[kChannelCount] = {};
  uint32_t endSeconds = 0;  // 0 = none
  bool continues = false;   // the next entry continues this event
  uint32_t firstDataSector = 0;
  bool IsHalfRate() const { return width == 352 && height == 288 && frameRate == 12.5f; }
  // Wall-clock seconds of `indexSeconds`: a half-rate index second is two.
  uint64_t WallSeconds(uint32_t indexSeconds) const { return uint64_t(indexSeconds) * (IsHalfRate() ? 2 : 1); }
  // The end a repair of an unclosed event writes for `indexSeconds`, and the
  // end shown for it in the session that repairs it.
  uint32_t RepairedEndSeconds(uint32_t indexSeconds) const {
    return uint32_t(uint64_t(startSeconds) + WallSeconds(indexSeconds) * 1001 / 1000);
  }
};
void ParseEntry(const uint8_t entry[kEntryBytes], EventInfo& out);

// Decoded directory entry of kind 3.
struct EventInfoFs {
  uint32_t startSeconds = 0;
  uint32_t endSeconds = 0;
  uint32_t length = 0;
  uint64_t tableSector = 0;
  uint32_t reserved32 = 0;
  uint8_t slotFlags[8] = {};  // 1, 2, 3 or 4 each
  uint8_t mode = 0;           // 2 = half rate
  uint16_t reserved16 = 0;
  uint8_t continuation = 0;
  int RecordType() const { return slotFlags[0]; }
  bool continues() const { return (continuation & 1) != 0; }
};
void ParseEntryFs(const uint8_t entry[kEntryBytes], EventInfoFs& out);

struct StreamInfo {
  uint8_t presence = 0;  // bits 0..3 video on channels 0..3, bits 4..7 audio
  uint8_t resolution21 = 0, resolution22 = 0;
  int width = 352, height = 288;
};

struct StreamTable {
  bool valid = false;    // magic present and big enough for its streams
  uint32_t length = 0;   // index seconds
  uint8_t standard = 0;  // 0: 240 lines, 1: 288 lines, 2: 352x288 at half rate
  std::vector<StreamInfo> streams;
};
// Parses a table of `size` bytes holding `streamCount` stream records.
bool ParseStreamTable(const uint8_t* data, size_t size, uint32_t streamCount, StreamTable& out);

// Letter shown for a record type: kinds 1, 2: 1 "A", 2 "S", 3 "M"; kind 3:
// 1 "A", 2 "M", 3 "S"; anything else "B".
char RecordTypeLetter(int kind, int recordType);

// Picture format of a kinds-1/2 entry (byte 14 rate bits, byte 15 format bits).
void PictureFormat(uint8_t byte14, uint8_t byte15, int& width, int& height, float& rate);

// SegmentGapTable: [0] entries merged (1 for a single entry); [k], k = 1..900:
// gap in seconds before continuation k; [900 + k]: length in index seconds
// accumulated before continuation k.
constexpr int kMaxGapEntries = 900;
using SegmentGapTable = std::array<int32_t, 1 + 2 * kMaxGapEntries>;
void ResetSegmentGapTable(SegmentGapTable& table);
// Wall-clock offset in seconds of playback position s seconds from the event start.
int64_t WallClockOffset(const SegmentGapTable& table, int64_t s);

}  // namespace storage
