// The stabiliser's record writer: the bytes of one record and its index
// entry against the layout written out by hand, a file that already exists
// is replaced rather than appended to, the index stops at its capacity, and
// a target that fills up ends both files at the last complete record with
// the failure reported.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "base/testing/file_bytes.h"
#include "base/testing/scratch_dir.h"
#include "storage/dvr_file_io.h"
#include "storage/dvr_paths.h"
#include "storage/dvr_record_file.h"
#include "storage/testing/record_file_check.h"

namespace storage {
namespace {

using base::testing::ReadFileBytes;

// Exports records through CDvrRecordFile and checks the results either as raw little-endian bytes
// or by reading them back with ReadAllRecords. A Frame supplies each record's description and
// payload, and each test works in a scratch folder of its own. The order is OpenForExport, then
// WriteRecord per frame, then Close, and the files are inspected only after that. The full-disk
// test also swaps in FullAfterRoom, which shares the byte budget g_room with it.
uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

// info.data points into the frame's own payload, so the Frame must stay alive through WriteRecord,
// and a copy of it would still point at the original's buffer.
struct Frame {
  FrameInfo info;
  std::vector<uint8_t> payload;
  Frame(uint32_t sequence, bool key, size_t bytes, uint8_t fill) : payload(bytes, fill) {
    info.sequence = sequence;
    info.frameType = key ? kFrameTypeKeyVideo : kFrameTypeVideo;
    info.width = 704;
    info.height = 576;
    info.frameRate = 25;
    info.groupPosition = uint8_t(key ? 1 : 2);
    // Each sequence number adds 400,000 ticks; at 100 ns a tick that is 40 ms, one frame at 25 per
    // second.
    info.time = FileTime::FromTicks(0x01C99D0000000000ull + uint64_t(sequence) * 400000);
    info.codecTag = kCodecTagMpeg4;
    info.length = uint32_t(bytes);
    info.data = payload.data();
    info.capacity = uint32_t(bytes);
  }
};

// Deliberately not the codec tag that Frame sets, so reading kXvid back shows that the argument of
// WriteRecord decides the tag in the file.
const uint32_t kXvid = base::MakeFourCc('X', 'V', 'I', 'D');

TEST(DvrRecordExport, RecordAndIndexBytesFollowTheLayout) {
  const base::testing::ScratchDir scratch;
  const std::string path = scratch.Path("layout.dvr");
  CDvrRecordFile out(DvrFileLimits::Stabilizer());
  ASSERT_TRUE(out.OpenForExport(path)) << out.WriteError();
  Frame key(7, true, 10, 0xAB);
  ASSERT_TRUE(out.WriteRecord(&key.info, 0, kXvid));
  ASSERT_TRUE(out.Close(false));

  const std::vector<uint8_t> dvr = ReadFileBytes(path);
  // A record is a 140-byte header, the payload and a 4-byte trailer, here 154 bytes. The size
  // stands both at offset 4 and in the trailer, so a record can also be found from its end.
  ASSERT_EQ(dvr.size(), 140u + 10u + 4u);
  EXPECT_EQ(std::memcmp(dvr.data(), "QV60", 4), 0);
  EXPECT_EQ(Le32(dvr, 4), 154u);       // record size
  EXPECT_EQ(Le32(dvr, 8), kXvid);      // FourCC of the record
  EXPECT_EQ(Le32(dvr, 12), 0u);        // back link unknown
  EXPECT_EQ(Le32(dvr, 16), 0u);        // forward link unknown
  // The descriptor begins at offset 20 of the header, so the fields here are written as 20 plus
  // their offset inside it.
  EXPECT_EQ(Le32(dvr, 20 + 4), 7u);    // descriptor: sequence
  EXPECT_EQ(Le32(dvr, 20 + 8), 10u);   // descriptor: length
  EXPECT_EQ(Le32(dvr, 20 + 12), 16u);  // descriptor: key frame
  EXPECT_EQ(Le32(dvr, 136), 140u);     // header size
  EXPECT_EQ(dvr[140], 0xAB);           // payload
  EXPECT_EQ(Le32(dvr, 150), 154u);     // trailer

  const std::vector<uint8_t> idx = ReadFileBytes(MakeIndexPath(path));
  // One key record gives one 24-byte entry: magic, position, then the 64-bit time with its low
  // half first.
  ASSERT_EQ(idx.size(), 24u);
  EXPECT_EQ(std::memcmp(idx.data(), "QV60", 4), 0);
  EXPECT_EQ(Le32(idx, 4), 0u);  // position of the key record
  EXPECT_EQ(Le32(idx, 8), uint32_t(key.info.time.Ticks()));
  EXPECT_EQ(Le32(idx, 12), uint32_t(key.info.time.Ticks() >> 32));
}

TEST(DvrRecordExport, AnExistingFileIsReplacedAndReadsBack) {
  const base::testing::ScratchDir scratch;
  const std::string path = scratch.Path("replace.dvr");
  // Both rounds write identical records to the same path, so appending would show up as 48 records
  // instead of 24.
  for (int round = 0; round < 2; ++round) {
    CDvrRecordFile out(DvrFileLimits::Stabilizer());
    ASSERT_TRUE(out.OpenForExport(path));
    for (uint32_t i = 0; i < 24; ++i) {
      // Frames 0 and 12 are the key frames, which is why two index entries are expected below.
      // Length and fill byte change with i, so a swapped or shifted payload cannot compare equal.
      Frame f(i, i % 12 == 0, 100 + i, uint8_t(i));
      ASSERT_TRUE(out.WriteRecord(&f.info, 0, kXvid));
    }
    ASSERT_TRUE(out.Close(false));
  }
  const auto records = ReadAllRecords(path, DvrFileLimits::Stabilizer());
  ASSERT_EQ(records.size(), 24u);  // the second export did not append to the first
  for (uint32_t i = 0; i < 24; ++i) {
    EXPECT_EQ(records[i].info.sequence, i);
    EXPECT_EQ(records[i].info.codecTag, kXvid);
    EXPECT_EQ(records[i].payload, std::vector<uint8_t>(100 + i, uint8_t(i)));
  }
  EXPECT_EQ(ReadFileBytes(MakeIndexPath(path)).size(), 2u * 24u);
  CDvrRecordFile in(DvrFileLimits::Stabilizer());
  ASSERT_TRUE(in.Open(path));
  EXPECT_EQ(in.IndexCount(), 2u);
}

TEST(DvrRecordExport, TheIndexStopsAtItsCapacity) {
  const base::testing::ScratchDir scratch;
  const std::string path = scratch.Path("capacity.dvr");
  DvrFileLimits limits = DvrFileLimits::Stabilizer();
  // Three entries for five key frames: the limit must be hit while records are still being
  // written.
  limits.indexCapacity = 3;
  CDvrRecordFile out(limits);
  ASSERT_TRUE(out.OpenForExport(path));
  for (uint32_t i = 0; i < 5; ++i) {
    Frame f(i, true, 8, 1);
    ASSERT_TRUE(out.WriteRecord(&f.info, 0, kXvid));
  }
  ASSERT_TRUE(out.Close(false));
  // The capacity bounds the index alone. Records past it are still accepted and stored, so the
  // data file holds all five.
  EXPECT_EQ(ReadFileBytes(MakeIndexPath(path)).size(), 3u * 24u);
  EXPECT_EQ(ReadAllRecords(path, limits).size(), 5u);
}

// Bytes FullAfterRoom will still accept; it has to be set before the function is installed.
size_t g_room = 0;
// Acts as a disk that fills up: it writes what still fits and returns the short count, then 0 once
// the room is gone. With 500 bytes left, a 140-byte header leaves 360, so only 360 of 1000 payload
// bytes go out.
size_t FullAfterRoom(const void* buffer, size_t size, FILE* file) {
  const size_t n = size < g_room ? size : g_room;
  g_room -= n;
  return n == 0 ? 0 : std::fwrite(buffer, 1, n, file);
}

TEST(DvrRecordExport, AFullDiskIsReportedAndTheFileEndsAtAWholeRecord) {
  const base::testing::ScratchDir scratch;
  const std::string path = scratch.Path("full.dvr");
  CDvrRecordFile out(DvrFileLimits::Stabilizer());
  ASSERT_TRUE(out.OpenForExport(path));
  Frame first(0, true, 1000, 5);
  ASSERT_TRUE(out.WriteRecord(&first.info, 0, kXvid));
  g_room = 500;  // the next record's header goes out, its payload only in part
  SetDvrWriteFunction(&FullAfterRoom);
  Frame second(1, false, 1000, 6);
  const bool written = out.WriteRecord(&second.info, 0, kXvid);
  // The hook comes out before the third record is tried, so that refusal stems from the writer's
  // own state and not from g_room being 0.
  SetDvrWriteFunction(nullptr);
  EXPECT_FALSE(written);
  EXPECT_FALSE(out.WriteError().empty());
  Frame third(2, false, 10, 7);
  EXPECT_FALSE(out.WriteRecord(&third.info, 0, kXvid));  // the writer stays closed
  out.Close(false);
  const auto records = ReadAllRecords(path, DvrFileLimits::Stabilizer());
  ASSERT_EQ(records.size(), 1u);
  // 140 + 1000 + 4 bytes: the part of the second record that reached the file has been cut off
  // again.
  EXPECT_EQ(ReadFileBytes(path).size(), 1144u);
}

TEST(DvrRecordExport, NothingIsWrittenWithoutPayloadOrOpenFile) {
  CDvrRecordFile out(DvrFileLimits::Stabilizer());
  Frame f(0, true, 8, 1);
  // No file has been opened yet, so even a well-formed frame is refused.
  EXPECT_FALSE(out.WriteRecord(&f.info, 0, kXvid));
  const base::testing::ScratchDir scratch;
  const std::string path = scratch.Path("empty.dvr");
  ASSERT_TRUE(out.OpenForExport(path));
  Frame none(0, true, 0, 0);
  EXPECT_FALSE(out.WriteRecord(&none.info, 0, kXvid));
  EXPECT_FALSE(out.WriteRecord(nullptr, 0, kXvid));
  // Refusing an empty payload or a null frame is not a write failure: Close still succeeds and the
  // file stays at zero bytes.
  EXPECT_TRUE(out.Close(false));
  EXPECT_EQ(ReadFileBytes(path).size(), 0u);
}

}  // namespace
}  // namespace storage
