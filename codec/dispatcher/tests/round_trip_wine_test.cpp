// OrvCodec51.dll over the outside codec libraries that sit beside it, as the
// enhancer, the stabiliser and the SDK use it: init, enumeration, acquire by
// FourCC, parameters, encode and decode of a moving picture, keyed streams,
// release and close. A codec whose libraries are not there is skipped.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "codec/dispatcher/orv_codec51.h"

namespace {

constexpr int kWidth = 352, kHeight = 288, kFrames = 12;
constexpr uint32_t kYUY2 = ORV_FOURCC('Y', 'U', 'Y', '2');

// A YUY2 picture with gradients and a square that moves with the frame number.
std::vector<uint8_t> SourcePicture(int frame) {
  std::vector<uint8_t> picture(kWidth * kHeight * 2);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      // The square is 80 by 80 and moves 6 right and 3 down per frame. At frame 11, the last, it
      // covers x 106 to 185 and y 93 to 172, so it stays whole inside 352 x 288.
      bool square = x >= 40 + 6 * frame && x < 120 + 6 * frame && y >= 60 + 3 * frame && y < 140 + 3 * frame;
      uint8_t* p = &picture[(y * kWidth + x) * 2];
      // The background luma runs from 40 to 189 (638 * 150 / 640 is 149 at the far corner), so the
      // square at 220 stands out everywhere along its path.
      p[0] = static_cast<uint8_t>(square ? 220 : 40 + (x + y) * 150 / (kWidth + kHeight));
      // YUY2 gives each pixel its own luma byte, while a pair of pixels shares chroma: the even
      // pixel's second byte is U and the odd pixel's is V.
      p[1] = static_cast<uint8_t>((x & 1) == 0 ? 90 + y / 4 : 160 - x / 8);
    }
  return picture;
}

// Stepping by two visits just the luma bytes of YUY2, which is why the mean divides by half the
// size. Both pictures must have the same size. A mean squared error of 65.025 gives 30 dB;
// identical pictures give 99 instead of a division by zero.
double LumaPsnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  double squared = 0;
  for (std::size_t i = 0; i < a.size(); i += 2) squared += (a[i] - b[i]) * double(a[i] - b[i]);
  double mse = squared / (a.size() / 2);
  return mse == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse);
}

// The user pointer must be the address of a vector of strings. The name is copied into it, so the
// list does not depend on how long the caller's text lives.
int ORV_CALLBACK CollectName(const char* name, void* user) {
  static_cast<std::vector<std::string>*>(user)->push_back(name);
  return TRUE;
}

struct Codec {
  uint32_t fourcc;
  const char* label;
  // Lowest luma PSNR in dB, to be exceeded by each frame on its own, not by the average.
  double minPsnr;
};

// Runs each test once per codec. Encode and Decode both build on Open, so the two directions share
// one picture format, size and quality and differ just in mode and key words.
class RoundTrip : public ::testing::TestWithParam<Codec> {
 protected:
  // Runs once before the suite's first test, not before each test, and KeyedRoundTrip inherits it
  // for its own suite. The result is kept for a test to check.
  static void SetUpTestSuite() { initResult = ORV_CodecInit(0, 0); }
  static void TearDownTestSuite() { ORV_CodecClose(); }

  void SetUp() override {
    // Acquiring a decoder is the probe for the codec being present. GTEST_SKIP returns from SetUp
    // at once, so the release below sees a real handle, and the test body does not run after a
    // skip.
    CodecHandle* probe = ORV_AcquireCodec4CC(GetParam().fourcc, ORV_MODE_DECODE);
    if (probe == nullptr) GTEST_SKIP() << GetParam().label << ": its libraries are not beside the dispatcher";
    ORV_ReleaseCodec(probe);
  }

  // Gives back a started handle that the caller has to end and release. The checks are EXPECT
  // because ASSERT needs a function returning void; a failure here is therefore reported and the
  // code runs on.
  CodecHandle* Open(int mode, int32_t word1, int32_t word2) {
    CodecHandle* handle = ORV_AcquireCodec4CC(GetParam().fourcc, mode);
    EXPECT_NE(handle, nullptr);
    EXPECT_EQ(ORV_GetFourCC(handle), GetParam().fourcc);
    CodecParams params;
    std::memset(&params, 0, sizeof params);
    params.size = sizeof params;
    // Reading the current parameters first means that the fields not assigned below go back to
    // SetParam with the values the codec reported.
    EXPECT_EQ(ORV_GetParam(handle, &params), ORV_OK);
    params.format = kYUY2;
    params.width = kWidth;
    params.height = kHeight;
    params.quality = 80;
    params.keyWord1 = word1;
    params.keyWord2 = word2;
    EXPECT_EQ(ORV_SetParam(handle, &params), ORV_OK);
    EXPECT_EQ(mode == ORV_MODE_ENCODE ? ORV_EncodeStart(handle) : ORV_DecodeStart(handle), ORV_OK);
    return handle;
  }

