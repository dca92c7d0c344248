// The preview's reads: a key frame for every channel with video at the
// chosen second, empty tiles for a stream that is not there, and the
// slider's second never past the event.
#include <gtest/gtest.h>

#include "backup/preview_frames.h"
#include "backup/testing/backup_rig.h"

namespace backup {

namespace {

TEST(PreviewFrames, SliderSeconds) {
  EXPECT_EQ(PreviewSecond(600, 180), 300u);
  EXPECT_EQ(PreviewSecond(600, 360), 599u) << "the last second there is";
  EXPECT_EQ(PreviewSecond(600, 0), 0u);
  EXPECT_EQ(PreviewSecond(0, 360), 0u);
  EXPECT_EQ(PreviewSecond(1, 360), 0u);
  EXPECT_EQ(PreviewSecond(600, 9999), 599u);
  EXPECT_TRUE(PreviewSizeFits(720, 576));
  EXPECT_FALSE(PreviewSizeFits(1920, 1080));
  EXPECT_FALSE(PreviewSizeFits(0, 288));
}

TEST(PreviewFrames, AKeyFrameOfEveryChannelAtTheSecond) {
  fixtures::DiskLayout layout;
  layout.kind = 3;
  layout.streams = 3;  // the fourth stream's tiles stay empty
  fixtures::EventLayout e;
  e.startSeconds = 3351u * 86400u + 7 * 3600;
  e.seconds = 4;
  layout.events = {e};
  const base::testing::ScratchDir scratch;
  SourceDisk disk(12, layout, scratch, "preview.img");
  ASSERT_TRUE(disk.opened);
  ASSERT_TRUE(disk.db.SelectEvent(0));
  EXPECT_EQ(PreviewTileCount(disk.db.Kind()), 16);
  std::array<PreviewFrame, 16> frames;
  for (uint32_t second : {0u, 2u}) {
    ASSERT_TRUE(ReadPreviewFrames(disk.db, second, 16, frames));
    for (int c = 0; c < 16; ++c) {
      SCOPED_TRACE("channel " + std::to_string(c) + " second " + std::to_string(second));
      if (c >= 12) {
        EXPECT_FALSE(frames[size_t(c)].present);
        continue;
      }
      ASSERT_TRUE(frames[size_t(c)].present);
      // The first key frame of the channel starting at or after the second.
      const auto& stream = disk.built.events[0].streams[size_t(c / 4)];
      const fixtures::ExpectedFrame* want = nullptr;
      for (const auto& f : stream.frames)
        if (f.channel == c % 4 && f.key && f.second >= second) {
          want = &f;
          break;
        }
      ASSERT_NE(want, nullptr);
      EXPECT_EQ(frames[size_t(c)].data, fixtures::FrameWithVolHeader(*want, 352, 288));
    }
  }
  EXPECT_FALSE(ReadPreviewFrames(disk.db, 4, 16, frames)) << "past the event";
}

}  // namespace

}  // namespace backup
