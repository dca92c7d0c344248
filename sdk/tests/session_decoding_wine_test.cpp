// Under Wine, beside the real libraries: a session streams 'XVID' and 'H264'
// frames made through OrvCodec51 and its stand-ins, 'IJPG' frames for
// Tesvik.dll and 'INT$' frames for "decode.dll", from the fake recorder over
// Winsock, and every delivered picture equals a direct decode of the same
// frames through the same libraries; audio of codecs 3 and 4 goes through
// Harvon.dll.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "fixtures/mpeg4_samples.h"
#include "outside/include/harvon.h"
#include "imgproc/deinterlace.h"
#include "sdk/testing/session_rig.h"
#include "sdk/win32/system_codecs.h"
#include "storage/vol_header.h"

namespace sdk {
namespace {

using testing::FakeFrame;
using testing::FakeRecorderOptions;

// Draws a YUY2 picture with an 80 x 80 bright square over a gradient. Each step of frame moves the
// square 6 pixels right and 3 down, so successive pictures differ and give the encoder motion to
// code.
std::vector<uint8_t> MovingPicture(int width, int height, int frame) {
  std::vector<uint8_t> picture(size_t(width) * size_t(height) * 2);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const bool square = x >= 20 + 6 * frame && x < 100 + 6 * frame && y >= 30 + 3 * frame && y < 110 + 3 * frame;
      uint8_t* p = &picture[(size_t(y) * size_t(width) + size_t(x)) * 2];
      // The background runs from 40 up to 189 at the far corner of a 352 x 288 picture (638 * 150
      // / 640 = 149), so the square at 220 stands out everywhere.
      p[0] = uint8_t(square ? 220 : 40 + (x + y) * 150 / (width + height));
      // Even columns carry U and odd columns V, as YUY2 shares one pair between two pixels. U
      // rises down the picture and V falls across it.
      p[1] = uint8_t((x & 1) == 0 ? 90 + y * 60 / height : 160 - x * 60 / width);
    }
  }
  return picture;
}

// Frames made through the dispatcher: 'H264' and 'MJPG' (a JPEG per frame).
std::vector<std::vector<uint8_t>> Encode(uint32_t fourcc, int width, int height, int count) {
  // The result may be short or empty: any failure ends the work early and returns the frames made
  // so far. Callers must check the count.
  std::vector<std::vector<uint8_t>> frames;
  CodecHandle* encoder = ORV_AcquireCodec4CC(fourcc, ORV_MODE_ENCODE);
  if (encoder == nullptr) return frames;
  CodecParams params;
  std::memset(&params, 0, sizeof params);
  // The struct is zeroed and its size set before ORV_GetParam is called. Fields not assigned below
  // keep whatever that call left in them.
  params.size = sizeof params;
  ORV_GetParam(encoder, &params);
  params.format = kFourccYuy2;
  params.width = width;
  params.height = height;
  params.quality = 85;
  // Encoding starts just when the parameters were accepted. ORV_EncodeEnd pairs with a successful
  // start, while the release below runs on both paths.
  if (ORV_SetParam(encoder, &params) == ORV_OK && ORV_EncodeStart(encoder) == ORV_OK) {
    for (int i = 0; i < count; ++i) {
      // The factor of 3 moves the square 18 pixels right and 9 down per coded frame. For the
      // eighth frame it covers columns 146 to 225 and rows 93 to 172, still inside 352 x 288.
      std::vector<uint8_t> source = MovingPicture(width, height, i * 3);
      std::vector<uint8_t> out(source.size());
      // Goes in as the room in the buffer, which is the size of the raw picture, and comes back as
      // the coded length.
      int len = int(out.size());
      int key = i == 0 ? 1 : 0;
      // A break rather than a return, so that the encoder is still ended and released.
      if (ORV_EncodeFrame(encoder, source.data(), out.data(), &len, &key) != ORV_OK || len <= 0) break;
      frames.emplace_back(out.begin(), out.begin() + len);
    }
    ORV_EncodeEnd(encoder);
  }
  ORV_ReleaseCodec(encoder);
  return frames;
}

// The caller picks the fourcc of the record, and it need not be the one the payload was encoded
// with: JPEGs made as 'MJPG' are sent as 'IJPG' below.
FakeFrame Frame(int channel, int index, uint32_t fourcc, int width, int height, bool key,
                std::vector<uint8_t> payload) {
  FakeFrame frame = testing::MakeFakeFrame(channel, index, fourcc, width, height, key);
  frame.payload = std::move(payload);
  return frame;
}

