/*
 * Checks how tiles are composed into one packed 24-bit image, and how a playback context serves
 * and stops the engines registered with it. The compose tests give each channel its own grey
 * level, so a sampled pixel tells which channel a tile shows. The context tests build engines on
 * fake sources, register them under their source with SetEngine, and then call StopAll or
 * ComposeView. An engine must be both registered and opened before its view can be composed.
 */
#include <gtest/gtest.h>

#include "player/playback/compose_view.h"
#include "player/playback/dvr_player.h"
#include "player/playback/hdd_player.h"
#include "player/playback/playback_context.h"
#include "player/testing/engine_rig.h"
#include "storage/yuy2_converter.h"

namespace player {

namespace {

// The level the shared converter gives the grey of luma y.
uint8_t GreyLevel(int y) { return storage::CYuy2Converter::Shared().Pixel(y, 128, 128).b; }

// YUY2 packs two pixels into four bytes, Y U Y V, so the buffer needs 2 * w * h bytes and the
// pixel count should be even.
void FillYuy2(uint8_t* p, int w, int h, uint8_t y, uint8_t u, uint8_t v) {
  for (int i = 0; i < w * h / 2; ++i) {
    p[i * 4] = y;
    p[i * 4 + 1] = u;
    p[i * 4 + 2] = y;
    p[i * 4 + 3] = v;
  }
}

TEST(ComposeTiles, PageStartFourPutsChannelFourIntoTileZero) {
  std::vector<std::vector<uint8_t>> frames(kChannelCount, std::vector<uint8_t>(kDecodedFrameBytes));
  ComposeInput in;
  in.width = 80;
  in.height = 60;
  in.layout = LayoutKind::Four;
  in.pageStart = 4;
  in.cells = 4;
  in.tiles = ComputeTileRects(LayoutKind::Four, 80, 60);
  for (int ch = 0; ch < kChannelCount; ++ch) {
    // Luma grows by 10 per channel, so channel 4 has 56 and channel 7 has 86, and no two channels
    // share a grey.
    FillYuy2(frames[ch].data(), 352, 288, static_cast<uint8_t>(16 + ch * 10), 128, 128);
    in.frames[ch] = frames[ch].data();
    in.frameWidth[ch] = 352;
    in.frameHeight[ch] = 288;
  }
  std::vector<uint8_t> image(80 * 60 * 3);
  ASSERT_TRUE(ComposeTiles(in, image.data(), image.size(), 0x050505));
  // Rows are 80 pixels of three bytes without padding. The first byte is blue, which equals the
  // other two in a grey.
  auto grey = [&](int x, int y) { return image[(y * 80 + x) * 3]; };
  EXPECT_EQ(grey(10, 10), GreyLevel(16 + 40));  // channel 4
  EXPECT_EQ(grey(70, 50), GreyLevel(16 + 70));  // channel 7
}

TEST(ComposeTiles, UnusableSizesAreSkippedOrRefused) {
  std::vector<uint8_t> frame(kDecodedFrameBytes, 0xFF);
  ComposeInput in;
  in.width = 40;
  in.height = 30;
  in.layout = LayoutKind::One;
  in.cells = 1;
  in.frames[0] = frame.data();
  in.frameWidth[0] = 4000;  // from a damaged recording
  in.frameHeight[0] = 3000;
  std::vector<uint8_t> image(40 * 30 * 3);
  // The unusable frame does not fail the call; its cell takes the background instead. The colour's
  // low byte 0x33 comes first in memory and 0x11 third.
  ASSERT_TRUE(ComposeTiles(in, image.data(), image.size(), 0x112233));
  EXPECT_EQ(image[0], 0x33);
  EXPECT_EQ(image[2], 0x11);
  // The image needs 40 * 30 * 3 = 3600 bytes, so 3599 is refused.
  EXPECT_FALSE(ComposeTiles(in, image.data(), image.size() - 1, 0));
}

TEST(PlaybackContext, StopAllWhileBothEnginesTick) {
  auto dev = std::make_shared<RecordingWaveDevice::State>();
  CPlaybackContext ctx(std::make_unique<RecordingWaveDevice>(dev));
  ASSERT_TRUE(ctx.Ready());
  EngineRig rig(kVolHeaderBytes);
  FakeDisk disk;
  disk.seconds = 1000;
  disk.audio[0] = true;
  ThreadTimer hddTimer, dvrTimer;
  HddPlayerDeps hd = rig.Hdd(disk, ctx);
  hd.services.timer = &hddTimer;
  CHddPlayer hdd(hd);
  FakeFolder folder;
  folder.AddFile(BuildChannelHourPath("R", 2026, 1, 2, 3, 0), 0);
  // A frame each 40 ms (400000 ticks of 100 ns) with a key frame every 25th makes 40 seconds, so
  // the folder engine is still playing after the few ticks awaited below.
  for (int i = 0; i < 1000; ++i)
    folder.Add(0, i % 25 ? kFrameVideo : kFrameKeyVideo, storage::FileTime::FromTicks(1000000000ULL + i * 400000ULL));
  DvrPlayerDeps dd = rig.Dvr(folder, ctx);
  dd.services.timer = &dvrTimer;
  CDvrPlayer dvr(dd);
  // StopAll reaches the engines through this registration.
  ctx.SetEngine(ActiveSource::RecorderDisk, &hdd);
  ctx.SetEngine(ActiveSource::RecordFolder, &dvr);
  ASSERT_EQ(hdd.OpenEvent(0), 1);
  ASSERT_TRUE(dvr.Open("R", 2026, 1, 2, 3));
  hdd.Play();
  dvr.Play();
  while (hddTimer.ticks < 5 || dvrTimer.ticks < 5) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  bool diskClosed = false;
  // The callback lets the owner close the disk as part of the shutdown. By the time StopAll
  // returns, it has run, both timers have stopped, and the wave-out and both sources are closed.
  ctx.StopAll([&] { diskClosed = true; });
  EXPECT_TRUE(diskClosed);
  EXPECT_FALSE(ctx.WaveOut().IsOpen());
  EXPECT_FALSE(hddTimer.IsRunning());
  EXPECT_FALSE(dvrTimer.IsRunning());
  EXPECT_FALSE(hdd.IsOpened());
  EXPECT_FALSE(folder.open[0]);
}

TEST(PlaybackContext, ComposeViewTakesThePageOfTheRegisteredEngine) {
  CPlaybackContext ctx(nullptr);
  ASSERT_TRUE(ctx.Ready());
  EngineRig rig;
  rig.output.width = 80;
  rig.output.height = 60;
  FakeFolder folder;
  for (int ch = 0; ch < 7; ++ch) {  // channel 7 has no file
    folder.AddFile(BuildChannelHourPath("R", 2026, 1, 2, 3, ch), ch);
    folder.Add(ch, kFrameKeyVideo, storage::FileTime::FromTicks(1000000000ULL));
  }
  CDvrPlayer dvr(rig.Dvr(folder, ctx));
  ctx.SetEngine(ActiveSource::RecordFolder, &dvr);
  ASSERT_TRUE(dvr.Open("R", 2026, 1, 2, 3));
  // Selecting first matters: the Four layout then opens on the group holding channel 5, which is
  // 4..7.
  dvr.SelectChannel(5);
  dvr.SetLayout(LayoutKind::Four);
  ASSERT_EQ(dvr.PageStart(), 4);
  // Channel 7's buffer is filled too, so the background in tile 3 shows that a missing file
  // decides it, not the buffer's content.
  for (int ch = 0; ch < kChannelCount; ++ch)
    FillYuy2(ctx.Buffers().Decoded(ch), 352, 288, static_cast<uint8_t>(16 + ch * 10), 128, 128);

  std::vector<uint8_t> image;
  int w = 0, h = 0;
  ASSERT_TRUE(ctx.ComposeView(ActiveSource::RecordFolder, image, w, h, 0x050505));
  ASSERT_EQ(w, 80);
  ASSERT_EQ(h, 60);
  auto blue = [&](int x, int y) { return image[(y * 80 + x) * 3]; };
  EXPECT_EQ(blue(10, 10), GreyLevel(16 + 40));  // tile 0: channel 4
  EXPECT_EQ(blue(70, 10), GreyLevel(16 + 50));  // tile 1: channel 5
  EXPECT_EQ(blue(70, 50), 0x05);                // tile 3: channel 7, no file
  // No engine is registered for the recorder disk.
  EXPECT_FALSE(ctx.ComposeView(ActiveSource::RecorderDisk, image, w, h, 0));
}

TEST(PlaybackContext, ComposeViewOfNoSourceFails) {
  CPlaybackContext ctx(nullptr);
  std::vector<uint8_t> image;
  int w = 0, h = 0;
  EXPECT_FALSE(ctx.ComposeView(ActiveSource::None, image, w, h, 0));
  EXPECT_FALSE(ctx.ComposeView(ActiveSource::Reserved, image, w, h, 0));
  // A registered engine that has opened nothing composes nothing either.
  EngineRig rig;
  FakeFolder folder;
  CDvrPlayer dvr(rig.Dvr(folder, ctx));
  ctx.SetEngine(ActiveSource::RecordFolder, &dvr);
  EXPECT_FALSE(ctx.ComposeView(ActiveSource::RecordFolder, image, w, h, 0));
  // None of the refused calls has resized the caller's image.
  EXPECT_TRUE(image.empty());
}

}  // namespace

}  // namespace player
