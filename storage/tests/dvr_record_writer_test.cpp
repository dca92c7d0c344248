// The record writer: the bytes of a record and an index entry against the
// layout written out by hand, groups written and read back through the
// reader with their links and index, the roll to the next hour, appending to
// files whose tail was cut or overwritten with garbage, and a target that
// fills up in the middle of a record.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "base/testing/file_bytes.h"
#include "base/testing/scratch_dir.h"
#include "fixtures/dvr_folder_builder.h"
#include "storage/dvr_file_io.h"
#include "storage/dvr_paths.h"
#include "storage/dvr_record_file.h"
#include "storage/testing/record_file_check.h"

namespace storage {

namespace {

using base::testing::ScratchDir;

// The date is fixed at 2009-03-05, so the hour passed here decides which file a record belongs to.
// At(7, ...) ends up in 20090305-07.dvr.
FileTime At(int hour, int minute, int second, int ms) {
  FileTime t;
  SystemTimeToFileTime(MakeSystemTime(2009, 3, 5, hour, minute, second, ms), t);
  return t;
}

// A frame over its own payload copy.
struct Frame {
  FrameInfo info;
  std::vector<uint8_t> payload;
  // Whatever data pointer came in with the info is replaced by one into this frame's own vector.
  // Moving a Frame keeps it valid, because the vector's buffer moves along. A copied Frame still
  // points into the source's payload, so the source must outlive the copy.
  Frame(const FrameInfo& i, std::vector<uint8_t> p) : info(i), payload(std::move(p)) {
    info.data = payload.data();
    info.length = uint32_t(payload.size());
    info.capacity = info.length;
  }
};

// Records of channel 2 for `seconds` seconds from `start`, cut into
// key-frame groups (audio kept with the group it follows).
std::vector<std::vector<Frame>> Groups(const FileTime& start, int seconds) {
  std::vector<std::vector<Frame>> groups;
  for (const fixtures::ExpectedRecord& r : fixtures::MakeChannelRecords(2, start, seconds, 352, 288, true)) {
    if (r.info.frameType == kFrameTypeKeyVideo) groups.emplace_back();
    if (groups.empty()) continue;  // audio before the first key frame is never written
    groups.back().emplace_back(r.info, r.payload);
  }
  return groups;
}

// Size of the group on disk, not of its payloads: each record adds 144 bytes of header and
// trailer. Payloads of 5 and 3 bytes give 149 + 147 = 296.
uint32_t GroupSize(const std::vector<Frame>& g) {
  uint32_t sum = 0;
  for (const Frame& f : g) sum += DvrRecordSize(f.info.length);
  return sum;
}

// Writes the groups as the backup's rings hand them over; the results of
// every call.
std::vector<int> WriteGroups(CDvrRecordFile& w, const std::string& root,
                             const std::vector<std::vector<Frame>>& groups) {
  std::vector<int> results;
  for (const auto& g : groups) {
    // The size of the whole group goes with every record of it, because the writer derives each
    // forward link from it before the later records exist.
    const uint32_t size = GroupSize(g);
    for (const Frame& f : g) results.push_back(w.WriteRecord(root, &f.info, size));
  }
  return results;
}

// The result points into the caller's groups and owns nothing. With a temporary argument the
// pointers last only to the end of the full expression, which is enough when the result is passed
// straight to ExpectSameRecords.
std::vector<const Frame*> Flatten(const std::vector<std::vector<Frame>>& groups) {
  std::vector<const Frame*> all;
  for (const auto& g : groups)
    for (const Frame& f : g) all.push_back(&f);
  return all;
}

void ExpectSameRecords(const std::vector<ReadBackRecord>& got, const std::vector<const Frame*>& want) {
  // Keeps the loop from indexing past the shorter list. A failed ASSERT leaves only this helper;
  // the calling test goes on.
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); ++i) {
    SCOPED_TRACE("record " + std::to_string(i));
    EXPECT_EQ(got[i].info.frameType, want[i]->info.frameType);
    EXPECT_EQ(got[i].info.sequence, want[i]->info.sequence);
    EXPECT_EQ(got[i].info.time, want[i]->info.time);
    EXPECT_EQ(got[i].info.codecTag, want[i]->info.codecTag);
    EXPECT_EQ(got[i].info.channel, want[i]->info.channel);
    EXPECT_EQ(got[i].payload, want[i]->payload);
  }
}

