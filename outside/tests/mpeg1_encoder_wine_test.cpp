// CMPEG1Encoder of "MPEG1Encoder.dll", linked by its exports as the exporters
// link it. The stream written here is checked natively with ffprobe
// afterwards (frame count and size).
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "outside/include/mpeg1_encoder.h"
#include "outside/tests/test_pictures.h"

namespace {

const std::string kScratch = std::string("Z:") + SUITE_TEST_SCRATCH;

TEST(Mpeg1EncoderWine, WritesThirtyFramesOfTheGivenSize) {
  CMPEG1Encoder encoder;
  std::string path = kScratch + "/mpeg1_export.mpg";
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
  std::string path = kScratch + "/mpeg1_refused.mpg";
  std::string no_folder = kScratch + "/no/such/folder/x.mpg";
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
