// Repairs of an unclosed event and of the header: the player writes exactly
// the directory, event and header sectors it repairs; the backup tool never changes a byte.
#include <gtest/gtest.h>

#include <cstring>

#include "base/endian.h"
#include "base/testing/file_bytes.h"
#include "base/testing/scratch_dir.h"
#include "storage/disk_database.h"
#include "storage/recorder_time.h"
#include "storage/testing/drive_images.h"

namespace storage {

using namespace fixtures;
using namespace base;
using base::testing::ReadFileBytes;
using base::testing::ScratchDir;

namespace {

constexpr uint32_t kDay = 3351u * 86400u;

DiskLayout UnclosedDisk(int kind, uint32_t firstEntry, int closedEvents) {
  DiskLayout d;
  d.kind = kind;
  d.firstEntry = firstEntry;
  for (int i = 0; i < closedEvents; ++i) {
    EventLayout e;
    e.startSeconds = kDay + uint32_t(i) * 600;
    e.seconds = 2;
    e.audio = false;
    d.events.push_back(e);
  }
  EventLayout last;
  last.startSeconds = kDay + 7200;
  last.width = 352;
  last.height = 240;  // 30 frames per second
  last.seconds = 3;
  last.unclosed = true;
  d.events.push_back(last);
  return d;
}

std::vector<uint64_t> ChangedSectors(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  std::vector<uint64_t> changed;
  for (size_t s = 0; s * 512 < a.size(); ++s)
    if (std::memcmp(a.data() + s * 512, b.data() + s * 512, 512) != 0) changed.push_back(s);
  return changed;
}

class UnclosedEvent : public ::testing::TestWithParam<int> {};

TEST_P(UnclosedEvent, PlayerWritesExactlyTheDocumentedSectors) {
  const int kind = GetParam();
  const ScratchDir scratch;
  const std::string name = "unclosed-player-" + std::to_string(kind) + ".img";
  const BuiltDisk built = MakeDrive(10, UnclosedDisk(kind, 1, 1), scratch, name);
  const std::string path = scratch.Path(name);
  const auto before = ReadFileBytes(path);
  CDiskDatabase db(DiskDatabaseOptions::Player());
  ASSERT_TRUE(db.OpenDisk(10));
  ASSERT_EQ(db.GetEventCount(), 2);
  EXPECT_EQ(db.GetEventLength(1), 3u);  // recounted from the data
  const auto after = ReadFileBytes(path);
  ASSERT_EQ(before.size(), after.size());

  const uint32_t slot = built.events[1].entrySlots[0];
  const uint64_t entrySector = built.directorySector + slot / 16;
  EXPECT_EQ(ChangedSectors(before, after), (std::vector<uint64_t>{0, 1, entrySector}));

  std::vector<uint8_t> header = SectorOf(before, 0);
  StoreBe32(header.data() + 112, kRepairMarkerValue);
  EXPECT_EQ(SectorOf(after, 0), header);
  EXPECT_EQ(SectorOf(after, 1), header);

  std::vector<uint8_t> dir = SectorOf(before, entrySector);
  uint8_t* e = dir.data() + (slot % 16) * 32;
  StoreBe32(e + 6, 3);
  StoreBe32(e + 21, built.events[1].startSeconds + 3 * 1001 / 1000);
  EXPECT_EQ(SectorOf(after, entrySector), dir);

  // The repaired disk opens the same way without writing again.
  CDiskDatabase again;
  ASSERT_TRUE(again.OpenDisk(10));
  EXPECT_EQ(again.GetEventLength(1), 3u);
  EXPECT_EQ(ReadFileBytes(path), after);
}

TEST_P(UnclosedEvent, BackupRecountsInMemoryAndLeavesTheImageAlone) {
  const int kind = GetParam();
  const ScratchDir scratch;
  const std::string name = "unclosed-backup-" + std::to_string(kind) + ".img";
  MakeDrive(11, UnclosedDisk(kind, 1, 1), scratch, name);
  const std::string path = scratch.Path(name);
  const auto before = ReadFileBytes(path);
  CDiskDatabase db(DiskDatabaseOptions::Backup());
  ASSERT_TRUE(db.OpenDisk(11));
  EXPECT_EQ(db.GetEventLength(1), 3u);
  // Read everything there is to read.
  std::vector<uint8_t> buffer(130000), audio[4];
  for (auto& a : audio) a.resize(16 * 255);
  for (int i = 0; i < db.GetEventCount(); ++i) {
    ASSERT_TRUE(db.SelectEvent(i));
    ASSERT_TRUE(db.SeekToSecond(0));
    FrameRequest req;
    req.buffer = buffer.data();
    req.capacity = buffer.size();
    req.audioChannel = 0;
    for (int c = 0; c < 4; ++c) req.audioOut[c] = audio[c].data();
    req.audioCapacity = 16 * 255;
    FrameResult res;
    int frames = 0;
    while (db.ReadBackupFrame(0, req, res) == 1) ++frames;
    EXPECT_GT(frames, 0);
  }
  db.CloseWithProgress();
  EXPECT_EQ(ReadFileBytes(path), before);
  // A write through a read-only database is refused.
  CDiskDatabase ro(DiskDatabaseOptions::Backup());
  ASSERT_TRUE(ro.OpenDisk(11));
  uint8_t sector[512] = {};
  EXPECT_EQ(ro.WriteSectors(5, 1, sector), -1);
  EXPECT_FALSE(ro.RepairEventEntry(1, 0, 1));
  EXPECT_EQ(ReadFileBytes(path), before);
}

INSTANTIATE_TEST_SUITE_P(Kinds12, UnclosedEvent, ::testing::Values(1, 2));

TEST(RepairEventEntry, WalksFromEntryCAcrossTheRingEnd) {
  // Kind 1 with the oldest entry at 8,190: entries 8190, 8191, 8192 (closed,
  // 2 seconds each) and 1 (unclosed, recounted to 3 seconds). The repair
  // walks from entry c = 8191: 2 + 2 >= 3, so two entries are dropped.
  const ScratchDir scratch;
  const std::string name = "walk-ring.img";
  const BuiltDisk built = MakeDrive(12, UnclosedDisk(1, 8190, 3), scratch, name);
  const std::string path = scratch.Path(name);
  ASSERT_EQ(built.events[3].entrySlots[0], 0u);
  CDiskDatabase db;
  ASSERT_TRUE(db.OpenDisk(12));
  const auto image = ReadFileBytes(path, 1 << 20);
  EXPECT_EQ(LoadBe16(image.data() + 38), 8192);  // first: 8190 + 2
  EXPECT_EQ(LoadBe16(image.data() + 24), 2);     // count: 4 - 2
  EXPECT_EQ(LoadBe32(image.data() + 512 * 16 + 6), 3u);
  CDiskDatabase again;
  ASSERT_TRUE(again.OpenDisk(12));
  EXPECT_EQ(again.GetEventCount(), 2);
  EXPECT_EQ(again.GetEventLength(1), 3u);
}

// The oldest entry lies before c (the ring has wrapped) and alone covers the
// recounted seconds: only it is dropped. Entries: oldest 5 s, then 2 s and
// 2 s, then the unclosed event recounted to 3 s. Summing from c instead would
// drop the 2 s entry after the oldest as well.
TEST(RepairEventEntry, DropsTheOldestEntriesThatCoverTheRecount) {
  const ScratchDir scratch;
  for (int kind : {1, 2}) {
    const std::string name = "oldest-covers-" + std::to_string(kind) + ".img";
    const std::string path = scratch.Path(name);
    DiskLayout disk = UnclosedDisk(kind, 40, 3);
    disk.events[0].seconds = 5;
    const BuiltDisk built = MakeDrive(13, disk, scratch, name);
    CDiskDatabase db;
    ASSERT_TRUE(db.OpenDisk(13)) << kind;
    const auto image = ReadFileBytes(path, 1 << 20);
    const uint32_t first = kind == 1 ? LoadBe16(image.data() + 38) : LoadBe32(image.data() + 44);
    const uint32_t count = kind == 1 ? LoadBe16(image.data() + 24) : LoadBe32(image.data() + 40);
    EXPECT_EQ(first, 41u) << kind;  // 40 + 1
    EXPECT_EQ(count, 3u) << kind;   // 4 - 1
    CDiskDatabase again;
    ASSERT_TRUE(again.OpenDisk(13)) << kind;
    ASSERT_EQ(again.GetEventCount(), 3) << kind;
    EXPECT_EQ(again.GetEventStartSeconds(0), built.events[1].startSeconds) << kind;
    EXPECT_EQ(again.GetEventLength(2), 3u) << kind;
  }
}

// An unclosed event shows the same end time in the session that repairs it
// as after the disk is opened again, and a half-rate index second counts as
// two seconds there as everywhere else.
TEST(RepairEventEntry, EndTimeIsTheSameInTheRepairingSessionAndAfter) {
  struct Case {
    const char* name;
    bool halfRate;
    uint32_t seconds;
    uint32_t wallSeconds;  // of the recounted length, before the x 1001 / 1000
  } cases[] = {
      {"full rate", false, 3, 3},
      {"half rate", true, 3, 6},
      {"full rate, 1000 s", false, 1000, 1000},
  };
  const ScratchDir scratch;
  int drive = 14;
  for (const Case& c : cases) {
    const std::string name = "unclosed-end-" + std::to_string(drive) + ".img";
    DiskLayout disk = UnclosedDisk(2, 1, 1);
    EventLayout& last = disk.events.back();
    last.seconds = c.seconds;
    if (c.halfRate) {
      last.width = 352;
      last.height = 288;
      last.halfRate = true;
    }
    const BuiltDisk built = MakeDrive(drive, disk, scratch, name);
    const uint32_t expected = built.events[1].startSeconds + c.wallSeconds * 1001 / 1000;
    SystemTime end;
    CDiskDatabase repairing;
    ASSERT_TRUE(repairing.OpenDisk(drive)) << c.name;
    ASSERT_EQ(repairing.GetEventLength(1), c.seconds) << c.name;
    ASSERT_TRUE(repairing.GetEventEndTime(1, end));
    EXPECT_EQ(SystemTimeToSeconds(end), expected) << c.name;
    CDiskDatabase reopened;
    ASSERT_TRUE(reopened.OpenDisk(drive)) << c.name;
    ASSERT_TRUE(reopened.GetEventEndTime(1, end));
    EXPECT_EQ(SystemTimeToSeconds(end), expected) << c.name;
    CDiskDatabase backup(DiskDatabaseOptions::Backup());  // recounts in memory only
    MakeDrive(drive, disk, scratch, name);
    ASSERT_TRUE(backup.OpenDisk(drive)) << c.name;
    ASSERT_TRUE(backup.GetEventEndTime(1, end));
    EXPECT_EQ(SystemTimeToSeconds(end), expected) << c.name;
    ++drive;
  }
}

TEST(RepairHeader, ReadsTheDirectoryWhereTheHeaderSaysAndKeepsEntryNumbersAbove4096) {
  // Entries 4090..4101; entries 4098 and 4099 have no index: the header
  // becomes first 4099, count 3.
  DiskLayout layout;
  layout.kind = 1;
  layout.firstEntry = 4090;
  for (int i = 0; i < 12; ++i) {
    EventLayout e;
    e.startSeconds = kDay + uint32_t(i) * 60;
    e.seconds = 1;
    e.audio = false;
    layout.events.push_back(e);
  }
  const ScratchDir scratch;
  const std::string name = "repair-header.img";
  const BuiltDisk built = MakeDrive(13, layout, scratch, name);
  const std::string path = scratch.Path(name);
  {
    FILE* f = std::fopen(path.c_str(), "r+b");
    ASSERT_NE(f, nullptr);
    for (int i : {8, 9}) {
      const uint32_t slot = built.events[size_t(i)].entrySlots[0];
      std::fseek(f, long((built.directorySector + slot / 16) * 512 + (slot % 16) * 32 + 10), SEEK_SET);
      std::fwrite("\0\0\0\0", 1, 4, f);
    }
    std::fclose(f);
  }
  CDiskDatabase db;
  ASSERT_TRUE(db.OpenDisk(13));
  EXPECT_EQ(db.GetEventCount(), 3);
  const auto image = ReadFileBytes(path, 1024);
  EXPECT_EQ(LoadBe16(image.data() + 38), 4099);
  EXPECT_EQ(LoadBe16(image.data() + 24), 3);
  EXPECT_EQ(0, std::memcmp(image.data(), image.data() + 512, 512));
}

}  // namespace

}  // namespace storage
