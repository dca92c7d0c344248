// Both engines on the storage library over generated recorder disks and
// record folders: every channel's frames are decoded in order and drawn into
// their own tiles, the selected channel's audio reaches the wave-out sink.
#include <gtest/gtest.h>

#include <algorithm>

#include "base/testing/file_bytes.h"
#include "base/testing/scratch_dir.h"
#include "player/playback/dvr_player.h"
#include "fixtures/disk_image_builder.h"
#include "fixtures/dvr_folder_builder.h"
#include "player/playback/hdd_player.h"
#include "player/testing/engine_rig.h"
#include "storage/dvr_paths.h"
#include "storage/file_time.h"
#include "player/playback/storage_sources.h"

namespace player {

namespace {

// Remembers every frame handed to it, by channel.
class CapturingDecoders : public IChannelDecoders {
 public:
  bool Open(int ch, int w, int h) override {
    sizes[ch] = {w, h};
    return true;
  }
  void Close(int) override {}
  bool Decode(int ch, const uint8_t* data, size_t length, uint8_t* out, size_t, int, int) override {
    frames[ch].emplace_back(data, data + length);
    const uint32_t tag = 0xC0DE0000u | static_cast<uint32_t>(ch);
    std::memcpy(out, &tag, 4);
    return true;
  }
  std::map<int, std::pair<int, int>> sizes;
  std::map<int, std::vector<std::vector<uint8_t>>> frames;
};

// Record files with video and audio, as the generator writes them.
fixtures::BuiltDvrFolder MakeFolder(const std::string& root, const std::vector<int>& channels, int seconds) {
  fixtures::BuiltDvrFolder folder;
  folder.root = root;
  storage::FileTime start;
  storage::SystemTime st;
  st.wYear = 2009;
  st.wMonth = 3;
  st.wDay = 5;
  st.wHour = 7;
  storage::SystemTimeToFileTime(st, start);
  for (int ch : channels) {
    fixtures::BuiltDvrFile file;
    file.channel = ch;
    file.hour = 7;
    file.dvrPath = storage::BuildDvrFilePath(root, ch, 2009, 3, 5, 7);
    file.idxPath = storage::MakeIndexPath(file.dvrPath);
    file.records = fixtures::MakeChannelRecords(ch, start, seconds, 352, 288, true);
    fixtures::WriteDvrFile(file, true);
    folder.files.push_back(std::move(file));
  }
  return folder;
}

// The engines with the storage library's sources, the real IMA ADPCM
// decoder and decoders that capture what they are given.
struct StorageRig : EngineRig {
  CapturingDecoders capturing;
  ImaAdpcmSetDecoder adpcm;
  EngineServices Services() {
    EngineServices s = EngineRig::Services();
    s.decoders = &capturing;
    s.audioDecoder = &adpcm;
    return s;
  }
};

struct FolderFixture : ::testing::Test, StorageRig {
  base::testing::ScratchDir scratch;  // outlives the player and its open files
  RecordFolderFiles files;
  CapturingDecoders& decoders = capturing;
  std::unique_ptr<CDvrPlayer> player = std::make_unique<CDvrPlayer>(DvrPlayerDeps{&files, Services()});