// Two records with payloads of 5 and 3 bytes form one group, small enough to check every offset by
// hand: the key record takes bytes 0 to 148, the second one bytes 149 to 295.
TEST(DvrRecordWriter, BytesOfARecordAndAnIndexEntryFollowTheLayout) {
  const ScratchDir scratch;
  const std::string root = scratch.Path("bytes");
  FrameInfo a;
  a.channel = 3;
  a.sequence = 7;
  a.frameType = kFrameTypeKeyVideo;
  a.width = 352;
  a.height = 288;
  a.frameRate = 25;
  a.groupPosition = 1;
  a.time = At(7, 0, 0, 0);
  a.codecTag = kCodecTagMpeg4;
  FrameInfo b = a;
  b.sequence = 8;
  b.frameType = kFrameTypeVideo;
  b.groupPosition = 2;
  b.time = At(7, 0, 0, 40);
  const Frame key(a, {'A', 'B', 'C', 'D', 'E'}), next(b, {'x', 'y', 'z'});
  CDvrRecordFile w(DvrFileLimits::Backup());
  // A record is a 140-byte header, the payload and a 4-byte trailer: 140 + 5 + 4 = 149 and 140 + 3
  // + 4 = 147. Both calls get the sum, 296.
  ASSERT_EQ(w.WriteRecord(root, &key.info, 149 + 147), 1);
  ASSERT_EQ(w.WriteRecord(root, &next.info, 149 + 147), 1);
  ASSERT_TRUE(w.Close(false));

  const std::string dvr = BuildDvrFilePath(root, 3, 2009, 3, 5, 7);
  EXPECT_NE(dvr.find("2009_03_05"), std::string::npos);
  // Folder numbers start at 1, so channel 3 is stored under Channel04.
  EXPECT_NE(dvr.find("Channel04"), std::string::npos);
  EXPECT_NE(dvr.find("20090305-07.dvr"), std::string::npos);
  const std::vector<uint8_t> bytes = base::testing::ReadFileBytes(dvr);
  // Has to be an ASSERT: the comparisons below read at fixed offsets and would run past a shorter
  // file.
  ASSERT_EQ(bytes.size(), 149u + 147u);

  // The second record: header, payload, trailer.
  const std::vector<uint8_t> second = {
      'Q',  'V',  '6',  '0',                           // magic
      0x93, 0x00, 0x00, 0x00,                          // record size 147 = 140 + 3 + 4
      'I',  'N',  'T',  '$',                           // codec tag
      0x95, 0x00, 0x00, 0x00,                          // back link 149: the key record's start
      0x93, 0x00, 0x00, 0x00,                          // forward link 296 - 149 = 147
      0x03, 0x00, 0x00, 0x00,                          // channel
      0x08, 0x00, 0x00, 0x00,                          // sequence
      0x03, 0x00, 0x00, 0x00,                          // payload length
      0x20, 0x00, 0x00, 0x00,                          // type 32
      0x60, 0x01, 0x20, 0x01,                          // 352 x 288
      0x19, 0x02, 0x00, 0x00,                          // 25 fps, position 2 in the group, reserved
      0x80, 0x72, 0x12, 0x00, 0x60, 0x9D, 0xC9, 0x01,  // 2009-03-05 07:00:00.040
      'I',  'N',  'T',  '$',                           // codec tag
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00,              // extra values
  };
  ASSERT_TRUE(std::equal(second.begin(), second.end(), bytes.begin() + 149));
  // The bytes above cover the first 62 of the header. The 74 zero bytes checked next reach offset
  // 136, where the last header field begins.
  const size_t textAt = 149 + second.size();
  for (size_t i = 0; i < 64 + 2 + 4 + 4; ++i) EXPECT_EQ(bytes[textAt + i], 0) << "text, reserved, capacity, pointer";
  // Header offset 136 holds 0x8C = 140, the distance from the record's start to its payload. The
  // trailer repeats the record size, 0x93 = 147, so the start of a record can be found from its
  // end.
  const std::vector<uint8_t> tail = {0x8C, 0x00, 0x00, 0x00, 'x', 'y', 'z', 0x93, 0x00, 0x00, 0x00};
  EXPECT_TRUE(std::equal(tail.begin(), tail.end(), bytes.begin() + 149 + 136));
  // The key record's links: no previous group, the next group right behind this one.
  const std::vector<uint8_t> keyLinks = {0x00, 0x00, 0x00, 0x00, 0x28, 0x01, 0x00, 0x00};
  // Offset 12 lies behind magic, record size and codec tag. The forward link is 0x128 = 296, the
  // full group size, since the key record stands at the start of its group.
  EXPECT_TRUE(std::equal(keyLinks.begin(), keyLinks.end(), bytes.begin() + 12));
  const std::vector<uint8_t> keyTrailer = {'A', 'B', 'C', 'D', 'E', 0x95, 0x00, 0x00, 0x00};
  EXPECT_TRUE(std::equal(keyTrailer.begin(), keyTrailer.end(), bytes.begin() + 140));

  // One 24-byte entry for two records, because only key records are indexed: magic, file position
  // 0, the key record's time 07:00:00.000, and eight zero bytes.
  const std::vector<uint8_t> index = {
      'Q',  'V',  '6',  '0',  0x00, 0x00, 0x00, 0x00, 0x00, 0x58, 0x0C, 0x00,
      0x60, 0x9D, 0xC9, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
  };
  EXPECT_EQ(base::testing::ReadFileBytes(MakeIndexPath(dvr)), index);
}

