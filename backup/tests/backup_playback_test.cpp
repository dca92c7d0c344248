// A backup plays in the player: the record-folder engine opens the hour the
// backup wrote, shows the four channels and decodes every frame of each in
// order.
#include <gtest/gtest.h>

#include <cstring>

#include "backup/testing/backup_rig.h"
#include "player/playback/dvr_player.h"
#include "player/playback/storage_sources.h"
#include "player/testing/engine_rig.h"

namespace backup {

namespace {

// Stands in for the video decoders: it keeps a copy of each compressed frame per channel, in the
// order the engine hands them over, so the test can compare bytes instead of pictures.
class CapturingDecoders : public player::IChannelDecoders {
 public:
  bool Open(int, int, int) override { return true; }
  void Close(int) override {}
  bool Decode(int ch, const uint8_t* data, size_t length, uint8_t* out, size_t, int, int) override {
    frames[ch].emplace_back(data, data + length);
    // Clears just the first four bytes of the output; no picture is produced.
    std::memset(out, 0, 4);
    return true;
  }
  std::map<int, std::vector<std::vector<uint8_t>>> frames;
};

TEST(BackupPlayback, TheRecordFolderEnginePlaysEveryBackedUpFrame) {
  const base::testing::ScratchDir scratch;
  fixtures::DiskLayout layout;
  layout.kind = 1;
  fixtures::EventLayout e;
  // Day 3351 counted from 2000-01-01 is 2009-03-05, and the time is 07:00:10, hence the date and
  // hour 7 passed to Open below.
  e.startSeconds = 3351u * 86400u + 7 * 3600 + 10;
  e.seconds = 3;
  layout.events = {e};
  SourceDisk disk(9, layout, scratch, "backup-play.img");
  ASSERT_TRUE(disk.opened);
  const std::string root = FreshFolder(scratch, "backup-play");
  CBackupWorker worker(disk.db);
  RecordingHost host;
  std::atomic<bool> stop{false};
  ASSERT_EQ(worker.Run(disk.All(), root, host, stop).outcome, BackupOutcome::Complete);

  player::EngineRig rig;
  CapturingDecoders decoders;
  player::ImaAdpcmSetDecoder adpcm;
  player::EngineServices services = rig.Services();
  services.decoders = &decoders;
  services.audioDecoder = &adpcm;
  player::RecordFolderFiles files;
  player::CDvrPlayer engine(player::DvrPlayerDeps{&files, services});
  ASSERT_TRUE(engine.Open(root, 2009, 3, 5, 7));
  EXPECT_EQ(engine.Layout(), player::LayoutKind::Four);
  engine.GoToBegin();
  // Drops whatever was decoded while opening and going to the beginning, so only frames from Play
  // are compared.
  decoders.frames.clear();
  engine.Play();
  // Playback advances by firing the rig's timer by hand; the limit of 4000 ends the loop even if
  // the engine never pauses.
  for (int i = 0; i < 4000 && engine.IsPlaying(); ++i) rig.timer.Fire();
  EXPECT_FALSE(engine.IsPlaying()) << "pauses at the end of the files";
  for (int c = 0; c < 4; ++c) {
    std::vector<std::vector<uint8_t>> written;
    for (const auto& r : ChannelRecords(root, c))
      if (r.info.frameType != storage::kFrameTypeAudio) written.push_back(r.payload);
    // Without this, two empty lists would compare equal and the channel would pass.
    ASSERT_FALSE(written.empty());
    EXPECT_EQ(decoders.frames[c], written) << "channel " << c;
  }
  EXPECT_GT(rig.PlayedBytes(), 0u) << "the selected channel's sound reaches the wave-out device";
}

}  // namespace

}  // namespace backup
