// The library's three exports as callers use them, natively and (through
// "Tesvik.dll" loaded by name) under Wine: both must give the same YUY2
// picture for the same file.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "codec/jpegdec/tests/sample_jpeg.h"
#include "codec/jpegdec/tests/tesvik_binding.h"

namespace {

// FNV-1a of each sample's YUY2 picture; the native corpus test checks the
// same pictures against libjpeg-turbo.
struct SamplePicture {
  const char* name;
  int width, height;
  uint64_t yuy2Hash;
};
constexpr SamplePicture kSamplePictures[] = {
    {"sample_420_70x45", 70, 45, 17236577342959168605ull},
    {"sample_1x2_61x37", 61, 37, 8271616726232480908ull},
    {"sample_grey_61x37", 61, 37, 6100469467964133061ull},
    {"sample_prog444_61x37", 61, 37, 1731632062752268848ull},
};
// Belongs to the first table entry, which must stay the picture that Sample() looks up by name.
constexpr uint64_t kSampleYuy2Hash = kSamplePictures[0].yuy2Hash;

// The product wraps modulo 2^64, which unsigned arithmetic defines. Zero bytes return the start
// value.
uint64_t Fnv1a(const uint8_t* data, size_t size) {
  uint64_t hash = 1469598103934665603ull;
  for (size_t i = 0; i < size; ++i) hash = (hash ^ data[i]) * 1099511628211ull;
  return hash;
}

// Binds the exports anew for each test. A failed assertion in SetUp keeps the test body from
// running, so no test calls through a missing export.
class TesvikApi : public ::testing::Test {
 protected:
  void SetUp() override {
    api = jpegtest::BindTesvik();
    ASSERT_TRUE(api.Bound()) << "Tesvik.dll not loaded or an export missing";
  }
  // Clears info before the call, so values left from an earlier picture cannot satisfy a check.
  // The returned pointer is not copied; the tests read it before they free the decoder.
  const uint8_t* Decode(CJpegDecoder* decoder, const std::vector<uint8_t>& jpeg, JpegDecodeInfo& info) {
    std::memset(&info, 0, sizeof info);
    info.format = 0x32595559;  // 'YUY2'
    const int size = static_cast<int>(jpeg.size());
    return api.decodeFrame(decoder, jpeg.data(), &size, &info);
  }
  jpegtest::TesvikBinding api;
};

// An unknown name gives an empty vector, which the caller has to check for.
std::vector<uint8_t> SampleBytes(const char* name) {
  for (const SampleJpeg& s : kSampleJpegs)
    if (std::strcmp(s.name, name) == 0) return std::vector<uint8_t>(s.data, s.data + s.size);
  return {};
}

std::vector<uint8_t> Sample() { return SampleBytes("sample_420_70x45"); }

// One decoder takes all the samples in turn, so changes of size, sampling and frame type between
// pictures are covered too. The hash runs over width * height * 2 bytes, 6300 for the 70 x 45
// sample.
TEST_F(TesvikApi, DecodesEachSampleToItsKnownPicture) {
  CJpegDecoder* decoder = api.initDecoder(nullptr);
  ASSERT_NE(nullptr, decoder);
  for (const SamplePicture& sample : kSamplePictures) {
    const std::vector<uint8_t> jpeg = SampleBytes(sample.name);
    ASSERT_FALSE(jpeg.empty()) << sample.name;
    JpegDecodeInfo info;
    const uint8_t* picture = Decode(decoder, jpeg, info);
    ASSERT_NE(nullptr, picture) << sample.name;
    EXPECT_EQ(sample.width, info.width);
    EXPECT_EQ(sample.height, info.height);
    EXPECT_EQ(0, info.error);
    EXPECT_EQ(0x32595559u, info.format);
    EXPECT_EQ(sample.yuy2Hash, Fnv1a(picture, static_cast<size_t>(sample.width) * sample.height * 2)) << sample.name;
  }
  EXPECT_EQ(0, api.freeDecoder(decoder));
}

TEST_F(TesvikApi, NullArgumentsAreHarmless) {
  JpegDecodeInfo info;
  EXPECT_EQ(nullptr, Decode(nullptr, Sample(), info));
  EXPECT_EQ(0, api.freeDecoder(nullptr));
  CJpegDecoder* decoder = api.initDecoder(nullptr);
  // A size that promises 100 bytes must not make the decoder read from the null pointer.
  const int size = 100;
  EXPECT_EQ(nullptr, api.decodeFrame(decoder, nullptr, &size, &info));  // reads as empty input
  EXPECT_EQ(-217, info.error);
  // The data is valid in these two calls, so the null size and the null info are each tested
  // alone.
  EXPECT_EQ(nullptr, api.decodeFrame(decoder, Sample().data(), nullptr, &info));
  EXPECT_EQ(nullptr, api.decodeFrame(decoder, Sample().data(), &size, nullptr));
  api.freeDecoder(decoder);
}

// The 36-byte block of InitDecoder is reserved: whatever it holds, the
// decoder takes every picture of 1 to 8192 pixels each way.
TEST_F(TesvikApi, SettingsBlockIsNotRead) {
  // Zero, small, negative and large words: if a setting were read as a size limit or a mode, one
  // of these would be likely to change the result.
  const int32_t fills[] = {0, 1, 69, -1, 100000};
  for (int32_t fill : fills) {
    JpegDecoderSettings settings;
    for (int32_t& word : settings.reserved) word = fill;
    CJpegDecoder* decoder = api.initDecoder(&settings);
    JpegDecodeInfo info;
    const uint8_t* picture = Decode(decoder, Sample(), info);
    EXPECT_EQ(0, info.error) << fill;
    EXPECT_NE(nullptr, picture) << fill;
    api.freeDecoder(decoder);
  }
}

TEST_F(TesvikApi, DecoderIsReusedAcrossPictures) {
  CJpegDecoder* decoder = api.initDecoder(nullptr);
  std::vector<uint8_t> broken = Sample();
  // Removes the end marker and the last part of the entropy data, while the headers stay whole.
  broken.resize(broken.size() - 300);
  JpegDecodeInfo info;
  // Good and damaged pictures alternate, so from the second round on the good hash also shows that
  // a failed decode leaves nothing behind in the decoder.
  for (int round = 0; round < 3; ++round) {
    const uint8_t* picture = Decode(decoder, Sample(), info);
    ASSERT_NE(nullptr, picture);
    EXPECT_EQ(kSampleYuy2Hash, Fnv1a(picture, 70 * 45 * 2));
    picture = Decode(decoder, broken, info);
    ASSERT_NE(nullptr, picture);  // damaged data: rows so far, the rest black
    EXPECT_EQ(-227, info.error);
  }
  api.freeDecoder(decoder);
}

}  // namespace