TEST(DvrRecordWriter, GroupsReadBackWithLinksAndIndex) {
  const ScratchDir scratch;
  const std::string root = scratch.Path("groups");
  const auto groups = Groups(At(7, 10, 0, 0), 5);
  CDvrRecordFile w(DvrFileLimits::Backup());
  for (int r : WriteGroups(w, root, groups)) EXPECT_EQ(r, 1);
  ASSERT_TRUE(w.Close(false));
  const std::string dvr = BuildDvrFilePath(root, 2, 2009, 3, 5, 7);
  const auto got = ReadAllRecords(dvr);
  ExpectSameRecords(got, Flatten(groups));
  // CheckLinksAndIndex returns a description of what is wrong, so the empty string is the passing
  // result.
  EXPECT_EQ(CheckLinksAndIndex(dvr, got), "");
  // The player's reader walks the key frames through the links.
  CDvrRecordFile player(DvrFileLimits::Player());
  ASSERT_TRUE(player.Open(dvr));
  std::vector<uint8_t> buffer(128000);
  FrameInfo info;
  // The same info and buffer serve every read below, so each key frame overwrites the one before;
  // only the count matters here.
  info.data = buffer.data();
  info.capacity = uint32_t(buffer.size());
  ASSERT_TRUE(player.ReadFirstRecord(&info));
  // Starts at 1 because the first record read is already a key frame: Groups drops everything
  // ahead of the first one. As each group holds exactly one key frame, the walk has to end at
  // groups.size().
  size_t keys = 1;
  while (player.ReadNextKeyFrame(&info, true)) ++keys;
  EXPECT_EQ(keys, groups.size());
}

