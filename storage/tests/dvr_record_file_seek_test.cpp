// The enhancer's record-file additions on generated hourly files: open with
// the tail check (damaged tails included), duration and position in
// milliseconds (far-apart times clamped, never wrapped), seeking by
// milliseconds both ways.
#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <fstream>

#include "base/testing/scratch_dir.h"
#include "fixtures/dvr_folder_builder.h"
#include "storage/dvr_record_file.h"

namespace storage {

using namespace fixtures;

namespace {

using base::testing::ScratchDir;

// One hourly file of channel 3 in a backup folder `name` of the scratch folder.
BuiltDvrFile OneFile(const ScratchDir& scratch, const std::string& name, int seconds = 4) {
  DvrFolderLayout layout;
  layout.channels = {3};
  layout.secondsPerFile = seconds;
  layout.audio = false;
  return BuildDvrFolder(layout, scratch.Path(name)).files[0];
}

struct Reader {
  Reader() : file(DvrFileLimits::Enhancer()), buffer(1024000) {
    info.data = buffer.data();
    info.capacity = uint32_t(buffer.size());
  }
  CDvrRecordFile file;
  std::vector<uint8_t> buffer;
  FrameInfo info;
};

std::vector<size_t> KeyRecords(const BuiltDvrFile& f) {
  std::vector<size_t> keys;
  for (size_t i = 0; i < f.records.size(); ++i)
    if (f.records[i].info.frameType == kFrameTypeKeyVideo) keys.push_back(i);
  return keys;
}

TEST(DvrRecordFileSeek, DurationAndPositionFollowTheRecordTimes) {
  const ScratchDir scratch;
  const BuiltDvrFile f = OneFile(scratch, "times");
  Reader r;
  ASSERT_TRUE(r.file.OpenWithTailCheck(f.dvrPath));
  EXPECT_EQ(r.file.GetDurationMs(), DiffMs(f.records.back().info.time, f.records.front().info.time));
  EXPECT_GT(r.file.GetDurationMs(), 3000);
  EXPECT_EQ(r.file.GetPositionMs(), 0);
  for (const ExpectedRecord& want : f.records) {
    ASSERT_TRUE(r.file.ReadNextRecord(&r.info, true));
    EXPECT_EQ(r.file.GetPositionMs(), DiffMs(want.info.time, f.records.front().info.time));
  }
}

TEST(DvrRecordFileSeek, OneRecordFileHasNoLength) {
  const ScratchDir scratch;
  BuiltDvrFile f = OneFile(scratch, "one");
  f.records.resize(1);
  WriteDvrFile(f, true);
  Reader r;
  ASSERT_TRUE(r.file.OpenWithTailCheck(f.dvrPath));
  EXPECT_EQ(r.file.GetDurationMs(), 0);
  ASSERT_TRUE(r.file.ReadNextRecord(&r.info, true));
  EXPECT_EQ(r.file.GetPositionMs(), 0);
  EXPECT_FALSE(r.file.ReadNextRecord(&r.info, true));
}

TEST(DvrRecordFileSeek, FarApartTimesAreClampedNotWrapped) {
  const ScratchDir scratch;
  struct Case {
    int64_t lastAfterFirstMs;  // the last record's time moved to first + this
    int want;
  } cases[] = {
      {20LL * 86400 * 1000, 20 * 86400 * 1000},  // 20 days: still an int
      {int64_t(INT_MAX) + 1, INT_MAX},           // a 32-bit count would turn negative here
      {60LL * 86400 * 1000, INT_MAX},            // 60 days: would wrap to a small positive count
      {-5000, 0},                                // last record earlier than the first
  };
  for (const Case& c : cases) {
    BuiltDvrFile f = OneFile(scratch, "far" + std::to_string(&c - cases));
    const FileTime first = f.records.front().info.time;
    f.records.back().info.time = AddMs(first, c.lastAfterFirstMs);
    WriteDvrFile(f, true);
    Reader r;
    ASSERT_TRUE(r.file.OpenWithTailCheck(f.dvrPath));
    EXPECT_EQ(r.file.GetDurationMs(), c.want) << c.lastAfterFirstMs;
    // Reading up to the last record puts the position at the same clamp.
    while (r.file.ReadNextRecord(&r.info, false)) {
    }
    EXPECT_EQ(r.file.GetPositionMs(), c.want) << c.lastAfterFirstMs;
  }
}

TEST(DvrRecordFileSeek, SeekByMsLandsOnTheFirstKeyRecordNotEarlier) {
  const ScratchDir scratch;
  const BuiltDvrFile f = OneFile(scratch, "seek", 6);
  const std::vector<size_t> keys = KeyRecords(f);
  ASSERT_GE(keys.size(), 5u);
  const FileTime t0 = f.records.front().info.time;
  // The expected landing: the first key record at or after the target, or
  // the last key record when the target lies beyond them all.
  auto landing = [&](const FileTime& target) {
    for (size_t k : keys)
      if (!(f.records[k].info.time < target)) return k;
    return keys.back();
  };
  struct Case {
    size_t fromKey;
    int32_t ms;
  } cases[] = {{0, 0}, {0, 1}, {0, 1000}, {0, 2500}, {3, -1}, {3, -1500}, {4, -60000}, {1, 60000}, {2, 37}};
  for (const Case& c : cases) {
    Reader r;
    ASSERT_TRUE(r.file.OpenWithTailCheck(f.dvrPath));
    ASSERT_TRUE(r.file.SeekToTime(f.records[keys[c.fromKey]].info.time, &r.info));
    const FileTime from = r.file.CurrentTime();
    const FileTime target = AddMs(from, c.ms);
    ASSERT_TRUE(r.file.SeekByMs(c.ms, &r.info)) << c.ms;
    const size_t want = landing(target);
    EXPECT_EQ(r.info.time, f.records[want].info.time) << c.fromKey << " " << c.ms;
    EXPECT_EQ(r.info.frameType, kFrameTypeKeyVideo);
    EXPECT_EQ(r.file.GetPositionMs(), DiffMs(f.records[want].info.time, t0));
  }
}

// Damaged or unusual tails: which files open, and the last time they find.
TEST(DvrRecordFileSeek, OpenWithTailCheckOnDamagedTails) {
  const ScratchDir scratch;
  enum class Damage {
    kNone,
    kCutInLastRecord,
    kZeroTrailer,
    kGarbageAppended,
    kBigLastRecord,
    kNoMagicAtStart,
    kCutAndNoIndex
  };
  struct Case {
    Damage damage;
    bool opens;
    int lastRecord;  // -1: the last record; -2: the last key record; -3: the first record
  } cases[] = {
      {Damage::kNone, true, -1},          {Damage::kCutInLastRecord, true, -2},
      {Damage::kZeroTrailer, true, -2},   {Damage::kGarbageAppended, true, -2},
      {Damage::kBigLastRecord, true, -1}, {Damage::kNoMagicAtStart, false, 0},
      {Damage::kCutAndNoIndex, true, -3},
  };
  for (const Case& c : cases) {
    BuiltDvrFile f = OneFile(scratch, "damage" + std::to_string(&c - cases));
    if (c.damage == Damage::kBigLastRecord) {  // a trailer of 300,000: below the enhancer's bound
      ExpectedRecord big = f.records.back();
      big.info.frameType = kFrameTypeVideo;
      big.payload.assign(300000 - 144, 0x5A);
      big.info.length = uint32_t(big.payload.size());
      big.info.time = AddMs(big.info.time, 40);
      f.records.push_back(big);
      WriteDvrFile(f, true);
    }
    const uint64_t size = std::filesystem::file_size(f.dvrPath);
    switch (c.damage) {
      case Damage::kCutInLastRecord:
      case Damage::kCutAndNoIndex:
        std::filesystem::resize_file(f.dvrPath, f.records.back().position + 100);
        if (c.damage == Damage::kCutAndNoIndex) std::filesystem::remove(f.idxPath);
        break;
      case Damage::kZeroTrailer: {
        std::fstream io(f.dvrPath, std::ios::in | std::ios::out | std::ios::binary);
        io.seekp(int64_t(size) - 4);
        io.write("\0\0\0\0", 4);
        break;
      }
      case Damage::kGarbageAppended: {
        std::ofstream out(f.dvrPath, std::ios::binary | std::ios::app);
        out.write("QV60 trailing junk of a half-written record", 37);
        break;
      }
      case Damage::kNoMagicAtStart: {
        std::fstream io(f.dvrPath, std::ios::in | std::ios::out | std::ios::binary);
        io.write("QV61", 4);
        break;
      }
      default:
        break;
    }
    Reader r;
    ASSERT_EQ(r.file.OpenWithTailCheck(f.dvrPath), c.opens) << int(c.damage);
    if (!c.opens) {
      EXPECT_FALSE(r.file.IsOpen());
      EXPECT_EQ(r.file.GetDurationMs(), 0);
      continue;
    }
    const std::vector<size_t> keys = KeyRecords(f);
    const size_t last = c.lastRecord == -1 ? f.records.size() - 1 : c.lastRecord == -2 ? keys.back() : 0;
    EXPECT_EQ(r.file.LastTime(), f.records[last].info.time) << int(c.damage);
    EXPECT_EQ(r.file.GetDurationMs(), DiffMs(f.records[last].info.time, f.records.front().info.time));
    // Positioned at the first record again.
    ASSERT_TRUE(r.file.ReadNextRecord(&r.info, true));
    EXPECT_EQ(r.info.time, f.records.front().info.time);
  }
}

}  // namespace
}  // namespace storage
