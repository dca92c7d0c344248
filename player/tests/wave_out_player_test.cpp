#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "player/testing/engine_fakes.h"
#include "player/playback/wave_out_player.h"

namespace player {

namespace {

struct WaveOutFixture : ::testing::Test {
  std::shared_ptr<RecordingWaveDevice::State> dev = std::make_shared<RecordingWaveDevice::State>();
  CWaveOutPlayer player{std::make_unique<RecordingWaveDevice>(dev)};
  std::vector<uint8_t> Bytes(size_t n, uint8_t v) { return std::vector<uint8_t>(n, v); }
};

TEST_F(WaveOutFixture, SendsOnlyFullBuffersInRingOrder) {
  ASSERT_EQ(player.Open(CWaveOutPlayer::kPcm, 16000, 4), 1);
  auto half = Bytes(8000, 1);
  player.Write(half.data(), half.size());
  EXPECT_TRUE(dev->played.empty());
  player.Write(half.data(), half.size());
  ASSERT_EQ(dev->played.size(), 1u);
  EXPECT_EQ(dev->played[0].size(), 16000u);

  auto big = Bytes(40000, 2);
  player.Write(big.data(), big.size());
  EXPECT_EQ(dev->played.size(), 3u);  // two more full buffers, 8,000 bytes wait in the third
  auto rest = Bytes(8000, 3);
  player.Write(rest.data(), rest.size());
  ASSERT_EQ(dev->played.size(), 4u);
  EXPECT_EQ(dev->played[3][7999], 2);
  EXPECT_EQ(dev->played[3][8000], 3);
}

TEST_F(WaveOutFixture, FormatsOfTheTwoKinds) {
  player.Open(CWaveOutPlayer::kMuLaw, 8000, 8);
  EXPECT_EQ(dev->format.formatTag, 7);
  EXPECT_EQ(dev->format.bitsPerSample, 8);
  EXPECT_EQ(dev->format.bytesPerSecond, 8000u);
  player.OpenIfChanged(CWaveOutPlayer::kPcm, 16000, 4);
  EXPECT_EQ(dev->format.formatTag, 1);
  EXPECT_EQ(dev->format.blockAlign, 2);
  EXPECT_EQ(dev->format.bytesPerSecond, 16000u);
  EXPECT_EQ(dev->opens, 2);
}

TEST_F(WaveOutFixture, SameKindAndSizeKeepsTheDeviceAndItsQueuedAudio) {
  player.Open(CWaveOutPlayer::kPcm, 16000, 4);
  auto part = Bytes(10000, 5);
  player.Write(part.data(), part.size());
  player.OpenIfChanged(CWaveOutPlayer::kPcm, 16000, 8);
  EXPECT_EQ(dev->opens, 1);
  player.Write(part.data(), part.size());
  EXPECT_EQ(dev->played.size(), 1u);
}

TEST_F(WaveOutFixture, VolumeRoundTrip) {
  player.Open(CWaveOutPlayer::kPcm, 16000, 4);
  player.SetVolume(50);
  EXPECT_EQ(dev->volume, (32767u << 16) | 32767u);
  EXPECT_EQ(player.GetVolume(), 49);
}

TEST_F(WaveOutFixture, ClosedPlayerIsSilentAndSafe) {
  auto data = Bytes(20000, 1);
  player.Write(data.data(), data.size());
  player.Reset();
  player.SetVolume(10);
  EXPECT_EQ(player.GetVolume(), 0);
  EXPECT_TRUE(dev->played.empty());
}

TEST_F(WaveOutFixture, FailedOpenIsTriedAgain) {
  dev->failOpens = 1;
  EXPECT_EQ(player.Open(CWaveOutPlayer::kPcm, 16000, 4), 0);
  EXPECT_FALSE(player.IsOpen());
  // Same kind and size: still reopened, since no device is open.
  EXPECT_EQ(player.OpenIfChanged(CWaveOutPlayer::kPcm, 16000, 4), 1);
  EXPECT_TRUE(player.IsOpen());
}

TEST_F(WaveOutFixture, BufferCountIsLimitedToTheSlots) {
  EXPECT_EQ(player.Open(CWaveOutPlayer::kPcm, 100, 40), 1);
  EXPECT_EQ(player.BufferCount(), 16);
  player.Close();
  EXPECT_EQ(player.Open(CWaveOutPlayer::kPcm, 0, 4), 0);
  EXPECT_EQ(player.Open(CWaveOutPlayer::kPcm, 100, 0), 0);
}

TEST_F(WaveOutFixture, BufferHeldByTheDeviceIsNotOverwritten) {
  dev->holdBuffers = true;
  player.Open(CWaveOutPlayer::kPcm, 100, 2);
  auto a = Bytes(100, 0xA), b = Bytes(100, 0xB), c = Bytes(100, 0xC);
  player.Write(a.data(), 100);
  player.Write(b.data(), 100);
  uint8_t* slot0 = dev->slots.at(0).first;
  player.Write(c.data(), 100);  // both buffers still queued: dropped
  EXPECT_EQ(slot0[0], 0xA);
  EXPECT_EQ(player.DroppedBytes(), 100u);
  EXPECT_EQ(dev->played.size(), 2u);
  player.Reset();  // the device hands everything back
  player.Write(c.data(), 100);
  EXPECT_EQ(dev->played.size(), 3u);
  EXPECT_EQ(dev->played[2][0], 0xC);
}

// A writer thread fills the ring with a numbered stream of 32-bit words
// while the other thread resets it. A reset drops what is half filled, so
// every buffer the device gets holds consecutive words written after the
// last reset: never words from before it, nor bytes left from an older fill.
TEST_F(WaveOutFixture, ConcurrentWriteAndResetStayConsistent) {
  player.Open(CWaveOutPlayer::kPcm, 1000, 4);
  std::atomic<bool> stop{false};
  std::atomic<int> chunks{0};
  std::thread writer([&] {
    uint32_t word = 0;
    std::vector<uint8_t> chunk(700);
    while (!stop) {
      for (size_t i = 0; i < chunk.size(); i += 4, ++word) std::memcpy(&chunk[i], &word, 4);
      player.Write(chunk.data(), chunk.size());
      ++chunks;
    }
  });
  // One to three writes between two resets: some buffers fill, some not.
  for (int i = 0; i < 2000; ++i) {
    player.Reset();
    const int seen = chunks;
    while (chunks < seen + 1 + i % 3) std::this_thread::yield();
  }
  stop = true;
  writer.join();
  ASSERT_FALSE(dev->played.empty());
  int broken = 0;
  for (const auto& buf : dev->played) {
    ASSERT_EQ(buf.size(), 1000u);
    uint32_t first;
    std::memcpy(&first, buf.data(), 4);
    for (size_t i = 4; i < buf.size(); i += 4) {
      uint32_t w;
      std::memcpy(&w, &buf[i], 4);
      if (w != first + i / 4) {
        ++broken;
        break;
      }
    }
  }
  EXPECT_EQ(broken, 0) << "of " << dev->played.size() << " buffers";
}

}  // namespace

}  // namespace player
