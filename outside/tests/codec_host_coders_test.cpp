// The codec host's coders, natively: round trips, keyed streams, bounds and
// bad input.
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "base/testing/file_bytes.h"
#include "base/testing/scratch_dir.h"
#include "outside/keying/codec_keying.h"
#include "outside/codec-host/coder.h"
#include "outside/testing/test_pictures.h"

namespace outside {
namespace {

using outside_test::MakeBgrFrame;
using outside_test::MakeYuy2Frame;
using outside_test::Psnr;

// Runs the coders in the test process itself, with neither server nor socket between. Open fills
// an OpenRequest and asks the factory for a coder, Code wraps bytes in a FrameRequest, and most
// tests hand an encoder's reply data straight to a decoder. Coding is lossy, so pictures are
// compared by PSNR against a floor instead of byte for byte. A sequence has to go through one
// encoder and one decoder in order, because later frames may build on earlier ones.
constexpr int kWidth = 352;
constexpr int kHeight = 288;

// The status from the factory is dropped, so a refusal shows only as a null pointer. For a decoder
// the width and height are the largest picture it will accept, not the size it must produce.
std::unique_ptr<Coder> Open(CoderKind kind, int width, int height, PixelFormat format, int quality = 0, int key1 = 0,
                            int key2 = 0) {
  OpenRequest request;
  request.kind = kind;
  request.width = width;
  request.height = height;
  request.format = format;
  request.quality = quality;
  request.key_interval = 10;
  request.key_word1 = key1;
  request.key_word2 = key2;
  HostStatus status;
  return MakeCoder(request, status);
}

Reply Code(Coder& coder, const std::vector<uint8_t>& data, int flags = 0) {
  FrameRequest frame;
  frame.flags = flags;
  frame.data = data;
  return coder.Code(frame);
}

// The quality goes to the encoder alone; the decoder is opened with the default 0. min_psnr is in
// dB and must be exceeded by each frame, not just by the average.
struct VideoCase {
  const char* name;
  CoderKind encoder;
  CoderKind decoder;
  int quality;
  double min_psnr;
};

class VideoRoundTrip : public ::testing::TestWithParam<VideoCase> {};

TEST_P(VideoRoundTrip, Yuy2SequenceComesBackWithKeyFramesWhereAsked) {
  const VideoCase& c = GetParam();
  auto encoder = Open(c.encoder, kWidth, kHeight, PixelFormat::Yuy2, c.quality);
  auto decoder = Open(c.decoder, kWidth, kHeight, PixelFormat::Yuy2);
  ASSERT_TRUE(encoder && decoder);
  for (int i = 0; i < 12; ++i) {
    const std::vector<uint8_t> picture = MakeYuy2Frame(kWidth, kHeight, i);
    // Frame 0 starts the stream. Frame 7 comes before the key interval of 10 has run out, so a key
    // frame there answers the request and not the regular interval.
    const bool force_key = i == 0 || i == 7;
    const Reply coded = Code(*encoder, picture, force_key ? kForceKeyFrame : 0);
    ASSERT_EQ(coded.status, HostStatus::Ok) << i;
    // Only the forced frames are checked, since an encoder may also choose a key frame by itself.
    if (force_key) {
      EXPECT_EQ(coded.flags & kForceKeyFrame, kForceKeyFrame) << "frame " << i;
    }
    // Each coded frame must give its picture at once: a coder that held a frame back would answer
    // NoOutput and fail the Ok checks.
    const Reply decoded = Code(*decoder, coded.data);
    ASSERT_EQ(decoded.status, HostStatus::Ok) << i;
    EXPECT_EQ(decoded.width, kWidth);
    EXPECT_EQ(decoded.height, kHeight);
    EXPECT_GT(Psnr(decoded.data, picture), c.min_psnr) << "frame " << i;
  }
}

// The two qualities are quantisers on different scales, so 3 for MPEG-4 and 24 for H.264 are not
// comparable; both have to stay above 32 dB.
INSTANTIATE_TEST_SUITE_P(Codecs, VideoRoundTrip,
                         ::testing::Values(VideoCase{"Mpeg4", CoderKind::Mpeg4Encoder, CoderKind::Mpeg4Decoder, 3, 32},
                                           VideoCase{"H264", CoderKind::H264Encoder, CoderKind::H264Decoder, 24, 32}),
                         [](const auto& info) { return std::string(info.param.name); });

// Only the first encoder key word varies, as the test fixes the second one. The picture field says
// whether the decoder must return any data.
struct KeyCase {
  const char* name;
  int encoder_key1;
  int decoder_key1;
  int decoder_key2;
  KeyedState expected;
  bool picture;
};

class KeyedRoundTrip : public ::testing::TestWithParam<std::tuple<CoderKind, KeyCase>> {};

TEST_P(KeyedRoundTrip, OnlyTheRightKeyGivesThePicture) {
  const CoderKind encoder_kind = std::get<0>(GetParam());
  const KeyCase& c = std::get<1>(GetParam());
  const CoderKind decoder_kind =
      encoder_kind == CoderKind::Mpeg4Encoder ? CoderKind::Mpeg4Decoder : CoderKind::H264Decoder;
  // The second key word is nonzero in each case, so the encoder seals even where the first word is
  // 0.
  auto encoder = Open(encoder_kind, kWidth, kHeight, PixelFormat::Yuy2,
                      encoder_kind == CoderKind::Mpeg4Encoder ? 3 : 24, c.encoder_key1, 0x7654321);
  auto decoder = Open(decoder_kind, kWidth, kHeight, PixelFormat::Yuy2, 0, c.decoder_key1, c.decoder_key2);
  const std::vector<uint8_t> picture = MakeYuy2Frame(kWidth, kHeight, 0);
  const Reply coded = Code(*encoder, picture, kForceKeyFrame);
  ASSERT_EQ(coded.status, HostStatus::Ok);
  EXPECT_EQ(coded.sealed, 1);
  EXPECT_TRUE(IsSealedFrame(coded.data.data(), coded.data.size()));
  const Reply decoded = Code(*decoder, coded.data);
  // The keyed state is compared instead of the status, and a wrong or absent key must yield no
  // bytes at all, not a garbled picture.
  EXPECT_EQ(decoded.keyed, c.expected);
  EXPECT_EQ(!decoded.data.empty(), c.picture);
  if (c.picture) {
    EXPECT_GT(Psnr(decoded.data, picture), 32);
  }
}

// Two encoders times five key cases give ten tests. A decoder counts as having no key only when
// both words are 0: (0, 0x7654321) unlocks the frame, while (0, 0) reports NoKey.
INSTANTIATE_TEST_SUITE_P(
    Keys, KeyedRoundTrip,
    ::testing::Combine(::testing::Values(CoderKind::Mpeg4Encoder, CoderKind::H264Encoder),
                       ::testing::Values(KeyCase{"Right", 0x1234567, 0x1234567, 0x7654321, KeyedState::Unlocked, true},
                                         KeyCase{"Wrong", 0x1234567, 0x1234568, 0x7654321, KeyedState::WrongKey, false},
                                         KeyCase{"None", 0x1234567, 0, 0, KeyedState::NoKey, false},
                                         // a derived key whose first word happens to be 0 still seals
                                         KeyCase{"FirstWordZero", 0, 0, 0x7654321, KeyedState::Unlocked, true},
                                         KeyCase{"FirstWordZeroNoKey", 0, 0, 0, KeyedState::NoKey, false})),
    [](const auto& info) {
      // Test names must be unique, so the codec is put before the case name, as in "Mpeg4Wrong"
      // and "H264Wrong".
      return std::string(std::get<0>(info.param) == CoderKind::Mpeg4Encoder ? "Mpeg4" : "H264") +
             std::get<1>(info.param).name;
    });

TEST(VideoDecoderBounds, RefusesPictureLargerThanOpenedSize) {
  auto encoder = Open(CoderKind::Mpeg4Encoder, kWidth, kHeight, PixelFormat::Yuy2, 4);
  auto small = Open(CoderKind::Mpeg4Decoder, 176, 144, PixelFormat::Yuy2);
  const Reply coded = Code(*encoder, MakeYuy2Frame(kWidth, kHeight, 0), kForceKeyFrame);
  const Reply decoded = Code(*small, coded.data);
  // The frame itself is valid; at 352x288 it merely exceeds the 176x144 the decoder was opened
  // for, hence TooLarge and not Failed.
  EXPECT_EQ(decoded.status, HostStatus::TooLarge);
  EXPECT_TRUE(decoded.data.empty());
}

TEST(VideoDecoderBadInput, TruncatedAndRandomFramesGiveErrorsNotCrashes) {
  auto encoder = Open(CoderKind::H264Encoder, kWidth, kHeight, PixelFormat::Yuy2, 24);
  const Reply coded = Code(*encoder, MakeYuy2Frame(kWidth, kHeight, 0), kForceKeyFrame);
  // The fixed seed makes a failing round repeatable.
  std::mt19937 random(7);
  for (CoderKind kind : {CoderKind::Mpeg4Decoder, CoderKind::H264Decoder}) {
    // One decoder takes all 40 rounds, so whatever state a bad frame leaves behind meets the next
    // one. The MPEG-4 decoder is fed the same H.264 bytes, which are foreign to it even when
    // intact.
    auto decoder = Open(kind, kWidth, kHeight, PixelFormat::Yuy2);
    for (int round = 0; round < 40; ++round) {
      // The + 1 keeps the prefix between one byte and the whole frame: round 0 gives 1 byte, round
      // 1 gives 98 if the frame is longer than 97. Odd rounds then overwrite the prefix with
      // random bytes.
      std::vector<uint8_t> data(coded.data.begin(), coded.data.begin() + (round * 97) % coded.data.size() + 1);
      if (round % 2) {
        for (auto& b : data) {
          b = uint8_t(random());
        }
      }
      const Reply r = Code(*decoder, data);
      // Damaged data may still decode, so Ok is allowed, but then the size must match the reported
      // picture at 2 bytes per YUY2 pixel.
      if (r.status == HostStatus::Ok) {
        EXPECT_EQ(r.data.size(), size_t(r.width) * r.height * 2);
      }
    }
    // The loop never produces an empty frame, so that case is tried separately.
    EXPECT_EQ(Code(*decoder, {}).status, HostStatus::BadRequest);
  }
}

TEST(JpegCoders, BgrRoundTripAndHeader) {
  auto encoder = Open(CoderKind::JpegEncoder, kWidth, kHeight, PixelFormat::Bgr24, 90);
  auto decoder = Open(CoderKind::JpegDecoder, kWidth, kHeight, PixelFormat::Bgr24);
  const std::vector<uint8_t> picture = MakeBgrFrame(kWidth, kHeight, 0);
  const Reply jpeg = Code(*encoder, picture);
  ASSERT_EQ(jpeg.status, HostStatus::Ok);
  ASSERT_GE(jpeg.data.size(), 2u);
  // A JPEG file starts with the marker bytes FF D8.
  EXPECT_EQ(jpeg.data[0], 0xFF);
  const Reply header = Code(*decoder, jpeg.data, kHeaderOnly);
  EXPECT_EQ(header.width, kWidth);
  EXPECT_EQ(header.channels, 3);
  EXPECT_TRUE(header.data.empty());
  const Reply pixels = Code(*decoder, jpeg.data);
  EXPECT_GT(Psnr(pixels.data, picture), 30);
  const Reply flipped = Code(*decoder, jpeg.data, kFlipRows);
  ASSERT_EQ(flipped.data.size(), picture.size());
  // The first flipped row must equal the last upright row, which starts at byte 287 * 352 * 3 =
  // 303072. An exact comparison works because both pictures come from the same JPEG data.
  EXPECT_EQ(0, memcmp(flipped.data.data(), pixels.data.data() + (kHeight - 1) * kWidth * 3, kWidth * 3));
  auto tiny = Open(CoderKind::JpegDecoder, 64, 64, PixelFormat::Bgr24);
  EXPECT_EQ(Code(*tiny, jpeg.data).status, HostStatus::TooLarge);
  std::vector<uint8_t> truncated(jpeg.data.begin(), jpeg.data.begin() + jpeg.data.size() / 3);
  const Reply broken = Code(*decoder, truncated);
  // A JPEG cut to a third may be refused or filled up, but an Ok reply must carry a full-size
  // picture.
  EXPECT_TRUE(broken.status != HostStatus::Ok || broken.data.size() == picture.size());
}

TEST(Mpeg1Encoder, StreamAcceptedByFfprobeWithFrameCount) {
  auto encoder = Open(CoderKind::Mpeg1Encoder, kWidth, kHeight, PixelFormat::Bgr24, 4);
  ASSERT_TRUE(encoder);
  std::vector<uint8_t> stream;
  for (int i = 0; i < 9; ++i) {
    const Reply r = Code(*encoder, MakeBgrFrame(kWidth, kHeight, i), kFlipRows);
    // NoOutput is acceptable here, since the encoder may hold pictures back; their bytes then come
    // with a later reply or the flush.
    ASSERT_NE(r.status, HostStatus::Failed);
    stream.insert(stream.end(), r.data.begin(), r.data.end());
  }
  // Without the flush, pictures still held by the encoder would be absent from the stream and the
  // count could fall below 9.
  const Reply tail = encoder->Flush();
  stream.insert(stream.end(), tail.data.begin(), tail.data.end());
  const base::testing::ScratchDir scratch;
  const std::string path = scratch.Path("host_mpeg1.mpg");
  ASSERT_TRUE(base::testing::WriteFileBytes(path, stream));
  const std::string command =
      "ffprobe -v error -count_frames -select_streams v:0 -show_entries "
      "stream=nb_read_frames,width -of csv=p=0 '" +
      path + "'";
  // If ffprobe cannot run or prints nothing for the stream, fgets finds no line and the test fails
  // there.
  FILE* probe = popen(command.c_str(), "r");
  ASSERT_TRUE(probe);
  char line[128] = {};
  ASSERT_TRUE(std::fgets(line, sizeof line, probe));
  pclose(probe);
  // The width comes first although the command names the frame count first: ffprobe prints fields
  // in its own order.
  EXPECT_EQ(std::string(line), "352,9\n");
}

TEST(CoderFactory, RefusesUnservableRequests) {
  // YUY2 stores pixels in pairs, so an odd width such as 351 has no complete last pair.
  EXPECT_FALSE(Open(CoderKind::Mpeg4Encoder, 351, 288, PixelFormat::Yuy2));
  EXPECT_FALSE(Open(CoderKind::H264Encoder, 0, 288, PixelFormat::Yuy2));
  EXPECT_FALSE(Open(CoderKind::Mpeg1Encoder, 8, 8, PixelFormat::Bgr24));
  auto encoder = Open(CoderKind::Mpeg4Encoder, kWidth, kHeight, PixelFormat::Yuy2);
  // A 352x288 YUY2 picture takes 202752 bytes; 100 bytes must be refused as a bad request instead
  // of being read past their end.
  EXPECT_EQ(Code(*encoder, std::vector<uint8_t>(100)).status, HostStatus::BadRequest);
}

}  // namespace
}  // namespace outside