TEST(DvrRecordWriter, NonKeyRecordsNeedAnOpenFileAndZeroGroupSizeWritesNoLinks) {
  const ScratchDir scratch;
  const std::string root = scratch.Path("nonkey");
  const auto groups = Groups(At(7, 0, 0, 0), 1);
  CDvrRecordFile w(DvrFileLimits::Backup());
  // A null record and a non-key record without an open file are both turned down as kNotWritten, a
  // result distinct from kWriteFailed. The check on root shows that not even a folder was made for
  // them.
  EXPECT_EQ(w.WriteRecord(root, nullptr, 0), CDvrRecordFile::kNotWritten);
  EXPECT_EQ(w.WriteRecord(root, &groups[0][1].info, 0), CDvrRecordFile::kNotWritten);
  EXPECT_FALSE(std::filesystem::exists(root));
  EXPECT_EQ(w.WriteRecord(root, &groups[0][0].info, 0), 1);
  // The same record that was refused above is accepted now, since the key record before it opened
  // the file.
  EXPECT_EQ(w.WriteRecord(root, &groups[0][1].info, 0), 1);
  ASSERT_TRUE(w.Close(false));
  for (const auto& r : ReadAllRecords(BuildDvrFilePath(root, 2, 2009, 3, 5, 7))) {
    EXPECT_EQ(r.backLink, 0u);
    EXPECT_EQ(r.forwardLink, 0u);
  }
}

TEST(DvrRecordWriter, AKeyFrameOfTheNextHourStartsTheNextFile) {
  const ScratchDir scratch;
  const std::string root = scratch.Path("hour");
  auto before = Groups(At(10, 59, 58, 0), 1);
  auto after = Groups(At(11, 0, 0, 100), 1);
  // Puts the key frame 100 ms before the hour. This is done before Flatten is called, so the
  // expected list carries the changed time too.
  before[0][0].info.time = At(10, 59, 59, 900);
  CDvrRecordFile w(DvrFileLimits::Backup());
  // The same writer gets both hours without a Close in between, so it has to switch files by
  // itself when the 11 o'clock key frame arrives.
  WriteGroups(w, root, before);
  WriteGroups(w, root, after);
  ASSERT_TRUE(w.Close(false));
  const std::string ten = BuildDvrFilePath(root, 2, 2009, 3, 5, 10);
  const std::string eleven = BuildDvrFilePath(root, 2, 2009, 3, 5, 11);
  const auto a = ReadAllRecords(ten), b = ReadAllRecords(eleven);
  ExpectSameRecords(a, Flatten(before));
  ExpectSameRecords(b, Flatten(after));
  EXPECT_EQ(CheckLinksAndIndex(eleven, b), "");
  EXPECT_EQ(b[0].backLink, 0u) << "the first group of a file has no previous group";
}

// The cuts damage the last record itself, the garbage leaves all records whole. Removing the index
// as well forces the writer to list the first writer's key records again from the .dvr file.
enum class Damage { CutInsideARecord, GarbageAppended, GarbageAndNoIndex, CutInsideAHeader };

struct DamageCase {
  const char* name;
  Damage damage;
};

class AppendAfterDamage : public ::testing::TestWithParam<DamageCase> {};

