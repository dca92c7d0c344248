// Real video through a session: MPEG-4 ('XVID' and 'INT$'), H.264 and JPEG
// ('IJPG') frames made by real encoders, streamed by the fake recorder over
// loopback, decoded by the codec host's decoders and the JPEG decoder
// library, and compared byte for byte with a direct decode of the same
// frames through separate decoders.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "fixtures/mpeg4_samples.h"
#include "imgproc/deinterlace.h"
#include "sdk/testing/host_codecs.h"
#include "sdk/testing/session_rig.h"
#include "storage/vol_header.h"

namespace sdk {
namespace {

using testing::FakeFrame;
using testing::FakeRecorderOptions;

// The payload that MakeFakeFrame made is replaced by real coded bytes, while the rest of the
// record stays as it built it. The index given here comes back as extra16 on delivery, so it must
// equal the frame's position in its channel's vector.
FakeFrame Frame(int channel, int index, uint32_t fourcc, int width, int height, bool key,
                std::vector<uint8_t> payload) {
  FakeFrame frame = testing::MakeFakeFrame(channel, index, fourcc, width, height, key);
  frame.payload = std::move(payload);
  return frame;
}

// 'XVID': the encoder's stream header in front of every key VOP.
std::vector<FakeFrame> XvidFrames(int channel, int count) {
  const fixtures::Mpeg4Sample& sample = fixtures::SampleForSize(352, 288);
  std::vector<FakeFrame> frames;
  for (int k = 0; k < count; ++k) {
    // The index is unchecked, so count must not exceed the number of VOPs in the sample.
    const auto& vop = sample.vops[size_t(k)];
    const bool key = fixtures::IsKeyVop(vop);
    // A payload that is not a key frame starts empty and holds its VOP alone, so a decoder has to
    // begin at a key frame to learn the stream's settings.
    std::vector<uint8_t> payload = key ? sample.streamHeader : std::vector<uint8_t>();
    payload.insert(payload.end(), vop.begin(), vop.end());
    frames.push_back(Frame(channel, k, kFourccXvid, 352, 288, key, payload));
  }
  return frames;
}

// 'INT$': the 29-byte VOL header in front of every VOP.
std::vector<FakeFrame> IntFrames(int channel, int count) {
  const fixtures::Mpeg4Sample& sample = fixtures::SampleForSize(720, 288);
  // The header depends on the picture size alone, so one is built and copied in front of each VOP.
  const storage::VolHeader vol = storage::BuildVolHeader(720, 288);
  std::vector<FakeFrame> frames;
  for (int k = 0; k < count; ++k) {
    std::vector<uint8_t> payload(vol.begin(), vol.end());
    payload.insert(payload.end(), sample.vops[size_t(k)].begin(), sample.vops[size_t(k)].end());
    frames.push_back(Frame(channel, k, kFourccInt, 720, 288, fixtures::IsKeyVop(sample.vops[size_t(k)]), payload));
  }
  return frames;
}

std::vector<FakeFrame> H264Frames(int channel, int count) {
  std::vector<std::vector<uint8_t>> pictures;
  for (int k = 0; k < count; ++k) pictures.push_back(testing::MovingPicture(320, 240, k));
  const auto coded = testing::EncodeH264(pictures, 320, 240);
  std::vector<FakeFrame> frames;
  // The loop runs over what the encoder gave back, not over count, so an encoder that holds
  // pictures back yields a shorter stream. The test that uses this checks for 12 frames before it
  // goes on.
  for (size_t k = 0; k < coded.size(); ++k)
    frames.push_back(Frame(channel, int(k), kFourccH264, 320, 240, k == 0, coded[k]));
  return frames;
}

// 'IJPG' of 640 x 480 (blended on delivery), and one of 1280 x 720 whose
// picture does not fit the record: never delivered.
std::vector<FakeFrame> JpegFrames(int channel) {
  std::vector<FakeFrame> frames;
  // Steps of 5 between the pictures make them differ, so a frame delivered under the wrong number
  // fails the comparison.
  for (int k = 0; k < 3; ++k)
    frames.push_back(Frame(channel, k, kFourccIjpg, 640, 480, true,
                           testing::EncodeJpeg(testing::MovingPicture(640, 480, k * 5), 640, 480, 90)));
  frames.push_back(Frame(channel, 3, kFourccIjpg, 1280, 720, true,
                         testing::EncodeJpeg(testing::MovingPicture(1280, 720, 1), 1280, 720, 80)));
  // A normal frame after the oversized one shows that the channel goes on after the drop. It keeps
  // index 4, so the delivered numbers are 0, 1, 2 and 4.
  frames.push_back(Frame(channel, 4, kFourccIjpg, 640, 480, true,
                         testing::EncodeJpeg(testing::MovingPicture(640, 480, 20), 640, 480, 90)));
  return frames;
}

// The pictures a direct decode of one channel's frames gives, in order
// (empty for a frame that gives none), blended as a session delivers them.
std::vector<std::vector<uint8_t>> DirectDecode(const std::vector<FakeFrame>& frames, int intSlot) {
  // This dispatcher is separate from the one the fixture hands to the session, so the two decodes
  // share no codec handle.
  testing::HostDispatcher dispatcher;
  const JpegDecoderEntries tesvik = testing::LinkedTesvik();
  const IntDecoderEntries intDecoder = testing::HostIntDecoder();
  CodecHandle* handle = nullptr;
  CJpegDecoder* jpeg = nullptr;
  std::vector<std::vector<uint8_t>> pictures;
  for (const FakeFrame& frame : frames) {
    const int w = frame.info.width, h = frame.info.height;
    // YUY2 takes two bytes a pixel: 352 x 288 needs 202,752 bytes.
    std::vector<uint8_t> picture(size_t(w) * size_t(h) * 2);
    bool ok = false;
    if (frame.info.codecTag == kFourccInt) {
      // One entry is pushed for each frame, even a failed one, so the list is empty just for the
      // first frame and init runs once. This relies on a channel holding frames of a single codec.
      if (pictures.empty()) intDecoder.init(1, w, h, intSlot);
      ok = intDecoder.decode(frame.payload.data(), picture.data(), int(frame.payload.size()), intSlot) == 0;
    } else if (frame.info.codecTag == kFourccIjpg) {
      if (jpeg == nullptr) jpeg = tesvik.init(nullptr);
      JpegDecodeInfo info{};
      info.format = kFourccYuy2;
      const int size = int(frame.payload.size());
      const uint8_t* decoded = tesvik.decode(jpeg, frame.payload.data(), &size, &info);
      // A picture above kPictureBytes counts as none, as it does in the session. The 1280 x 720
      // frame would need 1,843,200 bytes and so leaves an empty entry.
      ok = decoded != nullptr && size_t(info.width) * size_t(info.height) * 2 <= kPictureBytes;
      if (ok) {
        // The length comes from the size that decode wrote into info, not from the frame's record.
        picture.assign(decoded, decoded + size_t(info.width) * size_t(info.height) * 2);
      }
    } else {
      // One handle serves the whole channel, because predicted frames build on the pictures
      // decoded before them. The parameters have to be set before DecodeStart.
      if (handle == nullptr) {
        handle = dispatcher.AcquireCodec4CC(frame.info.codecTag, ORV_MODE_DECODE);
        CodecParams params{};
        params.format = kFourccYuy2;
        params.width = w;
        params.height = h;
        dispatcher.SetParam(handle, &params);
        dispatcher.DecodeStart(handle);
      }
      int len = int(frame.payload.size()), flags = 0;
      ok = dispatcher.DecodeFrame(handle, picture.data(), frame.payload.data(), &len, &flags) == ORV_OK;
    }
    // Among the frames made here just the 640 x 480 JPEGs reach this. Pictures of 288 or 240 lines
    // are compared unblended.
    if (ok && h >= 480) {
      EXPECT_TRUE(imgproc::DeinterlaceBlendYuy2(picture.data(), w, h).Ok());
    }
    // An empty entry keeps the list in step with the frame numbers, so the test can look a picture
    // up by extra16.
    pictures.push_back(ok ? picture : std::vector<uint8_t>());
  }
  if (handle != nullptr) dispatcher.ReleaseCodec(handle);
  if (jpeg != nullptr) tesvik.free(jpeg);
  intDecoder.release(intSlot);
  return pictures;
}

// The parameter is true for push and false for pull. The leading :: picks GoogleTest, since a
// plain testing:: in this namespace means sdk::testing. The TEST_F case below has no parameter and
// so must not call GetParam.
class RealDecodingTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    codecs_.dispatcher = &dispatcher_;
    codecs_.jpeg = testing::LinkedTesvik();
  }
  // Declared before codecs_, which holds a pointer to it, and so destroyed after it.
  testing::HostDispatcher dispatcher_;
  CodecLibraries codecs_;
};

