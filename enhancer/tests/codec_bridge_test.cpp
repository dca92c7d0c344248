// The codec bridge over fake decoders whose pictures depend on every earlier
// frame of the group, and the real JPEG decoder: a frame reached by a seek
// decodes to the same bytes as in a sequential decode, lost video, key words
// entered mid-group, lock states, decoder set-ups, refused sizes, the frame
// buffer and the encoder's answer.
#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/testing/scratch_dir.h"
#include "enhancer/codec_bridge.h"
#include "enhancer/decode_dll_channels.h"
#include "enhancer/testing/fake_codecs.h"
#include "enhancer/testing/linked_jpeg_library.h"
#include "enhancer/testing/stream_files.h"

namespace enhancer {
namespace {

using testing::Bytes;
using testing::FakeDispatcher;
using testing::MakeFakeFrame;

// Files of this test program, in a scratch folder removed at exit.
std::string Scratch(const std::string& name) {
  static const base::testing::ScratchDir dir("enhancer-codec-bridge");
  return dir.Path(name);
}

// A 4:2:0 JPEG of a gradient made by libjpeg-turbo.
Bytes MakeJpeg(int width, int height, int shade) {
  std::vector<uint8_t> rgb(size_t(width) * height * 3);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      uint8_t* p = &rgb[(size_t(y) * width + x) * 3];
      p[0] = uint8_t(x + shade);
      p[1] = uint8_t(y * 2);
      p[2] = uint8_t((x ^ y) + shade);
    }
  tjhandle tj = tjInitCompress();
  // tjCompress2 allocates the buffer because out is null, so the result is copied and the buffer
  // then released with tjFree. A failed compression returns an empty vector.
  unsigned char* out = nullptr;
  unsigned long size = 0;
  const int rc = tjCompress2(tj, rgb.data(), width, 0, height, TJPF_RGB, &out, &size, TJSAMP_420, 80, 0);
  Bytes jpeg;
  if (rc == 0) jpeg.assign(out, out + size);
  tjFree(out);
  tjDestroy(tj);
  return jpeg;
}

// One bridge with its own dispatcher, so the call counts start at zero. bridge is declared last
// because it takes the addresses of the members above it, which therefore outlive it.
struct Rig {
  FakeDispatcher dispatcher;
  testing::LinkedJpegLibrary jpeg;
  CDecodeDllChannels channels{testing::MakeFakeDecodeDllLoader()};
  CodecBridge bridge{&dispatcher, &jpeg, &channels};
  Rig() { bridge.InitCodecs(); }
  ~Rig() { bridge.ExitCodecs(); }
};

// An open record file with a payload buffer for its frames.
struct Reader {
  storage::CDvrRecordFile file{storage::DvrFileLimits::Enhancer()};
  Bytes payload = Bytes(1024000);
  storage::FrameInfo frame;
  explicit Reader(const std::string& path) {
    // frame.data points into payload, so a Reader must not be copied: the copy's frame would still
    // use the first one's buffer.
    frame.data = payload.data();
    frame.capacity = uint32_t(payload.size());
    // EXPECT is used since a fatal assertion cannot stand in a constructor.
    EXPECT_TRUE(file.OpenWithTailCheck(path));
  }
};

// Every video frame decoded in file order: sequence -> picture.
std::map<uint32_t, Bytes> DecodeSequentially(const std::string& path, CodecBridge& bridge) {
  Reader r(path);
  std::map<uint32_t, Bytes> pictures;
  if (!r.file.ReadFirstRecord(&r.frame)) return pictures;
  do {
    // In a do loop, continue jumps to the condition, so the next record is still read.
    if (r.frame.frameType == storage::kFrameTypeAudio) continue;
    Bytes picture(size_t(r.frame.width) * r.frame.height * 2);
    // Lost-video records are decoded and kept too; a failure is reported with the sequence number
    // but the walk goes on.
    EXPECT_TRUE(bridge.DecodeRecord(picture.data(), picture.size(), &r.frame, &r.file)) << r.frame.sequence;
    pictures[r.frame.sequence] = std::move(picture);
  } while (r.file.ReadNextRecord(&r.frame, true));
  return pictures;
}

testing::StreamLayout FakeStreamLayout(uint32_t fourcc, int32_t key1 = 0, int32_t key2 = 0) {
  // 3 groups of 7 frames at the default 100 ms make 21 video records plus audio at 0, 1 and 2
  // seconds, 24 in all.
  testing::StreamLayout layout;
  layout.fourcc = fourcc;
  layout.groups = 3;
  layout.groupLength = 7;
  // The index is the seed, so each frame has its own content, and the key words are captured by
  // value because the function outlives this call.
  layout.payload = [=](int index, bool key) { return MakeFakeFrame(key ? 'K' : 'P', uint32_t(index), key1, key2); };
  return layout;
}

TEST(CodecBridgeTest, SeekIntoAGroupDecodesTheSameBytesAsASequentialDecode) {
  struct Case {
    const char* name;
    uint32_t fourcc;
    int32_t key1, key2;
  };
  const Case cases[] = {
      {"xvid", kFourCcXvid, 0, 0},
      {"h264", base::MakeFourCc('H', '2', '6', '4'), 0, 0},
      {"int", kFourCcInt, 0, 0},
      {"keyed_unlocked", kFourCcXvid, 0x1234, 0x5678},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = Scratch(std::string("seek_") + c.name + ".dvr");
    const auto built = testing::WriteStreamFile(path, FakeStreamLayout(c.fourcc, c.key1, c.key2));
    Rig sequential;
    sequential.bridge.SetKeyWords(c.key1, c.key2);
    const auto expected = DecodeSequentially(path, sequential.bridge);
    // Fatal, because expected.at() below throws for a missing sequence number.
    ASSERT_EQ(expected.size(), 21u);

    // Each frame reached by reading without decoding, last frame first, so that no
    // frame follows the one decoded before it.
    Rig seeking;
    // This bridge stays the same for all seeks of a case while the file is reopened for each, so a
    // picture left from the frame before would show as a mismatch.
    seeking.bridge.SetKeyWords(c.key1, c.key2);
    for (auto it = built.records.rbegin(); it != built.records.rend(); ++it) {
      const auto& record = *it;
      if (record.info.frameType == storage::kFrameTypeAudio) continue;
      Reader r(path);
      ASSERT_TRUE(r.file.ReadFirstRecord(&r.frame));
      while (r.frame.sequence < record.info.sequence) ASSERT_TRUE(r.file.ReadNextRecord(&r.frame, true));
      // 0xEE marks bytes the decode did not write, which the comparison would then show.
      Bytes picture(expected.at(record.info.sequence).size(), 0xEE);
      ASSERT_TRUE(seeking.bridge.DecodeRecord(picture.data(), picture.size(), &r.frame, &r.file));
      // The bridge may have to read earlier frames of the group through the same file and frame,
      // so this checks that it ends on the record asked for.
      EXPECT_EQ(r.frame.sequence, record.info.sequence);
      EXPECT_TRUE(picture == expected.at(record.info.sequence)) << "frame " << record.info.sequence;
      if (c.key1 != 0) {
        EXPECT_EQ(seeking.bridge.LockState(), LOCK_UNLOCKED);
      }
    }
  }
}

TEST(CodecBridgeTest, LostVideoPaintsTheDarkPictureAndKeepsTheGroupTracking) {
  testing::StreamLayout layout = FakeStreamLayout(kFourCcXvid);
  // Three lost-video records go in front of group 1, the second group, since groups count from 0.
  layout.lossBefore = {{1, 3}};
  const std::string path = Scratch("loss.dvr");
  testing::WriteStreamFile(path, layout);
  Rig rig;
  const auto pictures = DecodeSequentially(path, rig.bridge);
  int dark = 0;
  for (const auto& [sequence, picture] : pictures) {
    bool allDark = true;
    // The dark picture repeats the four bytes 0F 6C 0F 9E, so the check moves four bytes at a
    // time.
    for (size_t i = 0; i < picture.size(); i += 4)
      allDark =
          allDark && picture[i] == 0x0F && picture[i + 1] == 0x6C && picture[i + 2] == 0x0F && picture[i + 3] == 0x9E;
    dark += allDark;
  }
  EXPECT_EQ(dark, 3);
  // The frames after the gap equal those of a file without it.
  layout.lossBefore.clear();
  const std::string plain = Scratch("noloss.dvr");
  testing::WriteStreamFile(plain, layout);
  Rig other;
  const auto reference = DecodeSequentially(plain, other.bridge);
  std::vector<Bytes> a, b;
  for (const auto& [s, p] : pictures) {
    // Leaves out the dark pictures by bytes 0 and 3 alone. Sequence numbers are shifted by the
    // gap, so the pictures are compared in order instead of by number.
    if (p[0] != 0x0F || p[3] != 0x9E) a.push_back(p);
  }
  for (const auto& [s, p] : reference) b.push_back(p);
  EXPECT_TRUE(a == b);
  // Any case; a size beyond the output is refused with nothing written.
  Bytes text = {'v', 'I', 'D', 'E', 'O', 'l', 'O', 'S', 'S', 0};
  storage::FrameInfo f;
  f.width = 4;
  f.height = 2;
  f.length = 10;
  f.data = text.data();
  Bytes out(16, 0);
  ASSERT_TRUE(rig.bridge.DecodeRecord(out.data(), out.size(), &f, nullptr));
  // 4 x 2 pixels of 2 bytes fill all 16 bytes; the word at 12 shows that the painting reaches the
  // end.
  EXPECT_EQ(base::LoadLe32(out.data() + 12), kVideoLossWord);
  f.height = 1200;
  Bytes small(16, 0x77);
  EXPECT_FALSE(rig.bridge.DecodeRecord(small.data(), small.size(), &f, nullptr));
  EXPECT_EQ(small, Bytes(16, 0x77));
}

TEST(CodecBridgeTest, KeyWordsEnteredInAGroupResyncFromItsKeyFrame) {
  const std::string path = Scratch("keyed.dvr");
  testing::WriteStreamFile(path, FakeStreamLayout(kFourCcXvid, 11, 22));
  Rig unlocked;
  unlocked.bridge.SetKeyWords(11, 22);
  const auto expected = DecodeSequentially(path, unlocked.bridge);

  Rig rig;
  Reader r(path);
  ASSERT_TRUE(r.file.ReadFirstRecord(&r.frame));
  int videoFrames = 0;
  do {
    if (r.frame.frameType == storage::kFrameTypeAudio) continue;
    // Three frames have been decoded without key words, so this is the fourth of its group. Its
    // picture can match only if the newly acquired decoder is first given the three frames before
    // it.
    if (videoFrames == 3) {
      EXPECT_EQ(rig.bridge.LockState(), LOCK_LOCKED);  // shown with the locked icon
      rig.bridge.SetKeyWords(11, 22);                  // the password, mid-group
    }
    Bytes picture(expected.at(r.frame.sequence).size());
    ASSERT_TRUE(rig.bridge.DecodeRecord(picture.data(), picture.size(), &r.frame, &r.file));
    if (videoFrames >= 3) {
      EXPECT_TRUE(picture == expected.at(r.frame.sequence)) << r.frame.sequence;
      EXPECT_EQ(rig.bridge.LockState(), LOCK_UNLOCKED);
    }
    ++videoFrames;
  } while (r.file.ReadNextRecord(&r.frame, true));
  EXPECT_EQ(videoFrames, 21);
  EXPECT_EQ(rig.dispatcher.acquires, 2);  // once without keys, once with them
  // The second decoder is still held here; ExitCodecs in the Rig destructor runs later.
  EXPECT_EQ(rig.dispatcher.releases, 1);
}

TEST(CodecBridgeTest, DecoderResultsAndSetUps) {
  const Bytes key = MakeFakeFrame('K', 1);
  const Bytes broken = MakeFakeFrame('X', 2);
  struct Case {
    const char* name;
    const Bytes* payload;
    int forced;  // dispatcher's answer, -1: its own
    int failSetParam;
    bool decoded;
    int lockState;
  };
  // A forced result replaces the fake's own answer: 23, 24 and 26 count as decoded and set the
  // lock state, while 22 is a failure.
  const Case cases[] = {
      {"decoded", &key, -1, 0, true, LOCK_NONE},
      {"decoder failed", &broken, -1, 0, false, LOCK_NONE},
      {"result 22", &key, 22, 0, false, LOCK_NONE},
      {"unlocked 23", &key, 23, 0, true, LOCK_UNLOCKED},
      {"locked 24", &key, 24, 0, true, LOCK_LOCKED},
      {"end status 26 counts as locked", &key, 26, 0, true, LOCK_LOCKED},
      {"set-up refused", &key, -1, ORV_ERR_PARAM, false, LOCK_NONE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    rig.dispatcher.forcedResult = c.forced;
    rig.dispatcher.failSetParam = c.failSetParam;
    storage::FrameInfo f;
    // A key frame at position 1 needs no earlier frames, so the test can pass no file.
    f.frameType = storage::kFrameTypeKeyVideo;
    f.groupPosition = 1;
    f.codecTag = kFourCcXvid;
    f.width = 16;
    f.height = 8;
    f.length = uint32_t(c.payload->size());
    f.data = const_cast<uint8_t*>(c.payload->data());
    Bytes out(16 * 8 * 2);
    EXPECT_EQ(rig.bridge.DecodeRecord(out.data(), out.size(), &f, nullptr), c.decoded);
    EXPECT_EQ(rig.bridge.LockState(), c.lockState);
    // The same set-up again: no second acquire, even when it failed.
    rig.bridge.DecodeRecord(out.data(), out.size(), &f, nullptr);
    EXPECT_EQ(rig.dispatcher.acquires, 1);
    // On a refused set-up the fake returns before it stores the parameters, so lastParams still
    // holds its initial 0.
    EXPECT_EQ(rig.dispatcher.lastParams.postProcessing, c.failSetParam ? 0 : 1);
  }
}

TEST(CodecBridgeTest, JpegFramesGoToTheJpegDecoderWithinTheOutput) {
  const Bytes jpeg = MakeJpeg(352, 288, 10);
  ASSERT_FALSE(jpeg.empty());
  Rig rig;
  // An XVID frame first, then 'IJPG': the dispatcher is not asked for it.
  const Bytes key = MakeFakeFrame('K', 5);
  storage::FrameInfo f;
  f.frameType = storage::kFrameTypeKeyVideo;
  f.groupPosition = 1;
  f.codecTag = kFourCcXvid;
  f.width = 352;
  f.height = 288;
  f.length = uint32_t(key.size());
  f.data = const_cast<uint8_t*>(key.data());
  Bytes out(352 * 288 * 2);
  ASSERT_TRUE(rig.bridge.DecodeRecord(out.data(), out.size(), &f, nullptr));
  f.codecTag = kFourCcIjpg;
  f.length = uint32_t(jpeg.size());
  f.data = const_cast<uint8_t*>(jpeg.data());
  ASSERT_TRUE(rig.bridge.DecodeRecord(out.data(), out.size(), &f, nullptr));
  EXPECT_EQ(rig.dispatcher.acquires, 1);
  EXPECT_EQ(rig.dispatcher.lastFourcc, kFourCcXvid);
  // The same bytes the library gives when called directly.
  CJpegDecoder* direct = ::InitDecoder(nullptr);
  JpegDecodeInfo info{};
  // The direct decode has to ask for YUY2 for its pixels to be comparable with out, which has 2
  // bytes per pixel.
  info.format = kFourCcYuy2;
  const int size = int(jpeg.size());
  const uint8_t* pixels = ::DecodeFrame(direct, jpeg.data(), &size, &info);
  ASSERT_NE(pixels, nullptr);
  EXPECT_TRUE(Bytes(pixels, pixels + out.size()) == out);
  ::FreeDecoder(direct);

  // A JPEG larger than the record says: refused, the output untouched.
  const Bytes large = MakeJpeg(720, 576, 3);
  // Width and height stay 352 x 288 while the JPEG is 720 x 576, so at 2 bytes per pixel it would
  // need 829440 bytes in an output of 202752.
  f.length = uint32_t(large.size());
  f.data = const_cast<uint8_t*>(large.data());
  // 64 bytes more than the size passed to the bridge; the first of them, at 202752, is looked at
  // for an overrun.
  Bytes guarded(352 * 288 * 2 + 64, 0x42);
  EXPECT_FALSE(rig.bridge.DecodeRecord(guarded.data(), 352 * 288 * 2, &f, nullptr));
  EXPECT_EQ(guarded[352 * 288 * 2], 0x42);
}

TEST(CodecBridgeTest, WithoutTheJpegLibraryJpegFramesAreNotDecodable) {
  // Load fails and gives a reason; calls shows whether the bridge asks the library for a decoder
  // regardless.
  class Missing : public testing::LinkedJpegLibrary {
   public:
    bool Load(std::string* reason) override {
      *reason = "Tesvik.dll could not be loaded";
      return false;
    }
    CJpegDecoder* InitDecoder(const void*) override {
      ++calls;
      return nullptr;
    }
    int calls = 0;
  } missing;
  FakeDispatcher dispatcher;
  CodecBridge bridge(&dispatcher, &missing, nullptr);
  bridge.InitCodecs();
  EXPECT_FALSE(bridge.JpegAvailable());
  EXPECT_EQ(bridge.JpegLoadError(), "Tesvik.dll could not be loaded");
  const Bytes jpeg = MakeJpeg(64, 32, 0);
  DecodeRequest request;
  request.fourcc = kFourCcIjpg;
  request.data = jpeg.data();
  request.length = int(jpeg.size());
  Bytes out(64 * 32 * 2);
  request.output = out.data();
  request.outputBytes = out.size();
  request.width = 64;
  request.height = 32;
  EXPECT_FALSE(bridge.DecodeWithCodec(request));
  EXPECT_EQ(missing.calls, 0);
  // The dispatcher must not be tried as a substitute for the missing JPEG decoder.
  EXPECT_EQ(dispatcher.acquires, 0);
  bridge.ExitCodecs();
}

TEST(CodecBridgeTest, FrameBufferGrowsAndShrinksBetweenItsTwoSizes) {
  FakeDispatcher dispatcher;
  CodecBridge bridge(&dispatcher, nullptr, nullptr);
  EXPECT_EQ(bridge.FrameBufferSize(), kFrameBufferSmall);
  // One byte over 1244160 moves to the large buffer, and 1244160 itself goes back to the small
  // one.
  ASSERT_NE(bridge.LockFrameBuffer(1244161), nullptr);
  bridge.UnlockFrameBuffer();
  EXPECT_EQ(bridge.FrameBufferSize(), kFrameBufferLarge);
  // This lock is kept until after the refused request below, which is what makes the buffer held.
  ASSERT_NE(bridge.LockFrameBuffer(1244160), nullptr);
  EXPECT_EQ(bridge.FrameBufferSize(), kFrameBufferSmall);
  // Held: it cannot move, so a larger request is refused rather than moving it under the holder.
  EXPECT_EQ(bridge.LockFrameBuffer(2000000), nullptr);
  bridge.UnlockFrameBuffer();
  // Refused although nothing holds the buffer now, because it is past the larger size.
  EXPECT_EQ(bridge.LockFrameBuffer(kFrameBufferLarge + 1), nullptr);
}

TEST(CodecBridgeTest, EncodeRecordFrameReturnsTheEncodersAnswer) {
  struct Case {
    int result;
    int claimed;
    bool encoded;
  };
  // 3 is an encoder failure and 23 is accepted like 0. The last case claims 5000 bytes for an
  // output of 1000, so it is refused despite result 0.
  const Case cases[] = {{0, 100, true}, {3, 100, false}, {23, 80, true}, {0, 5000, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.result);
    FakeDispatcher dispatcher;
    dispatcher.encodeResult = c.result;
    dispatcher.encodeLength = c.claimed;
    CodecBridge bridge(&dispatcher, nullptr, nullptr);
    // The picture has 32 x 16 x 2 = 1024 bytes, so the fake can copy up to the 1000 bytes of out
    // without reading past it.
    Bytes picture(32 * 16 * 2, 9), out(1000);
    storage::FrameInfo f;
    f.codecTag = kFourCcXvid;
    f.width = 32;
    f.height = 16;
    EXPECT_EQ(bridge.EncodeRecordFrame(out.data(), out.size(), picture.data(), &f), c.encoded);
    EXPECT_EQ(f.length, c.encoded ? uint32_t(c.claimed) : 0u);
    EXPECT_EQ(dispatcher.lastParams.format, kFourCcYuy2);
    EXPECT_FALSE(bridge.EncodeRecordFrame(nullptr, 0, picture.data(), &f));
  }
}

}  // namespace
}  // namespace enhancer