  // Encodes pictures 0 to 11 in order on one encoder and returns each coded frame in a vector of
  // its own. With both words zero the stream is the unkeyed one that the plain tests use.
  std::vector<std::vector<uint8_t>> Encode(int32_t word1, int32_t word2) {
    CodecHandle* encoder = Open(ORV_MODE_ENCODE, word1, word2);
    std::vector<std::vector<uint8_t>> frames;
    std::vector<uint8_t> out;
    for (int i = 0; i < kFrames; ++i) {
      std::vector<uint8_t> source = SourcePicture(i);
      // The output buffer holds the uncompressed picture. For XviD and H.264
      // *len comes in as whatever the caller had (the source record's length,
      // say): it is not a capacity, so a frame larger than 16 bytes still
      // encodes. The JPEG codec takes the capacity in *len.
      out.assign(source.size(), 0);
      int len = GetParam().fourcc == ORV_FOURCC('M', 'J', 'P', 'G') ? static_cast<int>(out.size()) : 16;
      // A key frame is asked for on the first picture alone. The same variable carries the answer
      // back, so it has to be set again on each pass.
      int key = i == 0 ? 1 : 0;
      EXPECT_EQ(ORV_EncodeFrame(encoder, source.data(), out.data(), &len, &key), ORV_OK) << "frame " << i;
      EXPECT_GT(len, 0);
      if (i == 0) EXPECT_EQ(key, 1);
      // Just the len bytes that were written are kept, because out is filled again for the next
      // picture.
      frames.emplace_back(out.begin(), out.begin() + len);
    }
    EXPECT_EQ(ORV_EncodeEnd(encoder), ORV_OK);
    EXPECT_EQ(ORV_ReleaseCodec(encoder), ORV_OK);
    return frames;
  }

  // Decodes every frame; returns the results and, for frame i, the PSNR.
  std::vector<int> Decode(const std::vector<std::vector<uint8_t>>& frames, int32_t word1, int32_t word2,
                          std::vector<double>* psnr) {
    // A decoder of its own, opened after the encoder was released, so the stream has to decode
    // from the coded frames and the parameters alone.
    CodecHandle* decoder = Open(ORV_MODE_DECODE, word1, word2);
    std::vector<int> results;
    std::vector<uint8_t> picture(kWidth * kHeight * 2);
    for (int i = 0; i < static_cast<int>(frames.size()); ++i) {
      int len = static_cast<int>(frames[i].size());
      int flags = 0;
      // Results are collected, not asserted, because the callers expect different ones: success,
      // unlocked or locked.
      results.push_back(ORV_DecodeFrame(decoder, picture.data(), frames[i].data(), &len, &flags));
      // The source is generated again from the index, so frames must be passed in encoding order
      // starting at picture 0. A null psnr skips the comparison.
      if (psnr) psnr->push_back(LumaPsnr(picture, SourcePicture(i)));
    }
    EXPECT_EQ(ORV_DecodeEnd(decoder), ORV_OK);
    EXPECT_EQ(ORV_ReleaseCodec(decoder), ORV_OK);
    return results;
  }

  static int initResult;
};
int RoundTrip::initResult = -1;

TEST_P(RoundTrip, EncodedPicturesDecodeCloseToTheSource) {
  EXPECT_EQ(initResult, ORV_OK);
  std::vector<std::string> names;
  // The returned count has to match the number of callbacks, one name pushed by each.
  int count = ORV_EnumCodec(CollectName, &names);
  ASSERT_EQ(count, static_cast<int>(names.size()));
  // Registry order: XviD, H264, then JPEG; missing codecs leave no gap.
  const char* order[] = {"XviD", "H264", "Intel JPEG"};
  // The index moves forward through the order and does not go back. With H264 absent, "XviD"
  // matches at 0 and "Intel JPEG" moves on to 2. A name that is unknown or out of turn drives it
  // to 3, which fails.
  std::size_t next = 0;
  for (const std::string& name : names) {
    while (next < 3 && name.compare(0, std::strlen(order[next]), order[next]) != 0) ++next;
    EXPECT_LT(next, 3u) << name;
  }
  auto frames = Encode(0, 0);
  std::vector<double> psnr;
  std::vector<int> results = Decode(frames, 0, 0, &psnr);
  std::size_t bytes = 0;
  for (const auto& frame : frames) bytes += frame.size();
  // The printed figure is for the log; the pass limit is applied frame by frame below.
  std::printf("%s: %d frames, %zu bytes, lowest luma PSNR %.1f dB\n", GetParam().label, kFrames, bytes,
              *std::min_element(psnr.begin(), psnr.end()));
  for (int i = 0; i < kFrames; ++i) {
    EXPECT_EQ(results[i], ORV_OK) << "frame " << i;
    EXPECT_EQ(OrvLockStateFromResult(results[i]), LOCK_NONE);
    EXPECT_GT(psnr[i], GetParam().minPsnr) << "frame " << i;
  }
}