TEST_P(RealDecodingTest, EveryChannelGetsItsOwnPictures) {
  const bool push = GetParam();
  FakeRecorderOptions options = testing::Cameras(8);
  options.frames[0] = XvidFrames(0, 24);
  options.frames[2] = H264Frames(2, 12);
  options.frames[5] = JpegFrames(5);
  options.frames[7] = IntFrames(7, 24);
  // Each frame is sent once, which is what lets the test check exact counts at the end.
  options.loopFrames = false;
  ASSERT_EQ(options.frames[2].size(), 12u);
  std::map<int, std::vector<std::vector<uint8_t>>> expected;
  // The expected pictures are ready before the stream starts. Adding the channel gives each direct
  // decode its own slot, 1007 for the 'INT$' channel.
  for (const auto& [channel, frames] : options.frames) expected[channel] = DirectDecode(frames, 1000 + channel);

  testing::SessionRig rig(options, 3, testing::FastTimeouts(), &codecs_, testing::HostIntDecoder());
  std::string error;
  ASSERT_TRUE(rig.Start(error)) << error;
  ASSERT_TRUE(rig.ConnectAndLogin(push));
  // The mask has one bit per channel: 0xA5 is 1010 0101 in binary, so channels 0, 2, 5 and 7.
  ASSERT_EQ(rig.Session().StartStreaming(0xA5, push), SDR_OK) << rig.Session().LastError();
  const size_t total = 24 + 12 + 4 + 24;  // the large JPEG is not delivered
  ASSERT_TRUE(rig.Collected().WaitFor([&](const testing::Collector& c) { return c.FrameCount() >= total; }, 20000))
      << rig.Collected().FrameCount() << " " << rig.Session().LastError();
  rig.Session().StopStreaming();

  std::map<int, int> perChannel;
  for (const testing::DeliveredFrame& frame : rig.Collected().Frames()) {
    ++perChannel[frame.channel];
    // A channel or frame number that was not sent makes at() throw, which fails the test too.
    const auto& want = expected.at(frame.channel).at(frame.extra16);
    ASSERT_FALSE(want.empty()) << "channel " << frame.channel << " frame " << frame.extra16;
    ASSERT_EQ(frame.picture.size(), want.size()) << "channel " << frame.channel << " frame " << frame.extra16;
    // Comparing inside ASSERT_TRUE keeps the failure message to the channel and frame number,
    // without picture bytes.
    ASSERT_TRUE(frame.picture == want) << "channel " << frame.channel << " frame " << frame.extra16;
    EXPECT_EQ(frame.lockState, 0u);
  }
  // The wait above accepts any 64 frames. The exact map also rules out duplicates and frames
  // missing from one channel but made up for by another.
  EXPECT_EQ(perChannel, (std::map<int, int>{{0, 24}, {2, 12}, {5, 4}, {7, 24}}));
  EXPECT_EQ(rig.Session().Stats().framesTooLarge, 1);
}

