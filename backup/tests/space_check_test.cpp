// The space estimate: the worked example, counts past 32 bits, a disk that
// wrapped around inside an event, and the sum over ticked events of
// generated disks of kinds 1 and 3.
#include <gtest/gtest.h>

#include "backup/space_check.h"
#include "backup/testing/backup_rig.h"

namespace backup {

namespace {

constexpr uint32_t kDay = 3351u * 86400u;  // 2009-03-05

TEST(SpaceCheck, MegabytesPerEvent) {
  struct Case {
    uint32_t seconds;
    uint64_t sectors;
    uint64_t mb;
  } cases[] = {
      {3600, 409600, 1 + 27 + 201},                   // one hour over 200 MB of disk
      {1, 0, 3},                                      // every term rounds up
      {600000, 0, 14 + 4464 + 1},                     // 7,800 x n passes 32 bits
      {86400, uint64_t(1) << 32, 2 + 643 + 2097153},  // a span past 32 bits
  };
  for (const Case& c : cases) EXPECT_EQ(RequiredMBForEvent(c.seconds, c.sectors), c.mb) << c.seconds;
}

TEST(SpaceCheck, TickedEventsOfGeneratedDisks) {
  const base::testing::ScratchDir scratch;
  for (int kind : {1, 3}) {
    SCOPED_TRACE("kind " + std::to_string(kind));
    fixtures::DiskLayout layout;
    layout.kind = kind;
    layout.streams = kind == 3 ? 2 : 1;
    fixtures::EventLayout e;
    e.startSeconds = kDay + 7 * 3600;
    e.seconds = 5;
    fixtures::EventLayout f = e;
    f.startSeconds += 3600;
    f.seconds = 3;
    layout.events = {e, f, e};
    layout.events[2].startSeconds += 7200;
    SourceDisk disk(6 + kind, layout, scratch, "space-" + std::to_string(kind) + ".img");
    ASSERT_TRUE(disk.opened);
    BackupSelection sel = disk.All();
    sel.selected[1] = 0;
    std::vector<int> progress;
    const uint64_t mb = ComputeRequiredMB(disk.db, sel, [&](int p) { progress.push_back(p); });
    uint64_t want = 0;
    for (size_t i : {size_t(0), size_t(2)}) {
      uint64_t sectors = 0;
      for (const auto& s : disk.built.events[i].streams)
        for (uint32_t n : s.secondSectors) sectors += n;
      want += RequiredMBForEvent(disk.built.events[i].length, sectors);
    }
    EXPECT_EQ(mb, want);
    EXPECT_EQ(progress, (std::vector<int>{0, 50, 100}));
  }
}

TEST(SpaceCheck, FreeSpaceOfTheFolderItself) {
  uint64_t mb = 0;
  std::string reason;
  const base::testing::ScratchDir scratch;
  EXPECT_TRUE(GetFreeSpaceMB(scratch.Path(), mb, reason)) << reason;
  EXPECT_GT(mb, 0u);
  EXPECT_FALSE(GetFreeSpaceMB(scratch.Path("no/such/folder"), mb, reason));
  EXPECT_NE(reason.find("no/such/folder"), std::string::npos);
}

}  // namespace

}  // namespace backup