  void PlayThrough(const std::vector<int>& channels, LayoutKind expectedLayout) {
    const std::string root = scratch.Path("folder_" + std::to_string(channels.size()));
    const auto folder = MakeFolder(root, channels, 3);
    ASSERT_TRUE(player->Open(root, 2009, 3, 5, 7));
    EXPECT_EQ(player->Layout(), expectedLayout);
    player->GoToBegin();
    decoders.frames.clear();
    output.Take();
    player->Play();
    for (int i = 0; i < 2000 && player->IsPlaying(); ++i) timer.Fire();
    EXPECT_FALSE(player->IsPlaying()) << "pauses at the end of the files";

    const auto draws = output.Take();
    for (const auto& file : folder.files) {
      const int ch = file.channel;
      std::vector<std::vector<uint8_t>> expected;
      for (const auto& r : file.records)
        if (r.info.frameType != storage::kFrameTypeAudio) expected.push_back(r.payload);
      // Play starts at the key frame of the clock, which is the first record.
      EXPECT_EQ(decoders.frames[ch], expected) << "channel " << ch;
      const int tile = TileOfChannel(ch, player->PageStart(), player->Cells());
      ASSERT_GE(tile, 0);
      size_t drawn = 0;
      for (const DrawnTile& d : draws) {
        if (d.channel != ch) continue;
        ++drawn;
        EXPECT_EQ(d.rect, player->Tiles()[tile]);
        EXPECT_EQ(d.tag, 0xC0DE0000u | static_cast<uint32_t>(ch));
      }
      EXPECT_EQ(drawn, expected.size()) << "channel " << ch;
    }
  }
};

TEST_F(FolderFixture, FourViewPlaysEveryFrameIntoItsTile) {
  PlayThrough({0, 1, 2, 3}, LayoutKind::Four);
  // Three seconds of the selected channel's IMA ADPCM audio at 16,000 bytes a second.
  EXPECT_EQ(PlayedBytes(), 48000u);
  EXPECT_EQ(device->format.formatTag, 1);
}

TEST_F(FolderFixture, SixteenViewPlaysEveryFrameIntoItsTile) {
  std::vector<int> all(kChannelCount);
  for (int i = 0; i < kChannelCount; ++i) all[i] = i;
  PlayThrough(all, LayoutKind::Sixteen);
}

TEST_F(FolderFixture, ReverseShowsKeyFramesBackwards) {
  const std::string root = scratch.Path("folder_reverse");
  const auto folder = MakeFolder(root, {0}, 4);
  ASSERT_TRUE(player->Open(root, 2009, 3, 5, 7));
  player->GoToEnd();
  const storage::FileTime end = player->Clock();
  decoders.frames.clear();
  player->PlayReverse();
  for (int i = 0; i < 1000 && player->IsPlaying(); ++i) timer.Fire();
  EXPECT_FALSE(player->IsPlaying());
  EXPECT_LT(player->Clock(), end);
  // From the last key frame shown at the end: every key frame before it,
  // latest first, down to the first record.
  std::vector<std::vector<uint8_t>> keys;
  for (const auto& r : folder.files[0].records)
    if (r.info.frameType == storage::kFrameTypeKeyVideo) keys.push_back(r.payload);
  ASSERT_GE(keys.size(), 3u);
  const std::vector<std::vector<uint8_t>> want(keys.rbegin() + 1, keys.rend());
  EXPECT_TRUE(decoders.frames[0] == want) << decoders.frames[0].size() << " frames shown, " << want.size() << " wanted";
}

TEST_F(FolderFixture, DamagedFilesPlayWhatIsLeftAndPause) {
  const std::string root = scratch.Path("folder_damaged");
  const auto folder = MakeFolder(root, {0, 1, 2}, 3);
  // Channel 0 cut in the middle of a record, channel 1's index emptied,
  // channel 2's file cut to its first bytes.
  auto cut = [](const std::string& path, uint64_t keep) {
    ASSERT_TRUE(base::testing::WriteFileBytes(path, base::testing::ReadFileBytes(path, keep)));
  };
  for (const auto& file : folder.files) {
    if (file.channel == 0) cut(file.dvrPath, file.records[file.records.size() / 2].position + 70);
    if (file.channel == 1) cut(file.idxPath, 0);
    if (file.channel == 2) cut(file.dvrPath, 100);
  }
  ASSERT_TRUE(player->Open(root, 2009, 3, 5, 7));
  EXPECT_FALSE(player->Present(2));
  player->GoToBegin();
  player->Play();
  for (int i = 0; i < 3000 && player->IsPlaying(); ++i) timer.Fire();
  EXPECT_FALSE(player->IsPlaying());
  EXPECT_FALSE(decoders.frames[0].empty());
  player->PlayReverse();
  for (int i = 0; i < 3000 && player->IsPlaying(); ++i) timer.Fire();
  EXPECT_FALSE(player->IsPlaying());
  player->GoToEnd();
  player->GoToBegin();
}

#ifndef _WIN32
// Drive images are registered by path in the native build only.
struct DiskFixture : ::testing::TestWithParam<int> {};

TEST_P(DiskFixture, PlaysEveryChannelsFramesInOrder) {
  const int kind = GetParam();
  fixtures::DiskLayout layout;
  layout.kind = kind;
  layout.streams = kind == 3 ? 4 : 1;
  fixtures::EventLayout ev;
  ev.seconds = 3;
  ev.audio = true;
  layout.events.push_back(ev);
  const base::testing::ScratchDir scratch;
  const std::string path = scratch.Path("disk_kind" + std::to_string(kind) + ".img");
  const fixtures::BuiltDisk built = fixtures::BuildDiskImage(layout, path);
  storage::SetDriveImagePath(7, path);
  storage::CDiskDatabase db;
  ASSERT_TRUE(db.OpenDisk(7));
  DiskDatabaseSource source(db);
  StorageRig rig;
  CapturingDecoders& decoders = rig.capturing;
  FakeTimer& timer = rig.timer;
  CHddPlayer player(HddPlayerDeps{&source, rig.Services(), nullptr});
  ASSERT_EQ(player.OpenEvent(0), 1);
  ASSERT_TRUE(player.SeekToSecond(0, true, true));
  player.Play();
  for (int i = 0; i < 5000 && player.IsPlaying(); ++i) timer.Fire();
  EXPECT_FALSE(player.IsPlaying());

  const fixtures::BuiltEvent& event = built.events[0];
  for (size_t k = 0; k < event.streams.size(); ++k) {
    std::map<int, std::vector<std::vector<uint8_t>>> expected;
    for (const auto& f : event.streams[k].frames) expected[static_cast<int>(k) * 4 + f.channel].push_back(f.vop);
    for (auto& [ch, vops] : expected) {
      if (!db.HasVideo(ch)) continue;
      const auto& got = decoders.frames[ch];
      ASSERT_FALSE(got.empty()) << "channel " << ch;
      // The seek decodes the key frame of second 0; the ticks decode every frame after it.
      std::vector<std::vector<uint8_t>> vopsGot;
      for (const auto& g : got) vopsGot.emplace_back(g.begin() + 29, g.end());
      ASSERT_LE(vopsGot.size(), vops.size());
      const size_t offset = vops.size() - vopsGot.size();
      // The event's last VOP runs to the end of its second's data.
      for (size_t i = 0; i < vopsGot.size(); ++i) {
        const auto& want = vops[offset + i];
        ASSERT_GE(vopsGot[i].size(), want.size()) << "channel " << ch << " frame " << i;
        EXPECT_TRUE(std::equal(want.begin(), want.end(), vopsGot[i].begin())) << "channel " << ch << " frame " << i;
      }
      EXPECT_GE(vopsGot.size() + 3, vops.size()) << "channel " << ch;
    }
  }
  // Audio of the selected channel: one second for each second entered after
  // the seek to second 0 (the seek itself reads no audio).
  ASSERT_TRUE(db.HasAudio(player.Selected()));
  EXPECT_EQ(rig.PlayedBytes(), 32000u);
}

INSTANTIATE_TEST_SUITE_P(Kinds, DiskFixture, ::testing::Values(1, 2, 3));
#endif

}  // namespace

}  // namespace player