// One writer fills a file, the tail is damaged, and a second writer appends to it. The file must
// then hold the undamaged records of the first writer followed by all records of the second, with
// nothing in between.
TEST_P(AppendAfterDamage, TheReaderSeesEveryCompleteRecordOnce) {
  const ScratchDir scratch;
  const std::string root = scratch.Path(GetParam().name);
  const auto first = Groups(At(7, 0, 0, 0), 3);
  // Begins where the first three seconds end and stays within the same hour, so the second writer
  // has to append instead of starting a new file.
  const auto second = Groups(At(7, 0, 3, 0), 3);
  {
    CDvrRecordFile w(DvrFileLimits::Backup());
    WriteGroups(w, root, first);
    ASSERT_TRUE(w.Close(false));
  }
  const std::string dvr = BuildDvrFilePath(root, 2, 2009, 3, 5, 7);
  std::vector<const Frame*> kept = Flatten(first);
  const uint64_t size = base::testing::ReadFileBytes(dvr).size();
  switch (GetParam().damage) {
    case Damage::CutInsideARecord:
      // Takes the 4-byte trailer and 6 more bytes. A record is at least 144 bytes long, so only
      // the last one is hit.
      ASSERT_TRUE(TruncateFileAt(dvr.c_str(), int64_t(size) - 10));
      kept.pop_back();
      break;
    case Damage::CutInsideAHeader:
      // Steps back to the start of the last record and leaves 60 bytes of its 140-byte header, so
      // even its fixed fields are incomplete.
      ASSERT_TRUE(TruncateFileAt(dvr.c_str(), int64_t(size - DvrRecordSize(kept.back()->info.length) + 60)));
      kept.pop_back();
      break;
    case Damage::GarbageAppended:
    case Damage::GarbageAndNoIndex: {
      // The stream lives in this case's own block, so the garbage is flushed and the file closed
      // before the second writer opens it.
      std::ofstream out(dvr, std::ios::binary | std::ios::app);
      for (int i = 0; i < 5000; ++i) out.put(char(i * 7 + 1));
      if (GetParam().damage == Damage::GarbageAndNoIndex) std::filesystem::remove(MakeIndexPath(dvr));
      break;
    }
  }
  // A last group that lost its key record's followers still starts with its key record.
  CDvrRecordFile w(DvrFileLimits::Backup());
  for (int r : WriteGroups(w, root, second)) EXPECT_EQ(r, 1);
  ASSERT_TRUE(w.Close(false));
  for (const Frame* f : Flatten(second)) kept.push_back(f);
  const auto got = ReadAllRecords(dvr);
  ExpectSameRecords(got, kept);
  // The file must end right behind its last record; a longer file would mean that leftovers of the
  // damaged tail remain.
  EXPECT_EQ(base::testing::ReadFileBytes(dvr).size(), got.back().position + DvrRecordSize(got.back().info.length));
  // The index lists every key record once, at its true position.
  const std::vector<uint8_t> idx = base::testing::ReadFileBytes(MakeIndexPath(dvr));
  size_t keys = 0;
  for (const auto& r : got) keys += r.info.frameType == kFrameTypeKeyVideo;
  // Must hold before the loop below, which steps through idx one entry per key record without
  // checking its length.
  ASSERT_EQ(idx.size(), keys * kDvrIndexEntrySize);
  size_t k = 0;
  for (const auto& r : got) {
    if (r.info.frameType != kFrameTypeKeyVideo) continue;
    DvrIndexEntry e;
    ParseDvrIndexEntry(idx.data() + k++ * kDvrIndexEntrySize, e);
    EXPECT_EQ(e.position, r.position);
    EXPECT_EQ(e.time, r.info.time);
  }
}

// The case name becomes both the test's suffix and its scratch folder, so it must be unique and
// consist of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Tails, AppendAfterDamage,
                         ::testing::Values(DamageCase{"Cut", Damage::CutInsideARecord},
                                           DamageCase{"CutHeader", Damage::CutInsideAHeader},
                                           DamageCase{"Garbage", Damage::GarbageAppended},
                                           DamageCase{"GarbageNoIndex", Damage::GarbageAndNoIndex}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DvrRecordWriter, AppendingContinuesTheLastGroupOfTheFile) {
  const ScratchDir scratch;
  const std::string root = scratch.Path("continue");
  const auto groups = Groups(At(7, 0, 0, 0), 2);
  {
    CDvrRecordFile w(DvrFileLimits::Backup());
    WriteGroups(w, root, {groups[0]});
    ASSERT_TRUE(w.Close(false));
  }
  CDvrRecordFile w(DvrFileLimits::Backup());
  // A fresh writer knows nothing of the first group except what it finds in the file, so a correct
  // back link proves that it looked up the last key record there.
  WriteGroups(w, root, {groups[1]});
  ASSERT_TRUE(w.Close(false));
  const std::string dvr = BuildDvrFilePath(root, 2, 2009, 3, 5, 7);
  const auto got = ReadAllRecords(dvr);
  ExpectSameRecords(got, Flatten({groups[0], groups[1]}));
  // Index of the second group's key record in the read-back list: it follows all records of the
  // first group.
  const size_t second = groups[0].size();
  EXPECT_EQ(got[second].backLink, GroupSize(groups[0])) << "back to the key record written by the first writer";
}