// The codecs whose libraries take key words.
class KeyedRoundTrip : public RoundTrip {};

TEST_P(KeyedRoundTrip, StreamOpensOnlyWithTheWordsOfItsPassword) {
  int word1 = 0, other1 = 0;
  // One password yields two words: the first comes back through the pointer and the second is the
  // return value. The other password differs just in the case of its first letter, so the test
  // also shows that case matters.
  int word2 = ORV_GenCrypKey("Gate 4 camera", &word1);
  int other2 = ORV_GenCrypKey("gate 4 camera", &other1);
  auto frames = Encode(word1, word2);

  std::vector<double> psnr;
  std::vector<int> right = Decode(frames, word1, word2, &psnr);
  for (int i = 0; i < kFrames; ++i) {
    // A keyed stream opened with the right words reports its own result code, not ORV_OK. Callers
    // should test OrvFrameDecoded, which accepts it, instead of comparing with ORV_OK.
    EXPECT_EQ(right[i], ORV_STREAM_UNLOCKED) << "frame " << i;
    EXPECT_EQ(OrvLockStateFromResult(right[i]), LOCK_UNLOCKED);
    EXPECT_TRUE(OrvFrameDecoded(right[i]));
    EXPECT_GT(psnr[i], GetParam().minPsnr) << "frame " << i;
  }
  // Two ways of being wrong: the words of another password, and no words at all. Each must leave
  // every frame locked. Either locked code is accepted, since both map to LOCK_LOCKED.
  for (auto [w1, w2] : {std::pair<int, int>{other1, other2}, std::pair<int, int>{0, 0}}) {
    std::vector<int> wrong = Decode(frames, w1, w2, nullptr);
    for (int i = 0; i < kFrames; ++i) {
      EXPECT_TRUE(wrong[i] == ORV_STREAM_LOCKED || wrong[i] == ORV_STREAM_LOCKED2) << wrong[i];
      EXPECT_EQ(OrvLockStateFromResult(wrong[i]), LOCK_LOCKED);
    }
  }
}

TEST_P(RoundTrip, FrameLargerThanTheSetUpIsRefused) {
  auto frames = Encode(0, 0);
  // A decoder set up for a quarter of the picture must not write the whole one.
  CodecHandle* decoder = ORV_AcquireCodec4CC(GetParam().fourcc, ORV_MODE_DECODE);
  ASSERT_NE(decoder, nullptr);
  CodecParams params;
  std::memset(&params, 0, sizeof params);
  params.size = 56;
  ORV_GetParam(decoder, &params);
  params.format = kYUY2;
  params.width = kWidth / 2;
  params.height = kHeight / 2;
  ASSERT_EQ(ORV_SetParam(decoder, &params), ORV_OK);
  // The 176 x 144 YUY2 picture takes 50688 bytes; the 64 beyond it are a guard filled with 0xAB.
  // Decoding the full 352 x 288 frame here would need 202752 bytes.
  std::vector<uint8_t> picture(kWidth / 2 * kHeight / 2 * 2 + 64, 0xAB);
  int len = static_cast<int>(frames[0].size()), flags = 0;
  int result = ORV_DecodeFrame(decoder, picture.data(), frames[0].data(), &len, &flags);
  // The exact code is left open, since the codecs may refuse in different ways; what is fixed is
  // that the frame does not count as decoded.
  EXPECT_FALSE(OrvFrameDecoded(result)) << result;
  // The guard is what has to stay unchanged; bytes inside the small picture are not checked.
  for (std::size_t i = picture.size() - 64; i < picture.size(); ++i) ASSERT_EQ(picture[i], 0xAB) << i;
  ORV_ReleaseCodec(decoder);
}

// Decoding into each output format a codec offers writes the format's
// picture size and not a byte more.
struct OutputFormat {
  Codec codec;
  uint32_t format;
  const char* label;
  // Counting by four pixels keeps the figure whole for I420, which takes one and a half bytes a
  // pixel.
  int bytesPerFourPixels;  // 8 for YUY2, 6 for I420, 12 for RGB3
};

class OutputFormats : public ::testing::TestWithParam<OutputFormat> {
 protected:
  static void SetUpTestSuite() { ORV_CodecInit(0, 0); }
  static void TearDownTestSuite() { ORV_CodecClose(); }
};