// The codec dispatcher and the audio library are opened once for the suite, while the libraries in
// codecs_ are loaded anew for each test.
class WineSessionTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_EQ(ORV_CodecInit(0, 0), ORV_OK);
    ASSERT_EQ(Init_audio(), HARVON_OK);
  }
  // Closes in the reverse order of SetUpTestSuite.
  static void TearDownTestSuite() {
    Release_audio();
    ORV_CodecClose();
  }
  void SetUp() override {
    std::string missing;
    // A fatal failure in SetUp keeps the test body from running, so no test calls entries that
    // were not loaded.
    ASSERT_TRUE(codecs_.Load(missing)) << "missing: " << missing;
  }

  // A direct decode of a channel's frames through the same libraries.
  std::vector<std::vector<uint8_t>> DirectDecode(const std::vector<FakeFrame>& frames, int intSlot) {
    const IntDecoderEntries ints = codecs_.IntEntries();
    // A reference into codecs_, which lives as long as the fixture and so outlasts this call.
    const JpegDecoderEntries& tesvik = codecs_.Libraries().jpeg;
    CodecHandle* handle = nullptr;
    CJpegDecoder* jpeg = nullptr;
    std::vector<std::vector<uint8_t>> pictures;
    for (const FakeFrame& frame : frames) {
      const int w = frame.info.width, h = frame.info.height;
      std::vector<uint8_t> picture(size_t(w) * size_t(h) * 2);
      bool ok = false;
      if (frame.info.codecTag == kFourccInt) {
        // True for the first frame alone, because each frame adds an entry below whether or not it
        // decoded.
        if (pictures.empty()) ints.init(1, w, h, intSlot);
        ok = ints.decode(frame.payload.data(), picture.data(), int(frame.payload.size()), intSlot) == 0;
      } else if (frame.info.codecTag == kFourccIjpg) {
        if (jpeg == nullptr) jpeg = tesvik.init(nullptr);
        JpegDecodeInfo info;
        std::memset(&info, 0, sizeof info);
        info.format = kFourccYuy2;
        const int size = int(frame.payload.size());
        const uint8_t* decoded = tesvik.decode(jpeg, frame.payload.data(), &size, &info);
        // The decoded size must match the frame's record exactly, 614,400 bytes for 640 x 480. Any
        // other size counts as no picture.
        ok = decoded != nullptr && size_t(info.width) * size_t(info.height) * 2 == picture.size();
        if (ok) picture.assign(decoded, decoded + picture.size());
      } else {
        // The decoder is opened at the first frame and kept for the channel, since later frames
        // may refer to earlier pictures. Its size and format are set before decoding starts.
        if (handle == nullptr) {
          handle = ORV_AcquireCodec4CC(frame.info.codecTag, ORV_MODE_DECODE);
          CodecParams params;
          std::memset(&params, 0, sizeof params);
          params.size = sizeof params;
          ORV_GetParam(handle, &params);
          params.format = kFourccYuy2;
          params.width = w;
          params.height = h;
          ORV_SetParam(handle, &params);
          ORV_DecodeStart(handle);
        }
        int len = int(frame.payload.size()), flags = 0;
        ok = ORV_DecodeFrame(handle, picture.data(), frame.payload.data(), &len, &flags) == ORV_OK;
      }
      if (ok && h >= 480) {
        EXPECT_TRUE(imgproc::DeinterlaceBlendYuy2(picture.data(), w, h).Ok());
      }
      // The empty entry for a failed frame holds its place, so entry k still belongs to frame k.
      pictures.push_back(ok ? picture : std::vector<uint8_t>());
    }
    if (handle != nullptr) {
      // Decoding is ended before the handle is given back.
      ORV_DecodeEnd(handle);
      ORV_ReleaseCodec(handle);
    }
    if (jpeg != nullptr) tesvik.free(jpeg);
    ints.release(intSlot);
    return pictures;
  }

  SystemCodecs codecs_;
};

