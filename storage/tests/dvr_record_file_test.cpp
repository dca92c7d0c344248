// Record files: reading generated hourly files record by record, by key
// frames through links and through the index, by time, and opening damaged
// or unusual files.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "fixtures/dvr_folder_builder.h"
#include "base/endian.h"
#include "base/testing/scratch_dir.h"
#include "storage/dvr_file_io.h"
#include "storage/dvr_record_file.h"
#ifdef _WIN32
#include "storage/dvr_channel.h"
#endif

namespace storage {

using namespace fixtures;

namespace {

using base::testing::ScratchDir;

// One hourly file of channel 2 in a backup folder `name` of the scratch folder.
BuiltDvrFile OneFile(const ScratchDir& scratch, const std::string& name, bool links = true, int seconds = 4) {
  DvrFolderLayout layout;
  layout.channels = {2};
  layout.secondsPerFile = seconds;
  // With links off, steps between key frames have to go through the index; one test below compares
  // the two ways.
  layout.links = links;
  return BuildDvrFolder(layout, scratch.Path(name)).files[0];
}

// info.data points into buffer, so a Reader must not be copied or moved while in use. The buffer's
// 128,000 bytes are also a limit that matters: a record with a larger payload is refused.
struct Reader {
  explicit Reader(const DvrFileLimits& limits = DvrFileLimits::Player()) : file(limits), buffer(128000) {
    info.data = buffer.data();
    info.capacity = uint32_t(buffer.size());
  }
  CDvrRecordFile file;
  std::vector<uint8_t> buffer;
  FrameInfo info;
  // Meaningful only after a successful read, since it trusts info.length to describe what is in
  // buffer.
  std::vector<uint8_t> Payload() const { return {buffer.begin(), buffer.begin() + info.length}; }
};

void ExpectRecord(const Reader& r, const ExpectedRecord& want) {
  EXPECT_EQ(r.info.sequence, want.info.sequence);
  EXPECT_EQ(r.info.frameType, want.info.frameType);
  EXPECT_EQ(r.info.time, want.info.time);
  EXPECT_EQ(r.info.codecTag, want.info.codecTag);
  EXPECT_EQ(r.Payload(), want.payload);
}

// Returns indexes into f.records in file order, not byte positions. So keys[k] is the record that
// starts group k, and the size is the number of index entries expected.
std::vector<size_t> KeyRecords(const BuiltDvrFile& f) {
  std::vector<size_t> keys;
  for (size_t i = 0; i < f.records.size(); ++i)
    if (f.records[i].info.frameType == kFrameTypeKeyVideo) keys.push_back(i);
  return keys;
}

TEST(DvrRecordFile, ReadsEveryRecordInOrder) {
  const ScratchDir scratch;
  const BuiltDvrFile f = OneFile(scratch, "order");
  Reader r;
  ASSERT_TRUE(r.file.Open(f.dvrPath));
  EXPECT_EQ(r.file.FirstTime(), f.records.front().info.time);
  EXPECT_EQ(r.file.IndexCount(), KeyRecords(f).size());
  for (const ExpectedRecord& want : f.records) {
    ASSERT_TRUE(r.file.ReadNextRecord(&r.info, true));
    ExpectRecord(r, want);
    EXPECT_EQ(r.info.channel, 2u);
    // The payload is copied into the caller's buffer; the reader does not replace the pointer with
    // one of its own.
    EXPECT_EQ(r.info.data, r.buffer.data());
  }
  // The read after the last record fails and sets the end-of-file state, which tells a normal end
  // from a refused record.
  EXPECT_FALSE(r.file.ReadNextRecord(&r.info, true));
  EXPECT_TRUE(r.file.IsEndOfFile());
}

TEST(DvrRecordFile, KeyFramesByLinksAndByIndexAgree) {
  const ScratchDir scratch;
  const BuiltDvrFile linked = OneFile(scratch, "links", true);
  const BuiltDvrFile plain = OneFile(scratch, "nolinks", false);
  ASSERT_EQ(linked.records.size(), plain.records.size());
  const auto keys = KeyRecords(linked);
  ASSERT_GE(keys.size(), 4u);
  for (const BuiltDvrFile* f : {&linked, &plain}) {
    Reader r;
    ASSERT_TRUE(r.file.Open(f->dvrPath));
    // From the first record (the first group's key record) the next key
    // frame is that of the second group.
    ASSERT_TRUE(r.file.ReadFirstRecord(&r.info));
    // The guard of 1000 turns a key-frame walk that never ends into a failed comparison instead of
    // a hanging test.
    std::vector<uint32_t> sequences;
    for (int guard = 0; guard < 1000 && r.file.ReadNextKeyFrame(&r.info, true); ++guard)
      sequences.push_back(r.info.sequence);
    std::vector<uint32_t> want;
    // Starts at 1 because ReadFirstRecord has already consumed the first key record.
    for (size_t k = 1; k < keys.size(); ++k) want.push_back(f->records[keys[k]].info.sequence);
    EXPECT_EQ(sequences, want) << (f == &linked ? "links" : "index");
    EXPECT_TRUE(r.file.IsEndOfFile());
    // And back again: the end left the last key record read; each step goes
    // to the key record of the group before, down to the first.
    EXPECT_EQ(r.info.sequence, f->records[keys.back()].info.sequence);
    std::vector<uint32_t> back;
    while (r.file.ReadPrevKeyFrame(&r.info, true) && back.size() < 1000) back.push_back(r.info.sequence);
    std::vector<uint32_t> wantBack;
    // The decrement happens in the condition, so with five keys the body sees 3, 2, 1, 0. The last
    // key is left out because the reader already stands on it.
    for (size_t k = keys.size() - 1; k-- > 0;) wantBack.push_back(f->records[keys[k]].info.sequence);
    EXPECT_EQ(back, wantBack) << (f == &linked ? "links" : "index");
  }
}

TEST(DvrRecordFile, SeekToTimeLandsOnKeyRecords) {
  const ScratchDir scratch;
  const BuiltDvrFile f = OneFile(scratch, "seek");
  const auto keys = KeyRecords(f);
  Reader r;
  ASSERT_TRUE(r.file.Open(f.dvrPath));
  // Five seconds before the first record: a target outside the file is clamped to the nearest end,
  // here the first key record and below the last one.
  const FileTime early = AddMs(f.records.front().info.time, -5000);
  ASSERT_TRUE(r.file.SeekToTime(early, &r.info));
  ExpectRecord(r, f.records[keys.front()]);
  const FileTime late = AddMs(f.records.back().info.time, 60000);
  ASSERT_TRUE(r.file.SeekToTime(late, &r.info));
  ExpectRecord(r, f.records[keys.back()]);
  // A target that equals a key record's time lands on that record itself, not on a neighbour.
  ASSERT_TRUE(r.file.SeekToTime(f.records[keys[2]].info.time, &r.info));
  ExpectRecord(r, f.records[keys[2]]);
}

TEST(DvrRecordFile, LastRecordFoundByTailAndThroughTheIndexWhenDamaged) {
  const ScratchDir scratch;
  const BuiltDvrFile f = OneFile(scratch, "tail");
  const auto keys = KeyRecords(f);
  {
    Reader r;
    ASSERT_TRUE(r.file.Open(f.dvrPath));
    EXPECT_EQ(r.file.LastTime(), f.records.back().info.time);
  }
  // Cut the file inside its last record: it opens at the last key record that validates.
  const uint64_t cut = f.records.back().position + 100;
  // 100 bytes into the record is still inside its 140-byte header, so the file's last four bytes
  // are no longer a trailer and the tail cannot lead to a whole record.
  std::filesystem::resize_file(f.dvrPath, cut);
  Reader r;
  ASSERT_TRUE(r.file.Open(f.dvrPath));
  ASSERT_TRUE(r.file.ReadLastRecord(&r.info));
  ExpectRecord(r, f.records[keys.back()]);
  // The index is a separate file, so cutting the data file leaves its entry count unchanged.
  EXPECT_EQ(r.file.IndexCount(), keys.size());
  // Zeroed last 4 bytes: through the index too.
  std::filesystem::resize_file(f.dvrPath, f.records.back().position);
  {
    std::fstream io(f.dvrPath, std::ios::in | std::ios::out | std::ios::binary);
    // The file now ends exactly where the last record began, so these four bytes are the trailer
    // of the record before it. Zeroing them leaves a record size of 0 at the tail.
    io.seekp(-4, std::ios::end);
    io.write("\0\0\0\0", 4);
  }
  Reader z;
  ASSERT_TRUE(z.file.Open(f.dvrPath));
}

TEST(DvrRecordFile, TailBoundDiffersByProgram) {
  const ScratchDir scratch;
  // A last record of 300,000 bytes: above the player's bound of 256,000, below 1,024,000.
  BuiltDvrFile f = OneFile(scratch, "big");
  ExpectedRecord big = f.records.back();
  // Must not be a key frame: it then gets no place in keys, and a reader that falls back to the
  // index ends at an earlier record than one that accepts the tail.
  big.info.frameType = kFrameTypeVideo;
  // 144 is the 140-byte header plus the 4-byte trailer, so the payload is 299,856 bytes and the
  // record size comes to exactly 300,000.
  big.payload.assign(300000 - 144, 0x5A);
  big.info.length = uint32_t(big.payload.size());
  f.records.push_back(big);
  WriteDvrFile(f, true);
  const auto keys = KeyRecords(f);
  Reader player(DvrFileLimits::Player());
  ASSERT_TRUE(player.file.Open(f.dvrPath));
  EXPECT_EQ(player.file.LastTime(), f.records[keys.back()].info.time);  // found through the index
  Reader enhancer(DvrFileLimits::Enhancer());
  ASSERT_TRUE(enhancer.file.Open(f.dvrPath));
  EXPECT_EQ(enhancer.file.LastTime(), big.info.time);
  // The 128,000-byte buffer refuses the big payload.
  ASSERT_TRUE(enhancer.file.SeekToTime(f.records[keys.back()].info.time, &enhancer.info));
  bool refused = false;
  // Reads on from the last key record until the big one is reached; the bound ends the loop if no
  // read is ever refused.
  for (int i = 0; i < 1000 && !refused; ++i) refused = !enhancer.file.ReadNextRecord(&enhancer.info, true);
  EXPECT_TRUE(refused);
  // A payload that does not fit makes the read fail without the end-of-file state, so callers can
  // tell a buffer that is too small from a finished file.
  EXPECT_FALSE(enhancer.file.IsEndOfFile());
}

TEST(DvrRecordFile, IndexCapacityDiffersByProgram) {
  const ScratchDir scratch;
  const BuiltDvrFile f = OneFile(scratch, "capacity", true, 1);
  {
    std::ofstream idx(f.idxPath, std::ios::binary | std::ios::trunc);
    // Every entry points at the same real record and only the times rise, one tick each, so the
    // entries are in order and refer to valid data. 11,500 exceeds the player's 11,000 but not the
    // backup's capacity.
    for (uint32_t i = 0; i < 11500; ++i) {
      DvrIndexEntry e;
      e.position = f.index[0].position;
      e.time = FileTime::FromTicks(f.index[0].time.Ticks() + i);
      uint8_t b[kDvrIndexEntrySize];
      SerializeDvrIndexEntry(e, b);
      idx.write(reinterpret_cast<const char*>(b), sizeof b);
    }
  }
  Reader player(DvrFileLimits::Player()), backup(DvrFileLimits::Backup());
  ASSERT_TRUE(player.file.Open(f.dvrPath));
  ASSERT_TRUE(backup.file.Open(f.dvrPath));
  EXPECT_EQ(player.file.IndexCount(), 11000u);
  EXPECT_EQ(backup.file.IndexCount(), 11500u);
}

TEST(DvrRecordFile, MissingIndexLeavesOneEntryAtTheStart) {
  const ScratchDir scratch;
  const BuiltDvrFile f = OneFile(scratch, "noidx");
  std::filesystem::remove(f.idxPath);
  Reader r;
  ASSERT_TRUE(r.file.Open(f.dvrPath));
  EXPECT_EQ(r.file.IndexCount(), 1u);
  // The single entry stands for the start of the file, so a seek to the sixth record can land
  // nowhere but on the first.
  ASSERT_TRUE(r.file.SeekToTime(f.records[5].info.time, &r.info));
  ExpectRecord(r, f.records[0]);
}

TEST(DvrRecordFile, LinksThatDoNotMoveForwardCannotLoop) {
  const ScratchDir scratch;
  BuiltDvrFile f = OneFile(scratch, "badlinks");
  const auto keys = KeyRecords(f);
  // After the first key record (which keeps its link to the next one):
  // forward links that point inside their own record, and links that lead
  // back to the first key record when taken as signed 32-bit numbers.
  {
    std::fstream io(f.dvrPath, std::ios::in | std::ios::out | std::ios::binary);
    for (size_t i = keys[0] + 1; i < f.records.size(); ++i) {
      const ExpectedRecord& rec = f.records[i];
      const uint32_t size = DvrRecordSize(rec.info.length);
      // Odd records get 1, the others a negative distance that wraps when stored unsigned. With
      // the first key record at 0 and a 500-byte record at 5000, the sum is -4500, stored as
      // 4294962796.
      const uint32_t link = i % 2 ? 1u : uint32_t(int64_t(f.records[keys[0]].position) - int64_t(rec.position) + size);
      uint8_t b[4];
      base::StoreLe32(b, link);
      // The forward link is the 32-bit field at offset 16 of a record's header, right after the
      // back link at 12.
      io.seekp(long(rec.position + 16));
      io.write(reinterpret_cast<const char*>(b), 4);
    }
  }
  Reader r;
  ASSERT_TRUE(r.file.Open(f.dvrPath));
  ASSERT_TRUE(r.file.ReadFirstRecord(&r.info));
  int reads = 0;
  while (r.file.ReadNextKeyFrame(&r.info, true)) ASSERT_LT(++reads, 1000);
  // Steps may be lost to bad links, but none may be repeated: more reads than key records would
  // mean that one was visited twice.
  EXPECT_LE(size_t(reads), keys.size());
  EXPECT_TRUE(r.file.IsEndOfFile());
}

TEST(DvrRecordFile, NotARecordFile) {
  const ScratchDir scratch;
  const std::string path = scratch.Path("junk.dvr");
  // The stream is a temporary, so it is flushed and closed at the end of this statement, before
  // Open looks at the file. The text is shorter than a single record header.
  std::ofstream(path) << "this is not a record file at all, not even close to one....";
  Reader r;
  EXPECT_FALSE(r.file.Open(path));
  EXPECT_FALSE(r.file.IsOpen());
  // After a failed open the reader holds no file, and reading from it must return false rather
  // than fail in some harder way.
  EXPECT_FALSE(r.file.ReadNextRecord(&r.info, true));
  EXPECT_FALSE(r.file.Open(scratch.Path("missing.dvr")));
}

TEST(DvrRecordFile, FileHelpersRefuseNullStreams) {
  const ScratchDir scratch;
  EXPECT_EQ(DvrFileSeek(nullptr, 0, 0), -1);
  EXPECT_EQ(DvrFileRead(nullptr, 0, nullptr), 0u);
  EXPECT_EQ(DvrFileGetPos(nullptr), -1);
  DvrFileClose(nullptr);
  const BuiltDvrFile f = OneFile(scratch, "exists");
  // Three calls strip the file name and two folder levels, which leads back to the backup folder.
  // The next line repeats the query for channel 3, which was never built, so only the channel can
  // cause the different answer.
  EXPECT_TRUE(CDvrRecordFile::FileExists(FolderOfPath(FolderOfPath(FolderOfPath(f.dvrPath))), 2, 2009, 3, 5, 7));
  EXPECT_FALSE(CDvrRecordFile::FileExists(FolderOfPath(FolderOfPath(FolderOfPath(f.dvrPath))), 3, 2009, 3, 5, 7));
  FILE* file = std::fopen(f.dvrPath.c_str(), "rb");
  // 7 is not a seek origin, and the next call would land before the start of the file; both are
  // refused with -1. Origin 2 counts from the end, so -4 is valid there.
  EXPECT_EQ(DvrFileSeek(file, 0, 7), -1);
  EXPECT_EQ(DvrFileSeek(file, -1, 0), -1);
  EXPECT_EQ(DvrFileSeek(file, -4, 2), 0);
  // The last record ends the file, so its position plus its size is the file length, and four less
  // is where its trailer starts.
  EXPECT_EQ(DvrFileGetPos(file), int64_t(f.records.back().position + DvrRecordSize(f.records.back().info.length) - 4));
  DvrFileClose(file);
}

#ifdef _WIN32
// Opening a channel and reading its records must not depend on the decoder, which this test never
// opens.
TEST(DvrChannel, ReadsRecordsWithItsDecoderClosed) {
  const ScratchDir scratch;
  const BuiltDvrFile f = OneFile(scratch, "channel");
  CDvrChannel channel;
  EXPECT_FALSE(channel.Decoder().IsOpen());
  ASSERT_TRUE(channel.Open(f.dvrPath));
  std::vector<uint8_t> buffer(128000);
  FrameInfo info;
  // As in Reader, the caller owns the buffer and has to set data and capacity before the first
  // read.
  info.data = buffer.data();
  info.capacity = uint32_t(buffer.size());
  ASSERT_TRUE(channel.ReadFirstRecord(&info));
  EXPECT_EQ(info.sequence, f.records[0].info.sequence);
}
#endif

}  // namespace

}  // namespace storage