// Unlike garbage behind good records, which is cut off, a file in which no record can be found is
// left as it is: the write fails, the error names the file, and its 1000 bytes stay unchanged.
TEST(DvrRecordWriter, ATailThatIsNotARecordIsNeverAppendedTo) {
  const ScratchDir scratch;
  const std::string root = scratch.Path("notrecords");
  const std::string dvr = BuildDvrFilePath(root, 2, 2009, 3, 5, 7);
  // An ofstream creates no folders, so the day and channel folders must exist before the file is
  // planted.
  ASSERT_TRUE(MakeDirectoryPath(FolderOfPath(dvr).c_str()));
  {
    std::ofstream out(dvr, std::ios::binary);
    out << std::string(1000, 'z');
  }
  const auto groups = Groups(At(7, 0, 0, 0), 1);
  CDvrRecordFile w(DvrFileLimits::Backup());
  EXPECT_EQ(w.WriteRecord(root, &groups[0][0].info, GroupSize(groups[0])), CDvrRecordFile::kWriteFailed);
  EXPECT_NE(w.WriteError().find(dvr), std::string::npos);
  EXPECT_EQ(base::testing::ReadFileBytes(dvr), std::vector<uint8_t>(1000, 'z'));
}

// A target that takes `g_room` more bytes and then reports a full disk.
size_t g_room = 0;
// Stands in for fwrite and keeps its contract: a short count together with errno. With 100 bytes
// of room, a 140-byte write stores 100, leaves no room and returns 100 with ENOSPC. The room is a
// global because a plain function pointer carries no state.
size_t FullAfterRoom(const void* data, size_t size, FILE* file) {
  const size_t n = size < g_room ? size : g_room;
  g_room -= n;
  const size_t written = n ? std::fwrite(data, 1, n, file) : 0;
  if (written < size) errno = ENOSPC;
  return written;
}

TEST(DvrRecordWriter, AFullTargetEndsAtTheLastCompleteRecord) {
  const ScratchDir scratch;
  const auto groups = Groups(At(7, 0, 0, 0), 4);
  const auto all = Flatten(groups);
  size_t total = 0;
  for (const Frame* f : all) total += DvrRecordSize(f->info.length);
  // Full inside the first header, inside a payload, at a record's end, in the last group.
  const size_t firstRecord = DvrRecordSize(all[0]->info.length);
  // Every record needs at least 144 bytes, so with room for 100 not even the first one fits. The
  // third value is exactly the size of the first two records.
  for (size_t room : {size_t(100), total / 3, firstRecord + DvrRecordSize(all[1]->info.length), total - 500}) {
    SCOPED_TRACE("room " + std::to_string(room));
    // Each round needs its own root; otherwise it would append to the file of the round before.
    const std::string root = scratch.Path("full" + std::to_string(room));
    g_room = room;
    // The write function is shared by all writers, so it is put back right after the loop, before
    // Close and before a later test can write. No ASSERT may come in between, as it would leave
    // the test with the full disk still installed.
    SetDvrWriteFunction(&FullAfterRoom);
    CDvrRecordFile w(DvrFileLimits::Backup());
    size_t written = 0;
    int last = 0;
    for (const auto& g : groups) {
      for (const Frame& f : g) {
        last = w.WriteRecord(root, &f.info, GroupSize(g));
        if (last != 1) break;
        ++written;
      }
      if (last != 1) break;
    }
    SetDvrWriteFunction(nullptr);
    EXPECT_EQ(last, CDvrRecordFile::kWriteFailed);
    EXPECT_NE(w.WriteError().find("space"), std::string::npos) << w.WriteError();
    w.Close(false);
    const std::string dvr = BuildDvrFilePath(root, 2, 2009, 3, 5, 7);
    const auto got = ReadAllRecords(dvr);
    // Only records whose WriteRecord returned 1 may be in the file; the one that ran out of space
    // must be gone, including the part that did fit.
    ASSERT_EQ(got.size(), written);
    ExpectSameRecords(got, std::vector<const Frame*>(all.begin(), all.begin() + long(written)));
    // With room for 100 bytes nothing is kept, and back() on an empty vector is undefined.
    if (!got.empty()) {
      EXPECT_EQ(base::testing::ReadFileBytes(dvr).size(), got.back().position + DvrRecordSize(got.back().info.length));
    }
    const std::vector<uint8_t> idx = base::testing::ReadFileBytes(MakeIndexPath(dvr));
    size_t keys = 0;
    for (const auto& r : got) keys += r.info.frameType == kFrameTypeKeyVideo;
    // A key record that was cut away must not leave an index entry behind.
    EXPECT_EQ(idx.size(), keys * kDvrIndexEntrySize);
  }
}

