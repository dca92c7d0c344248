// CMPEG1Encoder of "MPEG1Encoder.dll", linked by its exports as the exporters
// link it. The stream written here is checked natively with ffprobe
// afterwards (frame count and size: mpeg1_stream_native_test.sh).
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/testing/scratch_dir.h"
#include "outside/include/mpeg1_encoder.h"
#include "outside/testing/test_pictures.h"

namespace {

TEST(Mpeg1EncoderWine, WritesThirtyFramesOfTheGivenSize) {
  CMPEG1Encoder encoder;
  // For the native check after this test (outside/CMakeLists.txt names the file).
  std::string path = base::testing::HandoffPath(OUTSIDE_MPEG1_EXPORT);
  ASSERT_TRUE(encoder.Init(352, 288, &path[0], 32, 300));
  for (int i = 0; i < 30; ++i) {
    std::vector<uint8_t> frame = outside_test::MakeBgrFrame(352, 288, i);
    EXPECT_TRUE(encoder.EncodeVideoFrame(reinterpret_cast<char*>(frame.data()))) << i;
  }
  encoder.Close();
  encoder.Close();  // a second Close does nothing
}

TEST(Mpeg1EncoderWine, RefusesBadSizesPathsAndUnopenedUse) {
  CMPEG1Encoder encoder;
  const base::testing::ScratchDir scratch;
  std::string path = scratch.Path("refused.mpg");
  std::string no_folder = scratch.Path("no/such/folder/x.mpg");
  char empty[] = "";
  EXPECT_FALSE(encoder.Init(0, 288, &path[0], 32, 300));
  EXPECT_FALSE(encoder.Init(351, 288, &path[0], 32, 300));
  EXPECT_FALSE(encoder.Init(352, 288, empty, 32, 300));
  EXPECT_FALSE(encoder.Init(352, 288, nullptr, 32, 300));
  EXPECT_FALSE(encoder.Init(352, 288, &no_folder[0], 32, 300));
  std::vector<char> frame(352 * 288 * 3);
  EXPECT_FALSE(encoder.EncodeVideoFrame(frame.data()));
}

}  // namespace
