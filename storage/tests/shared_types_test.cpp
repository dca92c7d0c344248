// Byte layouts of the frame descriptor, the record header and the index
// entry, and the record-file path rules.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "base/endian.h"
#include "storage/dvr_paths.h"
#include "storage/dvr_record.h"
#include "storage/frame_info.h"

namespace storage {

using namespace base;

namespace {

// Nearly every field gets its own value, so a field written at a wrong offset shows up as a
// mismatch. The channel has bits above the low 16 so that CopyFrameInfo's narrowing can be seen.
// The data pointer is left for each test to set.
FrameInfo SampleFrame() {
  FrameInfo f;
  f.channel = 0x00020003;
  f.sequence = 77;
  f.length = 1000;
  f.frameType = kFrameTypeKeyVideo;
  f.width = 352;
  f.height = 288;
  f.frameRate = 25;
  f.groupPosition = 1;
  f.time = FileTime::FromTicks(0x01C99D1234567890ULL);
  f.codecTag = kCodecTagMpeg4;
  f.extra32 = 0xA1B2C3D4;
  f.extra16 = 0x1234;
  std::strcpy(f.text, "motion");
  f.capacity = 128000;
  return f;
}

}  // namespace

TEST(FrameInfoLayout, FieldsAtTheirOffsets) {
  uint8_t b[kFrameInfoSize];
  SerializeFrameInfo(SampleFrame(), b);
  EXPECT_EQ(LoadLe32(b + 0), 0x00020003u);
  EXPECT_EQ(LoadLe32(b + 4), 77u);
  EXPECT_EQ(LoadLe32(b + 8), 1000u);
  EXPECT_EQ(LoadLe32(b + 12), 16u);
  EXPECT_EQ(LoadLe16(b + 16), 352);
  EXPECT_EQ(LoadLe16(b + 18), 288);
  EXPECT_EQ(b[20], 25);
  EXPECT_EQ(b[21], 1);
  // Bytes 22 and 23 belong to no field and are written as zero; they bring the 64-bit time to
  // offset 24.
  EXPECT_EQ(LoadLe16(b + 22), 0);
  EXPECT_EQ(LoadLe64(b + 24), 0x01C99D1234567890ULL);
  EXPECT_EQ(std::memcmp(b + 32, "INT$", 4), 0);
  EXPECT_EQ(LoadLe32(b + 36), 0xA1B2C3D4u);
  EXPECT_EQ(LoadLe16(b + 40), 0x1234);
  EXPECT_STREQ(reinterpret_cast<const char*>(b + 42), "motion");
  // The text takes 64 bytes from offset 42 and so ends at 105; two bytes later the capacity starts
  // on a multiple of 4.
  EXPECT_EQ(LoadLe32(b + 108), 128000u);
  EXPECT_EQ(LoadLe32(b + 112), 0u);
}

TEST(FrameInfoLayout, ParseKeepsCallersBufferAndTerminatesText) {
  uint8_t b[kFrameInfoSize];
  SerializeFrameInfo(SampleFrame(), b);
  // Filling the whole field leaves no zero byte in it, so the parser has to end the string itself,
  // which leaves 63 characters.
  std::memset(b + 42, 'x', 64);  // unterminated text
  uint8_t buffer[16];
  FrameInfo out;
  out.capacity = sizeof buffer;
  out.data = buffer;
  ParseFrameInfo(b, out);
  // The record carries a capacity of 128000. Taking it over would make a 16-byte buffer pass for a
  // larger one, so capacity and data stay the caller's.
  EXPECT_EQ(out.capacity, sizeof buffer);
  EXPECT_EQ(out.data, buffer);
  EXPECT_EQ(out.sequence, 77u);
  EXPECT_EQ(out.time, SampleFrame().time);
  EXPECT_EQ(std::strlen(out.text), 63u);
}

TEST(CopyFrameInfo, RefusesPayloadLargerThanDestination) {
  // The frame length is 1000: small is one byte short and big fits exactly, which tests both sides
  // of the limit.
  std::vector<uint8_t> src(1000, 0xAB), small(999, 0), big(1000, 0);
  FrameInfo s = SampleFrame();
  s.data = src.data();
  FrameInfo d;
  d.data = small.data();
  d.capacity = uint32_t(small.size());
  EXPECT_FALSE(CopyFrameInfo(s, d, true));
  EXPECT_EQ(small[0], 0);
  EXPECT_EQ(d.capacity, small.size());
  d.data = big.data();
  d.capacity = uint32_t(big.size());
  EXPECT_TRUE(CopyFrameInfo(s, d, true));
  EXPECT_EQ(big, src);
  EXPECT_EQ(d.channel, 3u);  // low 16 bits only
  EXPECT_EQ(d.data, big.data());
}

TEST(DvrRecordLayout, HeaderRoundTripAndSizes) {
  // 1000 payload bytes plus 144 bytes of record overhead.
  EXPECT_EQ(DvrRecordSize(1000), 1144u);
  DvrRecordHeader h;
  h.recordSize = DvrRecordSize(1000);
  h.codecTag = kCodecTagMpeg4;
  h.backLink = 5000;
  h.forwardLink = 9000;
  h.frame = SampleFrame();
  uint8_t b[kDvrRecordHeaderSize];
  SerializeDvrRecordHeader(h, b);
  EXPECT_EQ(std::memcmp(b, "QV60", 4), 0);
  EXPECT_EQ(LoadLe32(b + 4), 1144u);
  EXPECT_EQ(LoadLe32(b + 12), 5000u);
  EXPECT_EQ(LoadLe32(b + 16), 9000u);
  // The frame descriptor is embedded at offset 20, so its sequence, at 4 within it, lands at 24.
  EXPECT_EQ(LoadLe32(b + 20 + 4), 77u);
  EXPECT_EQ(LoadLe32(b + 136), 140u);
  DvrRecordHeader back;
  ParseDvrRecordHeader(b, back);
  EXPECT_TRUE(back.HasMagic());
  EXPECT_EQ(back.recordSize, 1144u);
  EXPECT_EQ(back.frame.length, 1000u);
  EXPECT_EQ(back.forwardLink, 9000u);
}

TEST(DvrRecordLayout, IndexEntryRoundTrip) {
  DvrIndexEntry e;
  e.position = 0x12345678;
  e.time = FileTime::FromTicks(0x0102030405060708ULL);
  uint8_t b[kDvrIndexEntrySize];
  SerializeDvrIndexEntry(e, b);
  EXPECT_EQ(std::memcmp(b, "QV60", 4), 0);
  EXPECT_EQ(LoadLe32(b + 4), 0x12345678u);
  EXPECT_EQ(LoadLe64(b + 8), 0x0102030405060708ULL);
  // The array starts uninitialised, so these zeros must come from the serializer.
  for (int i = 16; i < 24; ++i) EXPECT_EQ(b[i], 0);
  DvrIndexEntry back;
  ParseDvrIndexEntry(b, back);
  EXPECT_TRUE(back.HasMagic());
  EXPECT_EQ(back.position, e.position);
  EXPECT_EQ(back.time, e.time);
}

TEST(DvrPaths, FollowTheFolderRules) {
  // Channels count from 0 in the call and from 1 in the folder name.
  EXPECT_EQ(BuildDvrFilePath("D:\\Backup", 0, 2009, 3, 5, 7, '\\'),
            "D:\\Backup\\2009_03_05\\Channel01\\20090305-07.dvr");
  EXPECT_EQ(BuildDvrFilePath("/b", 15, 2010, 12, 31, 23, '/'), "/b/2010_12_31/Channel16/20101231-23.dvr");
  EXPECT_EQ(MakeIndexPath("D:\\Backup\\2009_03_05\\Channel01\\20090305-07.dvr"),
            "D:\\Backup\\2009_03_05\\Channel01\\20090305-07.idx");
  // The dot belongs to a folder, not to an extension, so .idx is appended and nothing is replaced.
  EXPECT_EQ(MakeIndexPath("/a.b/file"), "/a.b/file.idx");
  EXPECT_EQ(FolderOfPath("D:\\Backup\\x.dvr"), "D:\\Backup");
}

}  // namespace storage