TEST(DvrRecordWriter, TheLargestRecordPassesTheBackupTailCheck) {
  const ScratchDir scratch;
  const std::string root = scratch.Path("largest");
  FrameInfo info;
  info.frameType = kFrameTypeKeyVideo;
  info.time = At(7, 0, 0, 0);
  // The frame holds its own copy of info, so the later change to info.time does not reach it. The
  // record comes to 140 + 256,000 + 4 = 256,144 bytes.
  const Frame big(info, std::vector<uint8_t>(256000, 0x5A));
  {
    CDvrRecordFile w(DvrFileLimits::Backup());
    ASSERT_EQ(w.WriteRecord(root, &big.info, 0), 1);
    ASSERT_TRUE(w.Close(false));
  }
  const std::string dvr = BuildDvrFilePath(root, 0, 2009, 3, 5, 7);
  CDvrRecordFile r(DvrFileLimits::Backup());
  ASSERT_TRUE(r.Open(dvr));
  ASSERT_TRUE(r.CheckTail(false)) << "a 256,144-byte record at the tail";
  // Appending keeps the big record.
  CDvrRecordFile w(DvrFileLimits::Backup());
  info.time = At(7, 0, 1, 0);
  const Frame small(info, std::vector<uint8_t>(500, 1));
  ASSERT_EQ(w.WriteRecord(root, &small.info, 0), 1);
  ASSERT_TRUE(w.Close(false));
  // Two records mean that the appending writer recognised the big one as a complete tail; had it
  // not, the record would have been cut off or the write refused.
  EXPECT_EQ(ReadAllRecords(dvr).size(), 2u);
}

TEST(DvrRecordWriter, TextsGoToTheLogOneLineEach) {
  const ScratchDir scratch;
  const std::string root = scratch.Path("log");
  // The log lies inside root, which otherwise would not exist until the writer creates it.
  std::filesystem::create_directories(root);
  const std::string log = root + "/texts.log";
  CDvrRecordFile::SetTextLogPath(log);
  FrameInfo info;
  info.frameType = kFrameTypeKeyVideo;
  info.time = At(7, 8, 9, 10);
  // Without a terminator the writer must stop at the field's 64 bytes by itself; reading on would
  // put more than 64 letters into the line.
  std::memset(info.text, 'T', sizeof info.text);  // all 64 bytes, no terminator
  const Frame f(info, std::vector<uint8_t>(10, 1));
  CDvrRecordFile w(DvrFileLimits::Backup());
  ASSERT_EQ(w.WriteRecord(root, &f.info, 0), 1);
  w.Close(false);
  CDvrRecordFile::SetTextLogPath("");
  const std::vector<uint8_t> bytes = base::testing::ReadFileBytes(log);
  std::string text(bytes.begin(), bytes.end());
  text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());  // a text file on Windows
  // The stamp is the record's own time, not the clock, with milliseconds padded to three digits:
  // 10 becomes 010.
  EXPECT_EQ(text, "2009/03/05 07:08:09:010 " + std::string(64, 'T') + "\n");
}

}  // namespace

}  // namespace storage
