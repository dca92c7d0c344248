// Windows build under Wine: a generated recorder disk linked as
// physicaldrive1 (and physicaldrive12) is opened through "\\.\PhysicalDriveN",
// its kind detected and an event's frames read; the registry's disk list is
// read with the failure of a missing key reported.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>

#include "base/testing/scratch_dir.h"
#include "fixtures/disk_image_builder.h"
#include "storage/disk_database.h"
#include "storage/physical_disk.h"

namespace storage {

using namespace fixtures;

namespace {

class PhysicalDrive : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    DiskLayout layout;
    layout.kind = 3;
    layout.streams = 2;
    EventLayout e;
    e.startSeconds = 3351u * 86400u + 3600;
    e.seconds = 3;
    e.segments = {2, 1};
    e.gaps = {3};
    layout.events = {e};
    layout.diskBytes = 160039272960ULL;
    built_ = new BuiltDisk(BuildDiskImage(layout, base::testing::PhysicalDriveImage()));
  }
  static void TearDownTestSuite() { delete built_; }
  static BuiltDisk* built_;
};
BuiltDisk* PhysicalDrive::built_ = nullptr;

TEST_F(PhysicalDrive, OpensDetectsKindAndReadsAnEvent) {
  CPhysicalDisk disk(DiskAccess::ReadOnly);
  ASSERT_TRUE(disk.Open(1));
  EXPECT_EQ(disk.ReadDiskSignature(), 3);
  DiskGeometry g;
  disk.GetGeometry(g);         // fails on an image; must not matter
  ASSERT_TRUE(disk.Open(12));  // two-digit drive numbers
  EXPECT_EQ(disk.ReadDiskSignature(), 3);
  EXPECT_FALSE(disk.Open(7));
  EXPECT_EQ(disk.ReadDiskSignature(), 0);

  CDiskDatabase db(DiskDatabaseOptions::Backup());
  ASSERT_TRUE(db.OpenDisk(1));
  ASSERT_EQ(db.GetEventCount(), 1);
  EXPECT_EQ(db.GetEventLength(0), 3u);
  ASSERT_TRUE(db.SelectEvent(0));
  ASSERT_TRUE(db.SeekToSecond(0));
  const ExpectedStream& xs = built_->events[0].streams[1];
  std::vector<uint8_t> buffer(130000);
  FrameRequest req;
  req.buffer = buffer.data();
  req.capacity = buffer.size();
  FrameResult res;
  size_t n = 0;
  while (db.ReadFrame(5, req, res) == 1) {
    ASSERT_LT(n, xs.frames.size());
    const auto want = FrameWithVolHeader(xs.frames[n], 352, 288);
    ASSERT_GE(res.length, want.size());
    ASSERT_EQ(0, std::memcmp(buffer.data(), want.data(), want.size())) << "frame " << n;
    EXPECT_EQ(res.channel, xs.frames[n].channel);
    ++n;
  }
  EXPECT_EQ(n, xs.frames.size());
}

TEST_F(PhysicalDrive, RegistryDiskList) {
  DWORD count = 0;
  ASSERT_TRUE(ReadDiskRegistryValue("Enum", "Count", &count, sizeof count));
  EXPECT_EQ(count, 2u);
  char name[64] = {};
  ASSERT_TRUE(ReadDiskRegistryValue("Enum", "1", name, sizeof name));
  EXPECT_STREQ(name, "IDE\\DiskRecorder\\1");
  char keep[8] = "keep";
  EXPECT_FALSE(ReadDiskRegistryValue("NoSuchKey", "Count", keep, sizeof keep));
  EXPECT_STREQ(keep, "keep");
  EXPECT_FALSE(ReadDiskRegistryValue("Enum", "NoSuchValue", keep, sizeof keep));
  EXPECT_FALSE(ReadDiskRegistryValue("Enum", "1", keep, 4));  // does not fit
  EXPECT_STREQ(keep, "keep");
}

}  // namespace
}  // namespace storage
