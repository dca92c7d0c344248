// The OpenDML writer with real XviD frames, as the speed exports make them:
// a moving picture encoded through the codec dispatcher (OrvCodec51 over the
// XviD stand-ins) and written frame by frame. The file is checked here by an
// independent reader, and natively afterwards by ffprobe and `ffmpeg -c
// copy` (check_avi_with_ffmpeg.py, on the frames saved beside it).
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "codec/dispatcher/orv_codec51.h"
#include "base/testing/file_bytes.h"
#include "base/testing/scratch_dir.h"
#include "enhancer/odml_avi_writer.h"
#include "enhancer/testing/avi_layout.h"

namespace enhancer {
namespace {

constexpr int kWidth = 352, kHeight = 288, kFrames = 150;

std::vector<uint8_t> MovingPicture(int frame) {
  std::vector<uint8_t> picture(kWidth * kHeight * 2);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const bool square = x >= 20 + 2 * frame && x < 100 + 2 * frame && y >= 40 + frame && y < 120 + frame;
      uint8_t* p = &picture[(size_t(y) * kWidth + x) * 2];
      p[0] = uint8_t(square ? 230 : 30 + (x + y + frame) % 160);
      p[1] = uint8_t((x & 1) == 0 ? 100 + y / 3 : 150 - x / 6);
    }
  return picture;
}

TEST(OdmlXvid, DispatcherFramesMakeAFileOthersReadExactly) {
  ASSERT_EQ(ORV_CodecInit(0, 0), ORV_OK);
  CodecHandle* encoder = ORV_AcquireCodec4CC(ORV_FOURCC('X', 'V', 'I', 'D'), ORV_MODE_ENCODE);
  ASSERT_NE(encoder, nullptr) << "the XviD stand-ins are not beside the dispatcher";
  CodecParams params;
  std::memset(&params, 0, sizeof params);
  params.size = sizeof params;
  ASSERT_EQ(ORV_GetParam(encoder, &params), ORV_OK);
  params.format = ORV_FOURCC('Y', 'U', 'Y', '2');
  params.width = kWidth;
  params.height = kHeight;
  params.quality = 80;
  params.keyInterval = 25;
  ASSERT_EQ(ORV_SetParam(encoder, &params), ORV_OK);
  ASSERT_EQ(ORV_EncodeStart(encoder), ORV_OK);

  // For the native check after this test (enhancer/tests/CMakeLists.txt names the file).
  const std::string path = base::testing::HandoffPath(ENHANCER_ODML_XVID_FILE);
  AviWriterConfig config;
  config.videoFourcc = ORV_FOURCC('X', 'V', 'I', 'D');
  config.width = kWidth;
  config.height = kHeight;
  std::vector<std::vector<uint8_t>> frames;
  std::vector<bool> keys;
  {
    COdmlAviWriter writer(path, config);
    ASSERT_TRUE(writer.IsOpen());
    std::vector<uint8_t> out(kWidth * kHeight * 4);
    for (int i = 0; i < kFrames; ++i) {
      std::vector<uint8_t> source = MovingPicture(i);
      int length = int(out.size());
      int key = i == 0 ? 1 : 0;
      ASSERT_EQ(ORV_EncodeFrame(encoder, source.data(), out.data(), &length, &key), ORV_OK) << i;
      ASSERT_GT(length, 0);
      frames.emplace_back(out.begin(), out.begin() + length);
      keys.push_back(key != 0);
      uint8_t tag[8] = {};
      std::memcpy(tag, &i, sizeof i);
      ASSERT_EQ(writer.WriteVideoChunk(frames.back().data(), uint32_t(length), tag, key != 0), AviWriteResult::kOk);
    }
    writer.SetVideoRate(2500);  // 25 frames per second
    ASSERT_EQ(writer.Close(), AviWriteResult::kOk);
  }
  EXPECT_EQ(ORV_EncodeEnd(encoder), ORV_OK);
  ORV_ReleaseCodec(encoder);
  ORV_CodecClose();
  EXPECT_TRUE(keys.front());
  int keyCount = 0;
  for (bool k : keys) keyCount += k;
  EXPECT_GT(keyCount, 1);
  EXPECT_LT(keyCount, kFrames);

  const std::vector<uint8_t> bytes = base::testing::ReadFileBytes(path);
  const testing::AviLayout layout = testing::ReadAviLayout(bytes);
  for (const std::string& problem : testing::CheckAviConsistency(layout, bytes.size())) ADD_FAILURE() << problem;
  ASSERT_EQ(layout.frames.size(), size_t(kFrames));
  for (int i = 0; i < kFrames; ++i) {
    EXPECT_EQ(layout.ix00[0][size_t(i)].key, keys[size_t(i)]) << i;
    int tagged = 0;
    std::memcpy(&tagged, layout.ix00[0][size_t(i)].tag, sizeof tagged);
    EXPECT_EQ(tagged, i);
    EXPECT_EQ(
        std::memcmp(&bytes[layout.frames[size_t(i)].dataOffset], frames[size_t(i)].data(), frames[size_t(i)].size()), 0)
        << i;
  }
  EXPECT_EQ(layout.compression, ORV_FOURCC('X', 'V', 'I', 'D'));
  EXPECT_EQ(layout.videoRate, 2500u);
  // For the native check with ffprobe and ffmpeg.
  ASSERT_TRUE(testing::SaveFramesForCheck(path + ".frames", frames, keys));
}

}  // namespace
}  // namespace enhancer