TEST_F(WineSessionTest, RealCodecsThroughASession) {
  FakeRecorderOptions options = testing::Cameras(8);
  const fixtures::Mpeg4Sample& cif = fixtures::SampleForSize(352, 288);
  for (int k = 0; k < 12; ++k) {
    const auto& vop = cif.vops[size_t(k)];
    // The stream header goes in front of key VOPs alone, so frame 0 must be a key frame for the
    // decoder to start.
    const bool key = fixtures::IsKeyVop(vop);
    std::vector<uint8_t> payload = key ? cif.streamHeader : std::vector<uint8_t>();
    payload.insert(payload.end(), vop.begin(), vop.end());
    options.frames[0].push_back(Frame(0, k, kFourccXvid, 352, 288, key, payload));
  }
  const auto h264 = Encode(kFourccH264, 352, 288, 8);
  ASSERT_EQ(h264.size(), 8u) << "H.264 through OrvCodec51";
  for (size_t k = 0; k < h264.size(); ++k)
    options.frames[3].push_back(Frame(3, int(k), kFourccH264, 352, 288, k == 0, h264[k]));
  // Made as 'MJPG' but sent below as 'IJPG', the tag that leads both DirectDecode and the session
  // to the JPEG decoder.
  const auto jpegs = Encode(kFourccMjpg, 640, 480, 3);
  ASSERT_EQ(jpegs.size(), 3u) << "JPEG through OrvCodec51";
  for (size_t k = 0; k < jpegs.size(); ++k)
    options.frames[4].push_back(Frame(4, int(k), kFourccIjpg, 640, 480, true, jpegs[k]));
  const fixtures::Mpeg4Sample& d1h = fixtures::SampleForSize(720, 288);
  const storage::VolHeader vol = storage::BuildVolHeader(720, 288);
  for (int k = 0; k < 12; ++k) {
    // Unlike the 'XVID' channel, each payload here begins with a VOL header, key frame or not.
    std::vector<uint8_t> payload(vol.begin(), vol.end());
    payload.insert(payload.end(), d1h.vops[size_t(k)].begin(), d1h.vops[size_t(k)].end());
    options.frames[6].push_back(Frame(6, k, kFourccInt, 720, 288, fixtures::IsKeyVop(d1h.vops[size_t(k)]), payload));
  }
  options.loopFrames = false;
  std::map<int, std::vector<std::vector<uint8_t>>> expected;
  // Decoded before the session starts, in slots numbered from 900 plus the channel; the 'INT$'
  // channel uses 906.
  for (const auto& [channel, frames] : options.frames) expected[channel] = DirectDecode(frames, 900 + channel);

  testing::SessionRig rig(options, 31, testing::FastTimeouts(), &codecs_.Libraries(), codecs_.IntEntries());
  std::string error;
  ASSERT_TRUE(rig.Start(error)) << error;
  ASSERT_TRUE(rig.ConnectAndLogin(true));
  // 0x59 is 0101 1001 in binary, so channels 0, 3, 4 and 6, the four that were given frames.
  ASSERT_EQ(rig.Session().StartStreaming(0x59, true), SDR_OK) << rig.Session().LastError();
  // Adds up to 35, with no frame expected to be dropped.
  const size_t total = 12 + 8 + 3 + 12;
  ASSERT_TRUE(rig.Collected().WaitFor([&](const testing::Collector& c) { return c.FrameCount() >= total; }, 60000))
      << rig.Collected().FrameCount() << " " << rig.Session().LastError();
  rig.Session().StopStreaming();
  std::map<int, int> perChannel;
  for (const testing::DeliveredFrame& frame : rig.Collected().Frames()) {
    ++perChannel[frame.channel];
    // extra16 is the index passed to Frame, so it finds the matching picture in the channel's
    // list. An unknown channel or number throws.
    const auto& want = expected.at(frame.channel).at(frame.extra16);
    ASSERT_FALSE(want.empty()) << "channel " << frame.channel << " frame " << frame.extra16;
    ASSERT_TRUE(frame.picture == want) << "channel " << frame.channel << " frame " << frame.extra16;
  }
  // Exact counts catch a frame delivered twice, which the wait for at least 35 would let through.
  EXPECT_EQ(perChannel, (std::map<int, int>{{0, 12}, {3, 8}, {4, 3}, {6, 12}}));
}

TEST_F(WineSessionTest, OutsideAudioThroughHarvon) {
  FakeRecorderOptions options;
  // In mu-law the bits are stored inverted. 0x00 becomes 0xFF: negative, segment 7, step 15, so
  // -((15 * 8 + 132) * 128 - 132) = -32124. 0xFF and 0x7F are the two zeros.
  const std::vector<uint8_t> ulaw = {0x00, 0x80, 0xFF, 0x7F};
  const std::vector<uint8_t> alaw = {0xD5, 0x55, 0xAA, 0x2A};
  options.audio = {{kAudioCodecOutside3, ulaw}, {kAudioCodecOutside4, alaw}};
  // One packet of each codec is sent, so the first result is the mu-law packet and the second the
  // A-law one.
  options.maxAudioPackets = 2;
  testing::SessionRig rig(options);
  std::string error;
  ASSERT_TRUE(rig.Start(error)) << error;
  ASSERT_TRUE(rig.ConnectAndLogin(true));
  ASSERT_EQ(rig.Session().StartAudio(0, 0), SDR_OK);
  ASSERT_TRUE(rig.Collected().WaitFor([](const testing::Collector& c) { return c.Audio().size() >= 2; }, 5000));
  rig.Session().StopAudio();
  const auto audio = rig.Collected().Audio();
  auto samples = [](const std::vector<uint8_t>& bytes) {
    // Each code byte decodes to one 16-bit sample, so four bytes in give eight bytes out and four
    // samples here.
    std::vector<int16_t> s(bytes.size() / 2);
    std::memcpy(s.data(), bytes.data(), bytes.size());
    return s;
  };
  // G.711 code values written out by hand.
  EXPECT_EQ(samples(audio[0].data), (std::vector<int16_t>{-32124, 32124, 0, 0}));
  // A-law codes are XORed with 0x55. 0xD5 becomes 0x80, the smallest positive step, 8. 0xAA
  // becomes 0xFF, segment 7 and step 15, so (15 * 16 + 8 + 256) * 64 = 32256. A-law has no code
  // for zero.
  EXPECT_EQ(samples(audio[1].data), (std::vector<int16_t>{8, -8, 32256, -32256}));
}

}  // namespace
}  // namespace sdk
