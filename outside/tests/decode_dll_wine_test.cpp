// "decode.dll": 'INT$' frames (29-byte VOL header + VOP) decode per channel to
// the same pictures as ffmpeg gives (its 4:2:0 planes against the YUY2's);
// bounds and bad input.
#include <cstdio>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "base/testing/file_bytes.h"
#include "base/testing/scratch_dir.h"
#include "outside/include/decode_dll.h"
#include "fixtures/mpeg4_samples.h"
#include "outside/testing/standin_library.h"
#include "storage/vol_header.h"
#include "outside/testing/test_pictures.h"

namespace {

// The VOL header is built from the sample's own size, so each frame states its picture size before
// the VOP. The index k must be below sample.vops.size(), as nothing checks it here.
std::vector<uint8_t> IntFrame(const fixtures::Mpeg4Sample& sample, size_t k) {
  const storage::VolHeader vol = storage::BuildVolHeader(sample.width, sample.height);
  std::vector<uint8_t> frame(vol.begin(), vol.end());
  frame.insert(frame.end(), sample.vops[k].begin(), sample.vops[k].end());
  return frame;
}

class DecodeDll : public ::testing::Test {
 protected:
  void SetUp() override {
    init_ = library_.Bind<DecodeDll_Init_fn>("Init");
    decode_ = library_.Bind<DecodeDll_Decode_fn>("Decode");
    release_ = library_.Bind<DecodeDll_Release_fn>("Release");
    // A fatal failure in SetUp makes googletest skip the test body, so the tests may call the
    // three pointers without checking them.
    ASSERT_TRUE(init_ && decode_ && release_);
  }
  StandinLibrary library_{"decode.dll"};
  DecodeDll_Init_fn init_ = nullptr;
  DecodeDll_Decode_fn decode_ = nullptr;
  DecodeDll_Release_fn release_ = nullptr;
};

TEST_F(DecodeDll, IntFramesMatchFfmpegOnAHighChannel) {
  const fixtures::Mpeg4Sample& sample = fixtures::SampleForSize(352, 288);
  const std::vector<uint8_t> reference =
      base::testing::ReadFileBytes(base::testing::ProgramPath(OUTSIDE_REFERENCE_I420));
  // YUY2 takes 2 bytes a pixel and I420 takes 1.5, so a picture is 202,752 bytes from the decoder
  // and 152,064 in the reference.
  const size_t picture = 352 * 288 * 2;
  const size_t planes = 352 * 288 * 3 / 2;
  // The slices below index the reference without a bounds check and rely on this size, and on the
  // sample holding at least 12 VOPs.
  ASSERT_EQ(reference.size(), planes * sample.vops.size());
  // The last valid channel: DECODE_DLL_CHANNELS itself is refused by Init.
  const int channel = DECODE_DLL_CHANNELS - 1;
  ASSERT_EQ(init_(1, 352, 288, channel), DECODE_DLL_OK);
  std::vector<uint8_t> out(picture);
  // The VOPs go through one channel in stream order, because a predicted VOP in MPEG-4 builds on
  // pictures decoded before it.
  for (size_t k = 0; k < 12; ++k) {
    const std::vector<uint8_t> frame = IntFrame(sample, k);
    ASSERT_EQ(decode_(frame.data(), out.data(), int(frame.size()), channel), DECODE_DLL_OK) << k;
    const std::vector<uint8_t> want(reference.begin() + k * planes, reference.begin() + (k + 1) * planes);
    // The YUY2 output has twice the chroma rows of the reference, so it is brought to I420 first.
    // A PSNR floor is used instead of equality to leave room for small differences.
    EXPECT_GE(outside_test::Psnr(outside_test::Yuy2ToI420(out, 352, 288), want), 45.0) << k;
  }
  EXPECT_EQ(release_(channel), DECODE_DLL_OK);
}

TEST_F(DecodeDll, SizeChangeThroughReleaseAndInit) {
  const fixtures::Mpeg4Sample& small = fixtures::SampleForSize(352, 240);
  const fixtures::Mpeg4Sample& wide = fixtures::SampleForSize(720, 288);
  std::vector<uint8_t> out(720 * 576 * 2);
  ASSERT_EQ(init_(1, 352, 240, 0), DECODE_DLL_OK);
  std::vector<uint8_t> frame = IntFrame(small, 0);
  EXPECT_EQ(decode_(frame.data(), out.data(), int(frame.size()), 0), DECODE_DLL_OK);
  frame = IntFrame(wide, 0);
  // Larger than the Init size: refused, nothing written past 352 x 240 x 2.
  std::vector<uint8_t> guarded(352 * 240 * 2 + 64, 0x77);
  // The buffer holds exactly one 352 x 240 picture (168,960 bytes) plus 64 guard bytes, and a
  // write past the Init size would change the 0x77 there.
  EXPECT_EQ(decode_(frame.data(), guarded.data(), int(frame.size()), 0), DECODE_DLL_ERR_TOO_LARGE);
  for (size_t i = 352 * 240 * 2; i < guarded.size(); ++i) {
    ASSERT_EQ(guarded[i], 0x77);
  }
  release_(0);
  ASSERT_EQ(init_(1, 720, 288, 0), DECODE_DLL_OK);
  // This is the very frame refused above, so its acceptance now shows that the limit comes from
  // the size given to Init.
  EXPECT_EQ(decode_(frame.data(), out.data(), int(frame.size()), 0), DECODE_DLL_OK);
  // A picture smaller than the Init size fills the whole buffer: the picture
  // at the top left, black beside and below it, nothing of an older one.
  std::vector<uint8_t> stale(720 * 288 * 2, 0x77);
  frame = IntFrame(small, 0);
  EXPECT_EQ(decode_(frame.data(), stale.data(), int(frame.size()), 0), DECODE_DLL_OK);
  for (size_t y = 0; y < 288; ++y) {
    for (size_t x = 0; x < 720; ++x) {
      const uint8_t* p = &stale[(y * 720 + x) * 2];
      // Outside the 352 x 240 picture each pixel must be luma 16 and chroma 128, which is video
      // black. For x = 352, y = 0 the bytes checked are 704 and 705.
      if (y >= 240 || x >= 352) {
        ASSERT_EQ(p[0], 16) << x << "," << y;
        ASSERT_EQ(p[1], 128) << x << "," << y;
      } else {
        // Only both bytes still being 0x77 counts as unwritten, since one decoded byte can have
        // that value by chance.
        ASSERT_FALSE(p[0] == 0x77 && p[1] == 0x77) << x << "," << y;
      }
    }
  }
  release_(0);
}

TEST_F(DecodeDll, BadCallsAndBadFramesGiveErrors) {
  std::vector<uint8_t> out(352 * 288 * 2);
  const uint8_t junk[4] = {1, 2, 3, 4};
  EXPECT_EQ(init_(1, 352, 288, DECODE_DLL_CHANNELS), DECODE_DLL_ERR_CHANNEL);
  EXPECT_EQ(init_(1, 0, 288, 1), DECODE_DLL_ERR_PARAM);
  EXPECT_EQ(decode_(junk, out.data(), 4, 5), DECODE_DLL_ERR_CHANNEL);  // never initialised
  EXPECT_EQ(decode_(junk, out.data(), 4, -1), DECODE_DLL_ERR_CHANNEL);
  ASSERT_EQ(init_(1, 352, 288, 2), DECODE_DLL_OK);
  EXPECT_EQ(decode_(nullptr, out.data(), 4, 2), DECODE_DLL_ERR_PARAM);
  EXPECT_EQ(decode_(junk, out.data(), 0, 2), DECODE_DLL_ERR_PARAM);
  const std::vector<uint8_t> frame = IntFrame(fixtures::SampleForSize(352, 288), 0);
  std::mt19937 random(5);
  for (int round = 0; round < 20; ++round) {
    // Adding 1 after the modulo keeps the length between 1 and the full frame: round 0 gives 1
    // byte, round 1 gives 62. Odd rounds then replace the cut data with random bytes from the
    // fixed seed.
    std::vector<uint8_t> data(frame.begin(), frame.begin() + 1 + (round * 61) % frame.size());
    if (round % 2) {
      for (auto& b : data) {
        b = uint8_t(random());
      }
    }
    const int result = decode_(data.data(), out.data(), int(data.size()), 2);
    // A cut or random frame may still decode, so success is accepted next to the decode error, but
    // no other status is.
    EXPECT_TRUE(result == DECODE_DLL_OK || result == DECODE_DLL_ERR_DECODE) << result;
  }
  // The whole frame must still decode on the same channel after all the damaged ones.
  EXPECT_EQ(decode_(frame.data(), out.data(), int(frame.size()), 2), DECODE_DLL_OK);
  release_(2);
}

}  // namespace
