// The AVI writer under Wine with the real AVIFile library and the XviD
// compressor stand-in. The files are read back by the test tree's own RIFF
// reader here and by ffprobe afterwards (avi_writer_native_test).
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "base/endian.h"
#include "base/testing/file_bytes.h"
#include "base/testing/scratch_dir.h"
#include "player/shared/avi_writer.h"
#include "player/shared/win32/vfw_avi_file_api.h"
#include "player/testing/avi_riff_reader.h"

namespace player {
namespace {

using base::testing::FileExists;
using base::testing::ScratchDir;

// A moving gradient, bottom-up 24-bit rows without padding.
std::vector<uint8_t> Picture(int w, int h, int i) {
  std::vector<uint8_t> p(size_t(w) * h * 3);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* px = &p[(size_t(y) * w + x) * 3];
      px[0] = uint8_t(x * 2 + i * 5);
      px[1] = uint8_t(y * 2);
      px[2] = uint8_t((x + y + i * 3) & 0xFF);
    }
  return p;
}

DibInfoHeader Format24(int w, int h) {
  DibInfoHeader f;
  f.biSize = 40;
  f.biWidth = w;
  f.biHeight = h;
  f.biPlanes = 1;
  f.biBitCount = 24;
  f.biSizeImage = uint32_t(h * ((w * 24 + 7) / 8));
  return f;
}

const AviAudioFormat kPcm8k{1, 8000, 16};

// The real library with one change: the compressor asked for is one that no
// one has installed.
class UninstalledCompressorApi : public VfwAviFileApi {
 public:
  long MakeCompressedStream(AviHandle source, const AviCompressOptions& options, AviHandle* compressed) override {
    AviCompressOptions o = options;
    o.handler = MakeFourCc('N', 'O', 'N', 'E');
    return VfwAviFileApi::MakeCompressedStream(source, o, compressed);
  }
};

TEST(AviWriterWine, WritesKeyFramesAudioAndTheRateGivenAtClose) {
  // For the native check after this test (player/tests/CMakeLists.txt names the file).
  const std::string path = base::testing::HandoffPath(PLAYER_AVI_WRITER_FILE);
  DeleteFileA(path.c_str());
  constexpr int kW = 160, kH = 120, kFrames = 25;
  VfwAviFileApi api;
  {
    CAviWriter writer(api);
    ASSERT_TRUE(writer.HasCompressorState());
    const DibInfoHeader f = Format24(kW, kH);
    ASSERT_EQ(writer.Open(path, 3, 6750, kW, kH, 300, &f, &kPcm8k, 1000), kAviOk);
    std::vector<uint8_t> second(16000);
    for (size_t i = 0; i < second.size(); i += 2) base::StoreLe16(&second[i], uint16_t((i * 37) & 0x7FFF));
    for (int i = 0; i < kFrames; ++i) {
      // Not one frame is marked key by the caller: the first is key anyway.
      const auto picture = Picture(kW, kH, i);
      ASSERT_EQ(writer.WriteVideoFrame(picture.data(), false), kAviOk) << i;
      if (i % 10 == 0) ASSERT_EQ(writer.WriteAudio(second.data(), second.size()), kAviOk);
    }
    EXPECT_EQ(writer.Close(12), kAviOk);
  }
  const testing::AviFileRead avi = testing::ReadAviFile(path);
  ASSERT_TRUE(avi.ok) << avi.error;
  ASSERT_EQ(avi.streamHeaders.size(), 2u);
  const auto& v = avi.streamHeaders[0];
  EXPECT_EQ(v.type, "vids");
  EXPECT_EQ(v.headerOffset + 24, kAviFirstStreamRateOffset);
  EXPECT_EQ(v.scale, 100u);
  EXPECT_EQ(v.rate, 1200u);
  EXPECT_EQ(v.length, uint32_t(kFrames));
  EXPECT_EQ(avi.microSecPerFrame, 83333u);
  EXPECT_EQ(avi.width, uint32_t(kW));
  EXPECT_EQ(avi.height, uint32_t(kH));
  ASSERT_EQ(v.format.size(), 40u);
  EXPECT_EQ(base::LoadLe32(&v.format[16]), MakeFourCc('X', 'V', 'I', 'D'));
  EXPECT_EQ(avi.ChunksOf(0).size(), size_t(kFrames));
  const auto videoIndex = avi.IndexOf(0);
  ASSERT_EQ(videoIndex.size(), size_t(kFrames));
  // A key frame every 10 frames, the first one included.
  for (int i = 0; i < kFrames; ++i)
    EXPECT_EQ((videoIndex[i].flags & kAviIndexKeyFrame) != 0, i % 10 == 0) << "frame " << i;

  const auto& a = avi.streamHeaders[1];
  EXPECT_EQ(a.type, "auds");
  EXPECT_EQ(a.scale, 2u);
  EXPECT_EQ(a.rate, 16000u);
  EXPECT_EQ(a.sampleSize, 2u);
  // Three seconds of audio. The length field is the library's business: it
  // counts samples on Windows and written blocks under Wine.
  EXPECT_TRUE(a.length == 24000u || a.length == 3u) << a.length;
  ASSERT_GE(a.format.size(), 16u);
  EXPECT_EQ(base::LoadLe16(&a.format[0]), 1u);
  EXPECT_EQ(base::LoadLe16(&a.format[2]), 1u);
  EXPECT_EQ(base::LoadLe32(&a.format[4]), 8000u);
  EXPECT_EQ(base::LoadLe32(&a.format[8]), 16000u);
  EXPECT_EQ(base::LoadLe16(&a.format[12]), 2u);
  EXPECT_EQ(base::LoadLe16(&a.format[14]), 16u);
  uint64_t audioBytes = 0;
  for (const auto& c : avi.ChunksOf(1)) audioBytes += c.size;
  EXPECT_EQ(audioBytes, 48000u);
}

TEST(AviWriterWine, EdgeCasesOfOpenAndClose) {
  VfwAviFileApi api;
  CAviWriter writer(api);
  const DibInfoHeader f = Format24(64, 48);
  const ScratchDir scratch;

  // Zero frames: no file is left.
  const std::string empty = scratch.Path("empty.avi");
  ASSERT_EQ(writer.Open(empty, 3, 6750, 64, 48, 300, &f, &kPcm8k, 1000), kAviOk);
  EXPECT_EQ(writer.Close(30), kAviOk);
  EXPECT_FALSE(FileExists(empty));

  // Width 0: 404 and no file.
  const std::string refused = scratch.Path("width0.avi");
  EXPECT_EQ(writer.Open(refused, 3, 6750, 0, 48, 300, nullptr, &kPcm8k, 1000), kAviBadSize);
  EXPECT_FALSE(FileExists(refused));

  // A folder that does not exist.
  EXPECT_EQ(writer.Open(scratch.Path("no/such/folder/x.avi"), 3, 6750, 64, 48, 300, &f, &kPcm8k, 1000),
            kAviFileOpenFailed);
}

TEST(AviWriterWine, NoInstalledCompressorGives603) {
  UninstalledCompressorApi api;
  CAviWriter writer(api);
  const ScratchDir scratch;
  const std::string path = scratch.Path("nocodec.avi");
  const DibInfoHeader f = Format24(64, 48);
  EXPECT_EQ(writer.Open(path, 3, 6750, 64, 48, 300, &f, &kPcm8k, 1000), kAviCompressorFailed);
  EXPECT_EQ(writer.State(), 0);
}

TEST(AviWriterWine, DisplayStatusIsHiddenWhileAWriterLivesAndGivenBack) {
  VfwAviFileApi api;
  ASSERT_TRUE(api.WriteCodecDisplayStatus(1));
  {
    CAviWriter writer(api);
    uint32_t value = 7;
    ASSERT_TRUE(api.ReadCodecDisplayStatus(&value));
    EXPECT_EQ(value, 0u);
  }
  uint32_t value = 7;
  ASSERT_TRUE(api.ReadCodecDisplayStatus(&value));
  EXPECT_EQ(value, 1u);
  api.DeleteCodecDisplayStatus();
}

}  // namespace
}  // namespace player