INSTANTIATE_TEST_SUITE_P(PushAndPull, RealDecodingTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Push" : "Pull"; });

TEST_F(RealDecodingTest, KeyedStreamOpensWithTheKeyWords) {
  constexpr int32_t kWord1 = 0x13572468, kWord2 = 0x0BADF00D;
  std::vector<std::vector<uint8_t>> pictures;
  for (int k = 0; k < 20; ++k) pictures.push_back(testing::MovingPicture(352, 288, k));
  const auto sealed = testing::EncodeXvid(pictures, 352, 288, kWord1, kWord2);
  ASSERT_EQ(sealed.size(), 20u);
  FakeRecorderOptions options;
  // Frames 0 and 10 are marked as key. Key words set after the third frame therefore take effect
  // at frame 10, and words set after frame 10 would find no further key frame.
  for (int k = 0; k < 20; ++k)
    options.frames[1].push_back(Frame(1, k, kFourccXvid, 352, 288, k % 10 == 0, sealed[size_t(k)]));
  options.loopFrames = false;
  // Spacing the frames out leaves time to set the key words between the third delivery and frame
  // 10.
  options.pushIntervalMs = 20;
  testing::SessionRig rig(options, 0, testing::FastTimeouts(), &codecs_, testing::HostIntDecoder());
  std::string error;
  ASSERT_TRUE(rig.Start(error)) << error;
  ASSERT_TRUE(rig.ConnectAndLogin(true));
  ASSERT_EQ(rig.Session().StartStreaming(0x2, true), SDR_OK);
  // Locked frames are delivered too, so waiting for three of them makes sure the stream began
  // without key words.
  ASSERT_TRUE(rig.Collected().WaitFor([](const testing::Collector& c) { return c.FrameCount() >= 3; }, 5000));
  rig.Session().SetDecryptionKey(1, kWord1, kWord2);
  // From the next key frame on the pictures come through.
  ASSERT_TRUE(rig.Collected().WaitFor(
      [](const testing::Collector& c) {
        const auto frames = c.Frames();
        return !frames.empty() && frames.back().extra16 == 19;
      },
      5000));
  rig.Session().StopStreaming();
  const auto frames = rig.Collected().Frames();
  EXPECT_EQ(frames.front().lockState, 1u) << "without key words: locked";
  EXPECT_EQ(frames.back().lockState, 17u) << "with them: unlocked";
  EXPECT_EQ(frames.back().width, 352);
  // The unlocked picture is the picture that was encoded, give or take the coding.
  const std::vector<uint8_t>& got = frames.back().picture;
  const std::vector<uint8_t>& source = pictures.back();
  ASSERT_EQ(got.size(), source.size());
  double error2 = 0;
  // In YUY2 the luma samples are the even bytes, hence the step of 2 here and the division by half
  // the size below, 101,376 samples for this picture.
  for (size_t i = 0; i < got.size(); i += 2) error2 += (double(got[i]) - source[i]) * (double(got[i]) - source[i]);
  // A mean squared error of 30 is about 5.5 grey levels, or roughly 33 dB, which leaves room for
  // coding loss but not for a wrongly opened picture.
  EXPECT_LT(error2 / (got.size() / 2), 30.0) << "luma mean squared error";
}

}  // namespace
}  // namespace sdk
