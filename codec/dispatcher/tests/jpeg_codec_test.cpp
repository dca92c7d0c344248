/*
 * Runs the dispatcher, the standard loader and the JPEG codec against a fake of the Intel JPEG
 * library. The fixture registers the fake's symbols and calls Init; the library functions below
 * then record the property records they are given and answer from an IjlFake reached through a
 * global pointer. That pointer and the version text must be set before loading, because the
 * codec's name is built from the version. The tests follow a record from SetParam, which fills the
 * one kept in the instance, to the encode and decode calls, which work on copies of it. A last
 * test checks the order in which the loader registers three codecs.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "codec/dispatcher/testing/fake_libraries.h"
#include "codec/dispatcher/jpeg_codec.h"
#include "codec/dispatcher/jpeg_records.h"
#include "codec/dispatcher/pixel_formats.h"
#include "codec/dispatcher/standard_codec_loader.h"

namespace orv::test {
namespace {

using namespace orv::jpeg;

// The recorded properties are copies, so they show what the codec sent and not what the fake wrote
// back. jpegWidth and jpegHeight are the size a read reports, and jpegBytes is the length a write
// produces.
struct IjlFake {
  std::vector<CoreProperties> writes;
  std::vector<std::pair<int, CoreProperties>> reads;
  int jpegWidth = 352, jpegHeight = 288;
  uint32_t jpegBytes = 1000;
  int initResult = IJL_OK, freeResult = IJL_OK;
  int frees = 0;
  LibVersion version;
  int libraryState = 0;
};
IjlFake* fake = nullptr;

IJLERR OUTSIDE_CALL IjlInit(JPEG_CORE_PROPERTIES* p) {
  CoreProperties::FromData(p)->PutPointer(core::kDibLineBytes + 4, &fake->libraryState);
  return static_cast<IJLERR>(fake->initResult);
}
IJLERR OUTSIDE_CALL IjlFree(JPEG_CORE_PROPERTIES*) {
  ++fake->frees;
  return static_cast<IJLERR>(fake->freeResult);
}
// The size field is the room on the way in and the JPEG's length on the way out. With the default
// of 1000 bytes, a room of 999 gives IJL_BUFFER_TOO_SMALL and writes nothing, but the attempt is
// still recorded.
IJLERR OUTSIDE_CALL IjlWrite(JPEG_CORE_PROPERTIES* p, IJLIOTYPE type) {
  auto* record = CoreProperties::FromData(p);
  EXPECT_EQ(type, IJL_JBUFF_WRITEWHOLEIMAGE);
  fake->writes.push_back(*record);
  if (record->GetU32(core::kJpgSizeBytes) < fake->jpegBytes) return IJL_BUFFER_TOO_SMALL;
  std::memset(record->GetPointer(core::kJpgBytes), 0xFF, fake->jpegBytes);
  record->PutU32(core::kJpgSizeBytes, fake->jpegBytes);
  return IJL_OK;
}
// Both kinds of read report the JPEG's size, but just the whole-image read touches the pixels, so
// a codec can ask for the size first and refuse before anything is written.
IJLERR OUTSIDE_CALL IjlRead(JPEG_CORE_PROPERTIES* p, IJLIOTYPE type) {
  auto* record = CoreProperties::FromData(p);
  fake->reads.emplace_back(type, *record);
  record->PutU32(core::kJpgWidth, fake->jpegWidth);
  record->PutU32(core::kJpgHeight, fake->jpegHeight);
  if (type == IJL_JBUFF_READWHOLEIMAGE) {
    // Writes the whole DIB as the record describes it.
    uint32_t line =
        record->GetU32(core::kDibWidth) * record->GetU32(core::kDibChannels) + record->GetU32(core::kDibPadBytes);
    int32_t height = record->GetI32(core::kDibHeight);
    // The codec stores the height negated, hence the absolute value. For YUY2 at 350 x 288 this
    // writes (350 x 2 + 0) x 288 = 201600 bytes, exactly the test's buffer; a wrong channel count
    // or pad would overrun it.
    std::memset(record->GetPointer(core::kDibBytes), 0x42, static_cast<std::size_t>(line) * std::abs(height));
    record->PutU32(core::kDibLineBytes, line);
  }
  return IJL_OK;
}
const IJLibVersion* OUTSIDE_CALL IjlGetLibVersion() {
  return reinterpret_cast<const IJLibVersion*>(fake->version.Data());
}
const char* OUTSIDE_CALL IjlErrorStr(IJLERR) { return "error"; }

SymbolTable IjlSymbols() {
  return {{"ijlInit", Entry(IjlInit)},
          {"ijlFree", Entry(IjlFree)},
          {"ijlRead", Entry(IjlRead)},
          {"ijlWrite", Entry(IjlWrite)},
          {"ijlGetLibVersion", Entry(IjlGetLibVersion)},
          {"ijlErrorStr", Entry(IjlErrorStr)}};
}

int ORV_CALLBACK KeepName(const char* name, void* user) {
  *static_cast<std::string*>(user) = name;
  return 1;
}

class JpegCodecTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fake = &state;
    state.version.PutPointer(version::kVersionText, "1.5.4");
    libraries.libraries["ijl15.dll"] = IjlSymbols();
    StandardCodecLoader loader(libraries);
    ASSERT_EQ(dispatcher.Init(loader), ORV_OK);
  }
  void TearDown() override {
    // Releasing what is left can still call IjlFree, which counts through the pointer, so it is
    // cleared afterwards.
    dispatcher.Close();
    fake = nullptr;
  }
  // Starts from a zeroed record, unlike a get and set cycle, so fields not named here are set to
  // 0. SetParam also writes the bits per pixel back into the caller's record, which is checked
  // here for each format.
  CodecHandle* Configured(uint32_t format, int width, int height, int quality = 80) {
    CodecHandle* handle = dispatcher.AcquireByFourCC(kFourccMJPG, 2);
    EXPECT_NE(handle, nullptr);
    CodecParams params{};
    params.size = 56;
    params.format = format;
    params.width = width;
    params.height = height;
    params.quality = quality;
    EXPECT_EQ(dispatcher.SetParam(handle, &params), ORV_OK);
    EXPECT_EQ(params.bitsPerPixel, FourccBitsPerPixel(format));
    return handle;
  }
  // The instance is itself the library's property record. The reference is good until the handle
  // is released.
  CoreProperties& Record(CodecHandle* handle) { return *static_cast<CoreProperties*>(handle->instance); }

  // The dispatcher is declared last and so destroyed first, while the libraries and the state it
  // uses still exist.
  IjlFake state;
  FakeLibraryLoader libraries;
  CodecDispatcher dispatcher;
};

TEST_F(JpegCodecTest, NameFormatsAndInstanceLifetime) {
  std::string name;
  EXPECT_EQ(dispatcher.EnumCodec(KeepName, &name), 1);
  EXPECT_EQ(name, "Intel JPEG 1.5.4");
  CodecHandle* byName = dispatcher.AcquireByName("Intel JPEG 1.5.4", 1);
  ASSERT_NE(byName, nullptr);
  uint32_t list[4];
  // Lists two formats, although SetParam also takes YVU9 and I420, as the tests below show.
  ASSERT_EQ(dispatcher.GetPixelFormats(byName, list, 4), 2);
  EXPECT_EQ(list[0], kFourccRGB3);
  EXPECT_EQ(list[1], kFourccYUY2);
  EXPECT_EQ(dispatcher.Release(byName), ORV_OK);
  EXPECT_EQ(state.frees, 1);
  // The library is initialised per instance and not at load time, so a failure set this late still
  // makes the next acquire return null.
  state.initResult = IJL_MEMORY_ERROR;
  EXPECT_EQ(dispatcher.AcquireByFourCC(kFourccMJPG, 2), nullptr);
}

TEST_F(JpegCodecTest, SetParamFillsTheRecordWithPadsForEachFormat) {
  struct Case {
    uint32_t format;
    int width;
    // RGB lines are padded to a multiple of four bytes: 350 x 3 = 1050 needs 2 more, 351 x 3 =
    // 1053 needs 3, and 352 x 3 = 1056 needs none. YUY2 lines get no pad, even at 351, where the
    // line has 702 bytes.
    uint32_t color, subsampling, pad;
  } cases[] = {{kFourccYUY2, 352, IJL_YCBCR, IJL_422, 0}, {kFourccYUY2, 350, IJL_YCBCR, IJL_422, 0},
               {kFourccYUY2, 351, IJL_YCBCR, IJL_422, 0}, {kFourccRGB3, 352, IJL_BGR, IJL_NONE, 0},
               {kFourccRGB3, 350, IJL_BGR, IJL_NONE, 2},  {kFourccRGB3, 351, IJL_BGR, IJL_NONE, 3},
               {kFourccYVU9, 352, IJL_YCBCR, IJL_411, 0}};
  for (const Case& c : cases) {
    CodecHandle* handle = Configured(c.format, c.width, 288, 75);
    const CoreProperties& r = Record(handle);
    EXPECT_EQ(r.GetU32(core::kDibColor), c.color);
    EXPECT_EQ(r.GetU32(core::kDibSubsampling), c.subsampling);
    EXPECT_EQ(r.GetU32(core::kDibPadBytes), c.pad) << c.width;
    EXPECT_EQ(r.GetU32(core::kDibWidth), static_cast<uint32_t>(c.width));
    EXPECT_EQ(r.GetI32(core::kDibHeight), -288);
    // The kept record says three channels for YUY2 as well; the real bytes per pixel go into the
    // copy made for a call.
    EXPECT_EQ(r.GetU32(core::kDibChannels), 3u);
    EXPECT_EQ(r.GetU32(core::kJpgChannels), 3u);
    EXPECT_EQ(r.GetU32(core::kJpgColor), static_cast<uint32_t>(IJL_YCBCR));
    EXPECT_EQ(r.GetU32(core::kJpgSubsampling), static_cast<uint32_t>(IJL_422));
    EXPECT_EQ(r.GetU32(core::kJpgWidth), static_cast<uint32_t>(c.width));
    EXPECT_EQ(r.GetU32(core::kJpgHeight), 288u);
    EXPECT_EQ(r.GetU32(core::kQuality), 75u);
    dispatcher.Release(handle);
  }
  CodecHandle* handle = Configured(kFourccYUY2, 352, 288);
  CodecParams p{};
  p.size = 56;
  // Any non-null value will do: it shows that GetParam clears the field and does not merely leave
  // it.
  p.macroblockMap = &p;
  ASSERT_EQ(dispatcher.GetParam(handle, &p), ORV_OK);
  EXPECT_EQ(p.format, kFourccYUY2);
  EXPECT_EQ(p.width, 352);
  EXPECT_EQ(p.height, 288);
  EXPECT_EQ(p.bitsPerPixel, 16);
  EXPECT_EQ(p.quality, 80);
  EXPECT_EQ(p.macroblockMap, nullptr);
  EXPECT_EQ(p.watermarkRatio, 100);
  p.format = kFourccI420;  // leaves the DIB colour as it was
  ASSERT_EQ(dispatcher.SetParam(handle, &p), ORV_OK);
  EXPECT_EQ(Record(handle).GetU32(core::kDibColor), static_cast<uint32_t>(IJL_YCBCR));
}

TEST_F(JpegCodecTest, EncodeWorksOnACopyWithTheFormatsBytesPerPixel) {
  const std::pair<uint32_t, uint32_t> cases[] = {{kFourccYUY2, 2}, {kFourccRGB3, 3}};
  for (auto [format, channels] : cases) {
    state.writes.clear();
    CodecHandle* handle = Configured(format, 64, 48);
    // Three bytes per pixel, enough for the larger of the two formats.
    std::vector<uint8_t> picture(64 * 48 * 3), out(4000);
    int len = 4000, key = 0;
    ASSERT_EQ(dispatcher.EncodeFrame(handle, picture.data(), out.data(), &len, &key), ORV_OK);
    EXPECT_EQ(len, 1000);
    // A JPEG is complete in itself, so a coded frame is reported as a key frame.
    EXPECT_EQ(key, 1);
    const CoreProperties& sent = state.writes.at(0);
    EXPECT_EQ(sent.GetU32(core::kDibChannels), channels);
    EXPECT_EQ(sent.GetPointer(core::kDibBytes), picture.data());
    EXPECT_EQ(sent.GetPointer(core::kJpgBytes), out.data());
    EXPECT_EQ(sent.GetU32(core::kJpgSizeBytes), 4000u);
    // The call's channel count and pointers must not stay in the kept record, or it would point at
    // buffers the caller may have freed.
    EXPECT_EQ(Record(handle).GetU32(core::kDibChannels), 3u);
    EXPECT_EQ(Record(handle).GetPointer(core::kDibBytes), nullptr);
    // Too small a destination: failure, nothing reported written.
    len = 999;
    // Set to 1 so that the 0 below proves the failing call cleared it.
    key = 1;
    EXPECT_EQ(dispatcher.EncodeFrame(handle, picture.data(), out.data(), &len, &key), ORV_ERR_FAILED);
    EXPECT_EQ(len, 0);
    EXPECT_EQ(key, 0);
    // The failed call left 0 here; with a good length restored, the refusal can only come from
    // EncodeFrameEx itself.
    len = 4000;
    EXPECT_EQ(dispatcher.EncodeFrameEx(handle, picture.data(), out.data(), 0, &len, &key), ORV_ERR_UNSUPPORTED);
    dispatcher.Release(handle);
  }
}

TEST_F(JpegCodecTest, DecodeRefusesAJpegOfAnotherSizeAndStaysInTheBuffer) {
  CodecHandle* handle = Configured(kFourccYUY2, 350, 288);
  std::vector<uint8_t> jpeg(500);
  auto picture = std::make_unique<uint8_t[]>(350 * 288 * 2);  // exactly the set-up's size
  state.jpegWidth = 350;
  int len = 500;
  ASSERT_EQ(dispatcher.DecodeFrame(handle, picture.get(), jpeg.data(), &len, nullptr), ORV_OK);
  // On success the length becomes the picture's size: 350 x 2 = 700 bytes per line, times 288
  // lines.
  EXPECT_EQ(len, 700 * 288);
  // First the parameters, then the image: the size check sits between the two reads.
  ASSERT_EQ(state.reads.size(), 2u);
  EXPECT_EQ(state.reads[0].first, IJL_JBUFF_READPARAMS);
  EXPECT_EQ(state.reads[1].first, IJL_JBUFF_READWHOLEIMAGE);
  const CoreProperties& sent = state.reads[1].second;
  EXPECT_EQ(sent.GetU32(core::kDibChannels), 2u);
  EXPECT_EQ(sent.GetU32(core::kJpgSizeBytes), 500u);
  EXPECT_EQ(sent.GetPointer(core::kJpgBytes), jpeg.data());
  EXPECT_EQ(Record(handle).GetU32(core::kDibChannels), 3u);

  // The first two differ from the set-up in one dimension each. The third is smaller and would fit
  // the buffer, but is refused too: the size must match, not merely fit.
  const std::pair<int, int> wrongSizes[] = {{352, 288}, {350, 290}, {176, 144}};
  for (auto [width, height] : wrongSizes) {
    state.reads.clear();
    state.jpegWidth = width;
    state.jpegHeight = height;
    len = 500;
    EXPECT_EQ(dispatcher.DecodeFrame(handle, picture.get(), jpeg.data(), &len, nullptr), ORV_ERR_UNSUPPORTED);
    EXPECT_EQ(state.reads.size(), 1u);  // the picture itself is never read
    EXPECT_EQ(len, 0);
  }
  len = 0;
  EXPECT_EQ(dispatcher.DecodeFrame(handle, picture.get(), jpeg.data(), &len, nullptr), ORV_ERR_PARAM);
  // YVU9 can be set but not decoded into, so the error comes from the decode call.
  CodecHandle* planar = Configured(kFourccYVU9, 350, 288);
  len = 500;
  EXPECT_EQ(dispatcher.DecodeFrame(planar, picture.get(), jpeg.data(), &len, nullptr), ORV_ERR_UNSUPPORTED);
}

// Stubs for the registry order: only the calls made while loading are real.
int OUTSIDE_CALL XvidGlobalStub(void*, int, void*, void*) { return 0; }

TEST(CodecRegistry, OrderIsXvidThenH264ThenJpeg) {
  IjlFake state;
  fake = &state;
  state.version.PutPointer(version::kVersionText, "1.5");
  FakeLibraryLoader libraries;
  void* stub = Entry(XvidGlobalStub);
  libraries.libraries["ijl15.dll"] = IjlSymbols();
  // Only the decoder library is offered for H.264, and likewise for XviD below, which shows that a
  // codec is registered without its encoder library.
  libraries.libraries["TKRHD50.dll"] = {{"Init", stub},
                                        {"Assign_Param", stub},
                                        {"Decode", stub},
                                        {"Decode_adaptive", stub},
                                        {"Decode_nondeblock", stub},
                                        {"Get_Wmratio", stub},
                                        {"Release", stub}};
  libraries.libraries["TKRMD50.dll"] = {{"xvid_global", stub}, {"xvid_decore", stub}};
  StandardCodecLoader loader(libraries);
  CodecRegistry registry;
  EXPECT_EQ(loader.LoadCodecs(registry), 3);
  ASSERT_EQ(registry.size(), 3u);
  EXPECT_STREQ(registry[0]->GetName(), "XviD");
  EXPECT_STREQ(registry[1]->GetName(), "H264");
  EXPECT_STREQ(registry[2]->GetName(), "Intel JPEG 1.5");
  // The registry order is also the order in which the libraries are loaded.
  EXPECT_EQ(libraries.events, (std::vector<std::string>{"load TKRMD50.dll", "load TKRHD50.dll", "load ijl15.dll"}));
  // The codecs have to go while the libraries and the fake pointer are still there for their
  // clean-up calls.
  registry.clear();
  fake = nullptr;
}

}  // namespace
}  // namespace orv::test