// Runs an encoder and a decoder side by side. The encoder takes YUY2 in every case, so the
// decoder's output format is the one thing that changes between cases of a codec.
TEST_P(OutputFormats, DecodeStaysInsideThePicture) {
  const OutputFormat& f = GetParam();
  CodecHandle* encoder = ORV_AcquireCodec4CC(f.codec.fourcc, ORV_MODE_ENCODE);
  CodecHandle* decoder = ORV_AcquireCodec4CC(f.codec.fourcc, ORV_MODE_DECODE);
  if (encoder == nullptr || decoder == nullptr) GTEST_SKIP() << f.codec.label << " is not beside the dispatcher";
  CodecParams params;
  std::memset(&params, 0, sizeof params);
  params.size = 56;
  ORV_GetParam(encoder, &params);
  params.format = kYUY2;
  params.width = kWidth;
  params.height = kHeight;
  ASSERT_EQ(ORV_SetParam(encoder, &params), ORV_OK);
  // The record read from the encoder is used again with just the format changed, so both sides
  // agree on size and quality.
  params.format = f.format;
  ASSERT_EQ(ORV_SetParam(decoder, &params), ORV_OK);

  // For 352 x 288 this is 202752 bytes of YUY2, 152064 of I420 or 304128 of RGB3. The 256 bytes
  // after it are the guard.
  const std::size_t pictureBytes = std::size_t(kWidth) * kHeight * f.bytesPerFourPixels / 4;
  std::vector<uint8_t> out(kWidth * kHeight * 4), picture(pictureBytes + 256, 0xAB);
  for (int i = 0; i < 3; ++i) {
    std::vector<uint8_t> source = SourcePicture(i);
    // The length goes in as the buffer's capacity, comes back as the coded size and is then the
    // input length for the decoder.
    int len = static_cast<int>(out.size()), key = i == 0;
    ASSERT_EQ(ORV_EncodeFrame(encoder, source.data(), out.data(), &len, &key), ORV_OK);
    int flags = 0;
    ASSERT_EQ(ORV_DecodeFrame(decoder, picture.data(), out.data(), &len, &flags), ORV_OK) << "frame " << i;
    // Checked after each frame, so a failure names the first frame that wrote too far and the
    // first byte it touched.
    for (std::size_t b = pictureBytes; b < picture.size(); ++b) ASSERT_EQ(picture[b], 0xAB) << "byte " << b;
    if (f.format == ORV_FOURCC('I', '4', '2', '0')) {
      // The luma plane comes first, a byte a pixel.
      double squared = 0;
      // Source luma sits at every second byte of YUY2, hence 2 * p against p in the planar output.
      // A mean squared error below 10 means a PSNR above about 38 dB.
      for (int p = 0; p < kWidth * kHeight; ++p) squared += std::pow(picture[p] - source[2 * p], 2);
      EXPECT_LT(squared / (kWidth * kHeight), 10.0) << "frame " << i;
    }
  }
  ORV_ReleaseCodec(encoder);
  ORV_ReleaseCodec(decoder);
}

// GoogleTest builds test names from this, so labels must be unique within a suite and hold just
// letters, digits and underscores.
std::string Label(const ::testing::TestParamInfo<Codec>& info) { return info.param.label; }

const Codec kXvid{ORV_FOURCC('X', 'V', 'I', 'D'), "XVID", 30.0};
const Codec kH264{ORV_FOURCC('H', '2', '6', '4'), "H264", 30.0};
const Codec kMjpg{ORV_FOURCC('M', 'J', 'P', 'G'), "MJPG", 30.0};

INSTANTIATE_TEST_SUITE_P(Codecs, RoundTrip, ::testing::Values(kXvid, kH264, kMjpg), Label);
INSTANTIATE_TEST_SUITE_P(Codecs, KeyedRoundTrip, ::testing::Values(kXvid, kH264), Label);
INSTANTIATE_TEST_SUITE_P(Codecs, OutputFormats,
                         ::testing::Values(OutputFormat{kXvid, ORV_FOURCC('Y', 'U', 'Y', '2'), "XVID_YUY2", 8},
                                           OutputFormat{kXvid, ORV_FOURCC('I', '4', '2', '0'), "XVID_I420", 6},
                                           OutputFormat{kXvid, ORV_FOURCC('R', 'G', 'B', '3'), "XVID_RGB3", 12},
                                           OutputFormat{kH264, ORV_FOURCC('Y', 'U', 'Y', '2'), "H264_YUY2", 8},
                                           OutputFormat{kMjpg, ORV_FOURCC('Y', 'U', 'Y', '2'), "MJPG_YUY2", 8},
                                           OutputFormat{kMjpg, ORV_FOURCC('R', 'G', 'B', '3'), "MJPG_RGB3", 12}),
                         [](const ::testing::TestParamInfo<OutputFormat>& info) {
                           // The codec's own label would repeat, as XVID appears three times here,
                           // so the name comes from the entry's label, which adds the format.
                           return std::string(info.param.label);
                         });

}  // namespace
