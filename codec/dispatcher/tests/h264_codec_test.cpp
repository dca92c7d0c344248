/*
 * Runs the dispatcher, the standard loader and the H.264 codec against fake encoder and decoder
 * libraries, to check what the codec passes to a library and what it makes of the answers. The
 * fixture puts two symbol tables into a FakeLibraryLoader and calls Init; the codec's library
 * calls then land in the plain functions below. Those functions share one H264Fake through a
 * global pointer: they take scripted results from it and record what they receive. The pointer
 * must be set before Init and stay set until Close has returned. The quality, status and format
 * tables are tested on their own, with no library.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "codec/dispatcher/testing/fake_libraries.h"
#include "codec/dispatcher/h264_codec.h"
#include "codec/dispatcher/h264_records.h"
#include "codec/dispatcher/h264_tables.h"
#include "codec/dispatcher/pixel_formats.h"
#include "codec/dispatcher/standard_codec_loader.h"

namespace orv::test {
namespace {

using namespace orv::h264;

constexpr uint32_t kDefaultFill = 0x5A5A5A5A;  // what the fake's x264_param_default leaves in every field
constexpr int kDefaultQp = 23;

// Script and record in one: a test sets the results, sizes and failure flags before a call and
// reads the vectors after it. The defaults describe a working library that codes an IDR picture in
// two units.
struct H264Fake {
  std::vector<Param> opened;
  std::vector<Picture> pictures;
  std::vector<std::string> calls;
  // One entry per output unit, in bytes. The default gives a frame of 20 + 30 = 50 bytes. nalList
  // has eight records, so a test must not list more than eight sizes.
  std::vector<int> nalSizes = {20, 30};
  int outType = X264_TYPE_IDR;
  int encodeResult = 0;
  bool openFails = false;
  bool initFails = false;
  int decodeStatus = H264_DEC_OK;
  int wmRatio = 88;
  uint8_t nalList[8][kNalSize] = {};
  std::vector<int> assigned;  // key mode, word 2, word 1, map flag
  std::vector<uint8_t> assignedMap;
  int decoderWrites = 0;  // bytes the fake decoder writes into dst
  int handles = 0;
};
// The library entry points are plain functions without a context argument, so they can reach the
// running test's state only through a global.
H264Fake* fake = nullptr;
// Just their addresses matter: they serve as non-null handles, and nothing reads the integers.
int encoderObject, decoderObject;

// The fill pattern goes into the whole record first, so EncoderParameterRecord can tell a field
// the codec wrote from one it left alone. The default QP must come after the loop, which would
// otherwise overwrite it.
void OUTSIDE_CALL ParamDefault(x264_param_t* p) {
  auto* param = Param::FromData(p);
  for (std::size_t offset = 0; offset < param::kSize; offset += 4) param->PutU32(offset, kDefaultFill);
  param->PutI32(param::kQpConstant, kDefaultQp);
}
x264_t* OUTSIDE_CALL EncoderOpen(x264_param_t* p) {
  // Copied before the outcome is decided, so a refused open is recorded as well. The copy keeps
  // pointer fields as they are, so a map in it is still the codec's memory.
  fake->opened.push_back(*Param::FromData(p));
  fake->calls.push_back("open");
  return fake->openFails ? nullptr : reinterpret_cast<x264_t*>(&encoderObject);
}
int OUTSIDE_CALL EncoderEncode(x264_t*, x264_nal_t** nals, int* count, x264_picture_t* in, x264_picture_t* out) {
  fake->pictures.push_back(*Picture::FromData(in));
  // Each unit record carries its own index in its first four bytes, and NalEncode reads it back to
  // find the size. Copying sizeof(int) bytes of a size_t gives the index because the low bytes
  // come first on Windows machines.
  for (std::size_t i = 0; i < fake->nalSizes.size(); ++i) std::memcpy(fake->nalList[i], &i, sizeof(int));
  *nals = reinterpret_cast<x264_nal_t*>(fake->nalList);
  *count = static_cast<int>(fake->nalSizes.size());
  Picture::FromData(out)->PutI32(picture::kType, fake->outType);
  return fake->encodeResult;
}
// room is the space left on the way in and the bytes written on the way out. A unit that does not
// fit gives -1 and leaves both data and room untouched. The fill byte names the unit: 0xE0 for
// index 0, 0xE1 for index 1, so a test can see where one unit ends and the next begins.
int OUTSIDE_CALL NalEncode(void* data, int* room, int annexB, x264_nal_t* nal) {
  EXPECT_EQ(annexB, 1);
  int index;
  std::memcpy(&index, nal, sizeof index);
  int size = fake->nalSizes.at(index);
  if (size > *room) return -1;
  std::memset(data, 0xE0 + index, size);
  *room = size;
  return size;
}
void OUTSIDE_CALL EncoderClose(x264_t*) { fake->calls.push_back("close encoder"); }
// Gives the two encoder names without scripted behaviour an address, so that looking them up
// succeeds.
int OUTSIDE_CALL Unused() { return 0; }

void* OUTSIDE_CALL DecInit() {
  fake->calls.push_back("init");
  return fake->initFails ? nullptr : &decoderObject;
}
// The vector keeps the order of the arguments, with word 2 ahead of word 1. A map is read for 99
// bytes, the macroblock count of 176 x 144, so a test that sets a map must use that size. Clearing
// first keeps the map of an earlier call from passing for this one.
void OUTSIDE_CALL AssignParam(void*, int mode, int word2, int word1, void* map, int flag) {
  fake->assigned = {mode, word2, word1, flag};
  fake->assignedMap.clear();
  if (map) fake->assignedMap.assign(static_cast<uint8_t*>(map), static_cast<uint8_t*>(map) + 99);
}
// Shared by the three decode entries, so the logged name tells which variant the codec chose. The
// bytes are written whatever the status; with the default decoderWrites of 0 the destination stays
// untouched.
int Decoded(const char* name, void* dst) {
  fake->calls.push_back(name);
  std::memset(dst, 0x77, fake->decoderWrites);
  return fake->decodeStatus;
}
int OUTSIDE_CALL Decode(void*, const void*, void* dst, int) { return Decoded("Decode", dst); }
int OUTSIDE_CALL DecodeAdaptive(void*, const void*, void* dst, int) { return Decoded("Decode_adaptive", dst); }
int OUTSIDE_CALL DecodeNondeblock(void*, const void*, void* dst, int) { return Decoded("Decode_nondeblock", dst); }
int OUTSIDE_CALL GetWmratio(void*) { return fake->wmRatio; }
void OUTSIDE_CALL Release(void*) { fake->calls.push_back("release"); }

SymbolTable EncoderSymbols() {
  return {{"x264_param_default", Entry(ParamDefault)},   {"x264_encoder_open", Entry(EncoderOpen)},
          {"x264_encoder_reconfig", Entry(Unused)},      {"x264_encoder_headers", Entry(Unused)},
          {"x264_encoder_encode", Entry(EncoderEncode)}, {"x264_nal_encode", Entry(NalEncode)},
          {"x264_encoder_close", Entry(EncoderClose)}};
}
SymbolTable DecoderSymbols() {
  return {{"Init", Entry(DecInit)},
          {"Assign_Param", Entry(AssignParam)},
          {"Decode", Entry(Decode)},
          {"Decode_adaptive", Entry(DecodeAdaptive)},
          {"Decode_nondeblock", Entry(DecodeNondeblock)},
          {"Get_Wmratio", Entry(GetWmratio)},
          {"Release", Entry(Release)}};
}

TEST(H264Tables, QualityToQpAndBitRate) {
  struct Case {
    // The rows from 41 to 99 fit 40 + (quality - 40) / 2 in whole numbers: 70 becomes 55, 41
    // becomes 40 and 99 becomes 69. Values up to 40 and from 100 on stay as they are. The rates
    // then fit 13 kbps per remapped step at 320 x 240 and 39 at 704 x 576, so 55 gives 715 and
    // 2145; the rows for 0, -1, 100 and 150 have fixed rates instead.
    int quality, remapped, qp, kbps320x240, kbps704x576;
  } cases[] = {{70, 55, 26, 715, 2145}, {100, 100, 20, 1870, 5610},  {30, 30, 32, 390, 1170},   {40, 40, 31, 520, 1560},
               {41, 40, 31, 520, 1560}, {99, 69, 24, 897, 2691},     {0, 0, 34, 6, 18},         {24, 24, 34, 312, 936},
               {25, 25, 33, 325, 975},  {-1, -1, kDefaultQp, 6, 18}, {150, 150, 20, 1870, 5610}};
  for (const Case& c : cases) {
    int remapped = RemappedQuality(c.quality);
    EXPECT_EQ(remapped, c.remapped) << c.quality;
    // QP and bit rate are both taken from the remapped value, not from the caller's. The default
    // passed in shows through for -1 alone, where the QP stays 23.
    EXPECT_EQ(QpOf(remapped, kDefaultQp), c.qp) << c.quality;
    EXPECT_EQ(BitRateKbps(remapped, 320, 240), c.kbps320x240) << c.quality;
    EXPECT_EQ(BitRateKbps(remapped, 704, 576), c.kbps704x576) << c.quality;
  }
  // Pairs on both sides of the steps: 95 gives 21 but 94 gives 22, 85 gives 22 but 84 gives 24. A
  // comparison changed from "at least" to "more than" would fail here.
  const std::pair<int, int> qps[] = {{95, 21}, {94, 22}, {85, 22}, {84, 24}, {65, 24}, {64, 26},
                                     {54, 29}, {50, 29}, {49, 30}, {45, 30}, {44, 31}, {39, 32}};
  for (auto [quality, qp] : qps) EXPECT_EQ(QpOf(quality, kDefaultQp), qp) << quality;
  // Width and height count separately, not as an area. A height of 480 or a width of 640 doubles
  // the 13 kbps per step, so 50 gives 1300, while 639 x 479 has more pixels than either and still
  // gets 50 x 13 = 650.
  EXPECT_EQ(BitRateKbps(50, 320, 480), 1300);
  EXPECT_EQ(BitRateKbps(50, 640, 240), 1300);
  EXPECT_EQ(BitRateKbps(50, 639, 479), 650);
}

TEST(H264Tables, StatusesAndFormatCodes) {
  // Statuses where no picture was written give 1, never success.
  const std::pair<int, int> statuses[] = {{1, 0}, {0, 1}, {2, 3},  {3, 24}, {4, 25},  {5, 23},
                                          {7, 7}, {6, 1}, {-1, 1}, {8, 1},  {100, 1}, {INT32_MIN, 1}};
  for (auto [status, result] : statuses) EXPECT_EQ(MapStatus(status), result) << status;
  const std::pair<uint32_t, int> codes[] = {{kFourccI420, 1}, {kFourccYV12, 4}, {kFourccYUY2, 5},
                                            {kFourccRGB3, 6}, {kFourccYVU9, 9}, {kFourccRGB2, 0}};
  for (auto [fourcc, code] : codes) EXPECT_EQ(FormatCodeOf(fourcc), code);
  // Not the exact inverse of the table above: RGB3 maps to code 6, but code 6 maps back to 0.
  // RegistryOrderAndDefaults sees the same through SetParam and GetParam.
  const std::pair<int, uint32_t> back[] = {{1, kFourccI420}, {4, kFourccYV12}, {5, kFourccYUY2},
                                           {9, kFourccYVU9}, {6, 0},           {0, 0}};
  for (auto [code, fourcc] : back) EXPECT_EQ(FourccOfFormatCode(code), fourcc);
}

class H264CodecTest : public ::testing::Test {
 protected:
  // The order matters: the fake pointer and both symbol tables must be in place before Init, which
  // loads the libraries.
  void SetUp() override {
    fake = &state;
    libraries.libraries["TKRHE50.dll"] = EncoderSymbols();
    libraries.libraries["TKRHD50.dll"] = DecoderSymbols();
    StandardCodecLoader loader(libraries);
    ASSERT_EQ(dispatcher.Init(loader), ORV_OK);
  }
  void TearDown() override {
    // Close comes before the pointer is cleared, because closing can still call the fake close and
    // release functions, which write through it.
    dispatcher.Close();
    fake = nullptr;
  }
  // The record's size has to be filled in before the call; the other fields start at zero.
  CodecParams Params(CodecHandle* handle) {
    CodecParams params{};
    params.size = 56;
    EXPECT_EQ(dispatcher.GetParam(handle, &params), ORV_OK);
    return params;
  }
  // Reads the handle's current parameters first and changes five of them, so the key words, map,
  // key interval and post-processing keep their defaults. Mode 1 gives an encoder, mode 2 a
  // decoder.
  CodecHandle* Configured(int mode, uint32_t format, int width, int height, int quality = 70) {
    CodecHandle* handle = dispatcher.AcquireByFourCC(kFourccH264, mode);
    EXPECT_NE(handle, nullptr);
    CodecParams params = Params(handle);
    params.format = format;
    params.width = width;
    params.height = height;
    params.quality = quality;
    EXPECT_EQ(dispatcher.SetParam(handle, &params), ORV_OK);
    return handle;
  }
  int Encode(CodecHandle* handle, int width, int height, int& len, int& key) {
    picture.assign(static_cast<std::size_t>(width) * height * 2, 1);
    // Twice the size of the YUY2 picture, and zeroed for each call, so a test can look past the
    // permitted length: for 64 x 64 the picture has 8192 bytes and out has 16384.
    out.assign(static_cast<std::size_t>(width) * height * 4, 0);
    return dispatcher.EncodeFrame(handle, picture.data(), out.data(), &len, &key);
  }

  // Members are destroyed in reverse order, so the dispatcher goes before the libraries it uses
  // and the state goes last.
  H264Fake state;
  FakeLibraryLoader libraries;
  CodecDispatcher dispatcher;
  std::vector<uint8_t> picture, out;
};

TEST_F(H264CodecTest, RegistryOrderAndDefaults) {
  // Two libraries, yet one codec: encoder and decoder are the two modes of a single registry
  // entry.
  EXPECT_EQ(dispatcher.EnumCodec(nullptr, nullptr), 1);
  CodecHandle* decoder = dispatcher.AcquireByFourCC(kFourccH264, 2);
  CodecHandle* encoder = dispatcher.AcquireByName("H264", 1);
  // The directions differ in one default alone, the post-processing, which is 3 for a decoder and
  // 0 for an encoder.
  for (auto [handle, post] : {std::pair{decoder, 3}, std::pair{encoder, 0}}) {
    CodecParams p = Params(handle);
    EXPECT_STREQ(p.name, "H264");
    EXPECT_EQ(p.format, kFourccYUY2);
    EXPECT_EQ(p.bitsPerPixel, 16);
    EXPECT_EQ(p.width, 320);
    EXPECT_EQ(p.height, 240);
    EXPECT_EQ(p.quality, 70);
    EXPECT_EQ(p.keyInterval, 10);
    EXPECT_EQ(p.postProcessing, post);
  }
  uint32_t list[8];
  ASSERT_EQ(dispatcher.GetPixelFormats(decoder, list, 8), 4);
  EXPECT_EQ(std::vector<uint32_t>(list, list + 4),
            (std::vector<uint32_t>{kFourccYUY2, kFourccYVU9, kFourccYV12, kFourccI420}));
  CodecParams p = Params(decoder);
  p.format = kFourccRGB3;
  EXPECT_EQ(dispatcher.SetParam(decoder, &p), ORV_OK);
  // SetParam accepts RGB3, but its code 6 has no way back to a FourCC, so the format reads as 0.
  EXPECT_EQ(Params(decoder).format, 0u);
}

TEST_F(H264CodecTest, EncoderParameterRecord) {
  struct Case {
    // Key mode is 0 when both words are 0 and 3 as soon as either is set, negative values
    // included.
    int width, height, quality, word1, word2, keyMode, qp, kbps;
  } cases[] = {{320, 240, 70, 0, 0, 0, 26, 715},
               {704, 576, 70, 0x01020304, 9, 3, 26, 2145},
               {320, 240, 100, 0, 7, 3, 20, 1870},  // word 1 of 0 with word 2 set still keys the stream
               {320, 240, 30, -1, 0, 3, 32, 390}};
  for (const Case& c : cases) {
    state.opened.clear();
    CodecHandle* handle = dispatcher.AcquireByFourCC(kFourccH264, 1);
    CodecParams p = Params(handle);
    p.width = c.width;
    p.height = c.height;
    p.quality = c.quality;
    p.keyInterval = 25;
    p.keyWord1 = c.word1;
    p.keyWord2 = c.word2;
    ASSERT_EQ(dispatcher.SetParam(handle, &p), ORV_OK);
    int len = 0, key = 0;
    ASSERT_EQ(Encode(handle, c.width, c.height, len, key), ORV_OK);
    // Setting parameters opens no encoder; the first frame does, and just once.
    ASSERT_EQ(state.opened.size(), 1u);
    const Param& r = state.opened[0];
    // The QP may rise five above the constant value but not fall below it: quality 70 gives a
    // constant and minimum of 26 and a maximum of 31. Both key interval limits take the one value
    // the caller set.
    const std::pair<std::size_t, int32_t> fields[] = {
        {param::kKeyWord2, c.word2},  {param::kKeyMode, c.keyMode}, {param::kKeyWord1, c.word1},
        {param::kWidth, c.width},     {param::kHeight, c.height},   {param::kKeyIntervalMax, 25},
        {param::kKeyIntervalMin, 25}, {param::kQpConstant, c.qp},   {param::kQpMin, c.qp},
        {param::kQpMax, c.qp + 5},    {param::kQpStep, 1},          {param::kBitRateMode, 1},
        {param::kBitRate, c.kbps},    {param::kMbMap, 0},           {param::kMbMapFlag, 0}};
    // Walks the whole record in four-byte steps. An offset missing from the list must still hold
    // the fill, so a write to a wrong or additional field fails too.
    for (std::size_t offset = 0; offset < param::kSize; offset += 4) {
      int32_t expected = static_cast<int32_t>(kDefaultFill);
      for (auto [at, value] : fields)
        if (at == offset) expected = value;
      EXPECT_EQ(r.GetI32(offset), expected) << "offset " << offset << " quality " << c.quality;
    }
    dispatcher.Release(handle);
  }
}

// GetParam has to return the caller's 70 and not the remapped 55. Otherwise the next SetParam
// would remap 55 to 47, and each cycle would lower the quality further.
TEST_F(H264CodecTest, QualityDoesNotDriftOverGetSetCycles) {
  CodecHandle* handle = Configured(1, kFourccYUY2, 320, 240, 70);
  for (int cycle = 0; cycle < 3; ++cycle) {
    int len = 0, key = 0;
    ASSERT_EQ(Encode(handle, 320, 240, len, key), ORV_OK);
    CodecParams p = Params(handle);
    EXPECT_EQ(p.quality, 70);
    ASSERT_EQ(dispatcher.SetParam(handle, &p), ORV_OK);
  }
  // One open per cycle: a SetParam after a frame makes the next frame open an encoder anew, even
  // when the values are unchanged.
  ASSERT_EQ(state.opened.size(), 3u);
  for (const Param& r : state.opened) EXPECT_EQ(r.GetI32(param::kQpConstant), 26);
}

TEST_F(H264CodecTest, MapIsCopiedAndHandedToBothDirections) {
  std::vector<uint8_t> map(99, 4);  // 176 x 144: 99 macroblocks
  CodecHandle* encoder = dispatcher.AcquireByFourCC(kFourccH264, 1);
  CodecHandle* decoder = dispatcher.AcquireByFourCC(kFourccH264, 2);
  for (CodecHandle* handle : {encoder, decoder}) {
    CodecParams p = Params(handle);
    p.width = 176;
    p.height = 144;
    p.macroblockMap = map.data();
    ASSERT_EQ(dispatcher.SetParam(handle, &p), ORV_OK);
  }
  std::vector<uint8_t> copy = map;
  std::fill(map.begin(), map.end(), 0);  // the caller's block may change or go away
  int len = 0, key = 0;
  ASSERT_EQ(Encode(encoder, 176, 144, len, key), ORV_OK);
  // Follows the pointer the encoder was given, after the call has returned. It still shows the old
  // values because the codec keeps its own copy, which must live as long as the encoder may read
  // it.
  const auto* sent = static_cast<const uint8_t*>(state.opened[0].GetPointer(param::kMbMap));
  ASSERT_NE(sent, nullptr);
  EXPECT_EQ(std::vector<uint8_t>(sent, sent + 99), copy);
  EXPECT_EQ(state.opened[0].GetI32(param::kMbMapFlag), 1);
  std::vector<uint8_t> in(10), dst(176 * 144 * 2);
  len = 10;
  ASSERT_EQ(dispatcher.DecodeFrame(decoder, dst.data(), in.data(), &len, nullptr), ORV_OK);
  EXPECT_EQ(state.assignedMap, copy);
  // The last of the four recorded arguments is the map flag, which must be set along with the map
  // pointer.
  EXPECT_EQ(state.assigned[3], 1);
}

// Expected layouts for 352 x 288, whose luma plane has 101376 bytes. YV12 and I420 have chroma
// planes of 176 x 144 = 25344 bytes, so the third plane starts at 126720. YVU9 has chroma of 88 x
// 72 = 6336 bytes, so it starts at 107712. YUY2 is one packed plane with 704 bytes per line.
TEST_F(H264CodecTest, InputPicturePlanesPerFormat) {
  struct Case {
    uint32_t format;
    int planes, stride0, stride1;
    int64_t offset1, offset2;
  } cases[] = {{kFourccYUY2, 1, 704, 0, 0, 0},
               {kFourccYV12, 3, 352, 176, 352 * 288, 352 * 288 * 5 / 4},
               {kFourccI420, 3, 352, 176, 352 * 288, 352 * 288 * 5 / 4},
               {kFourccYVU9, 3, 352, 88, 352 * 288, 352 * 288 * 17 / 16}};
  for (const Case& c : cases) {
    state.pictures.clear();
    CodecHandle* handle = Configured(1, c.format, 352, 288);
    int len = 0, key = 1;
    ASSERT_EQ(Encode(handle, 352, 288, len, key), ORV_OK);
    const Picture& in = state.pictures.at(0);
    EXPECT_EQ(in.GetI32(picture::kType), X264_TYPE_IDR);
    EXPECT_EQ(in.GetI32(picture::kQpPlus1), 0);
    EXPECT_EQ(in.GetI32(picture::kCsp), FormatCodeOf(c.format));
    EXPECT_EQ(in.GetI32(picture::kPlaneCount), c.planes);
    // The encoder reads the caller's pixels in place; no copy is made on the way.
    EXPECT_EQ(in.GetPointer(picture::kPlane), picture.data());
    EXPECT_EQ(in.GetI32(picture::kStride), c.stride0);
    if (c.planes == 3) {
      // Plane pointers and strides lie four bytes apart in the record, as pointers in it are 32
      // bits wide.
      EXPECT_EQ(in.GetPointer(picture::kPlane + 4), picture.data() + c.offset1);
      EXPECT_EQ(in.GetPointer(picture::kPlane + 8), picture.data() + c.offset2);
      EXPECT_EQ(in.GetI32(picture::kStride + 4), c.stride1);
      EXPECT_EQ(in.GetI32(picture::kStride + 8), c.stride1);
    }
    dispatcher.Release(handle);
  }
  // A format without a plane layout never reaches the encoder.
  state.pictures.clear();
  // SetParam lets this format through, so the refusal has to come from the encode call.
  CodecHandle* handle = Configured(1, kFourccRGB3, 352, 288);
  int len = 0, key = 0;
  EXPECT_EQ(Encode(handle, 352, 288, len, key), ORV_ERR_UNSUPPORTED);
  EXPECT_TRUE(state.pictures.empty());
}

TEST_F(H264CodecTest, KeyRequestAndOutputUnits) {
  CodecHandle* handle = Configured(1, kFourccYUY2, 64, 64);
  // An input flag of 1 asks for an IDR picture; 2 and 0 leave the choice to the encoder. The flag
  // on the way out follows the type the encoder reports, not the request, as the third row shows.
  const std::tuple<int, int, int, int> cases[] = {// key flag in, picture type asked, output type, key flag out
                                                  {1, X264_TYPE_IDR, X264_TYPE_IDR, 1},
                                                  {2, X264_TYPE_AUTO, X264_TYPE_P, 0},
                                                  {0, X264_TYPE_AUTO, X264_TYPE_IDR, 1}};
  for (auto [keyIn, asked, outType, keyOut] : cases) {
    state.outType = outType;
    int len = 0, key = keyIn;
    ASSERT_EQ(Encode(handle, 64, 64, len, key), ORV_OK);
    EXPECT_EQ(state.pictures.back().GetI32(picture::kType), asked);
    EXPECT_EQ(key, keyOut);
    // The units are packed without a gap: bytes 0 to 19 come from the first, 20 to 49 from the
    // second, and byte 50 is untouched.
    EXPECT_EQ(len, 50);
    EXPECT_EQ(out[19], 0xE0);
    EXPECT_EQ(out[20], 0xE1);
    EXPECT_EQ(out[49], 0xE1);
    EXPECT_EQ(out[50], 0);
  }
}

TEST_F(H264CodecTest, CodedFrameIsBoundedByTheUncompressedPicture) {
  // *len only receives the length: whatever it holds on the way in, the room
  // is the set-up's YUY2 picture, 64 x 64 x 2 = 8192 bytes.
  CodecHandle* handle = Configured(1, kFourccYUY2, 64, 64);
  struct Case {
    std::vector<int> units;
    int lenIn;
    int expected, lenOut;
  } cases[] = {
      {{20, 30}, 45, ORV_OK, 50},                // a small *len is not a capacity
      {{20, 30}, 0, ORV_OK, 50},                 //
      {{8000, 192}, 10, ORV_OK, 8192},           // exactly the picture
      {{8000, 193}, 100000, ORV_ERR_FAILED, 0},  // one byte more never fits, however large *len is
  };
  for (const Case& c : cases) {
    // Each unit gets the room the earlier ones left. After 8000 bytes that is 192, so a second
    // unit of 193 makes NalEncode return -1, and the whole frame fails with a length of 0.
    state.nalSizes = c.units;
    int len = c.lenIn, key = 0;
    EXPECT_EQ(Encode(handle, 64, 64, len, key), c.expected) << c.lenIn;
    EXPECT_EQ(len, c.lenOut) << c.lenIn;
  }
  EXPECT_EQ(out[8192], 0);  // nothing past the picture's size
  int len = 0, key = 0;
  state.encodeResult = -1;
  EXPECT_EQ(Encode(handle, 64, 64, len, key), ORV_ERR_FAILED);
  state.encodeResult = 0;
  state.openFails = true;
  // A new handle is needed, as the first one already has an open encoder and would not run into
  // the failing open.
  CodecHandle* other = Configured(1, kFourccYUY2, 64, 64);
  EXPECT_EQ(Encode(other, 64, 64, len, key), ORV_ERR_FAILED);
  CodecHandle* decoder = Configured(2, kFourccYUY2, 64, 64);
  EXPECT_EQ(Encode(decoder, 64, 64, len, key), ORV_ERR_HANDLE);
}

TEST_F(H264CodecTest, DecodeVariantKeysAndStatuses) {
  // Post-processing picks the decode entry: 1 and 3 have one of their own, while 0 and 2 share the
  // one without deblocking.
  const std::pair<int, const char*> variants[] = {
      {1, "Decode"}, {3, "Decode_adaptive"}, {0, "Decode_nondeblock"}, {2, "Decode_nondeblock"}};
  for (auto [post, call] : variants) {
    CodecHandle* handle = dispatcher.AcquireByFourCC(kFourccH264, 2);
    CodecParams p = Params(handle);
    p.postProcessing = post;
    p.keyWord1 = 0;
    p.keyWord2 = 12;
    ASSERT_EQ(dispatcher.SetParam(handle, &p), ORV_OK);
    std::vector<uint8_t> in(10), dst(320 * 240 * 2);
    int len = 10;
    state.calls.clear();
    ASSERT_EQ(dispatcher.DecodeFrame(handle, dst.data(), in.data(), &len, nullptr), ORV_OK);
    // The calls were cleared after SetParam, so "init" in this list shows that the decoder is made
    // by the first frame and not earlier.
    EXPECT_EQ(state.calls, (std::vector<std::string>{"init", call}));
    EXPECT_EQ(state.assigned, (std::vector<int>{3, 12, 0, 0}));
    // GetParam reports the ratio the decoder library gives for the stream.
    EXPECT_EQ(Params(handle).watermarkRatio, 88);
    dispatcher.Release(handle);
  }
  CodecHandle* handle = Configured(2, kFourccYUY2, 64, 64);
  std::vector<uint8_t> in(10), dst(64 * 64 * 2);
  const std::pair<int, int> statuses[] = {{5, 23}, {3, 24}, {4, 25}, {2, 3}, {7, 7}, {6, 1}, {-1, 1}, {9, 1}};
  for (auto [status, result] : statuses) {
    state.decodeStatus = status;
    int len = 10;
    EXPECT_EQ(dispatcher.DecodeFrame(handle, dst.data(), in.data(), &len, nullptr), result) << status;
  }
  // A failed frame drops the decoder; the next frame makes a new one.
  state.calls.clear();
  state.decodeStatus = 0;
  int len = 10;
  EXPECT_EQ(dispatcher.DecodeFrame(handle, dst.data(), in.data(), &len, nullptr), ORV_ERR_FAILED);
  state.decodeStatus = 1;
  EXPECT_EQ(dispatcher.DecodeFrame(handle, dst.data(), in.data(), &len, nullptr), ORV_OK);
  // The frame before this list ended with status 9, yet the list does not begin with "init": that
  // status keeps the decoder, while status 0 replaces it.
  EXPECT_EQ(state.calls, (std::vector<std::string>{"Decode_adaptive", "release", "init", "Decode_adaptive"}));
  state.initFails = true;
  CodecHandle* failing = Configured(2, kFourccYUY2, 64, 64);
  EXPECT_EQ(dispatcher.DecodeFrame(failing, dst.data(), in.data(), &len, nullptr), ORV_ERR_NODECODER);
}

// The decoder library may write a picture up to its own bound whatever the
// set-up; a caller's buffer sized for a smaller set-up must not be overrun.
TEST_F(H264CodecTest, DecoderNeverWritesBeyondTheSetUpPicture) {
  CodecHandle* handle = Configured(2, kFourccYUY2, 176, 144);
  // Far more than the 176 x 144 x 2 = 50688 bytes of the caller's buffer, so the codec has to give
  // the library a buffer of its own and copy out the set-up's part.
  state.decoderWrites = H264_DECODER_MAX_WIDTH * H264_DECODER_MAX_HEIGHT * 2;
  std::vector<uint8_t> in(10);
  auto dst = std::make_unique<uint8_t[]>(176 * 144 * 2);  // exactly the set-up's size: ASan sees any overrun
  int len = 10;
  ASSERT_EQ(dispatcher.DecodeFrame(handle, dst.get(), in.data(), &len, nullptr), ORV_OK);
  // The last byte of the picture is there, so the copy is not cut short either.
  EXPECT_EQ(dst[176 * 144 * 2 - 1], 0x77);
  // A stream whose parameter set announces 352 x 288 never reaches the library.
  const uint8_t sps352x288[] = {0, 0, 0, 1, 0x67, 66, 0, 30, 0xda, 0x05, 0x82, 0x59, 0, 0, 0, 1, 0x68, 0xce};
  state.calls.clear();
  len = sizeof sps352x288;
  EXPECT_EQ(dispatcher.DecodeFrame(handle, dst.get(), sps352x288, &len, nullptr), ORV_ERR_UNSUPPORTED);
  // The decoder already exists from the first frame, so an empty list means that no decode entry
  // was called for this stream.
  EXPECT_TRUE(state.calls.empty());
  CodecHandle* cif = Configured(2, kFourccYUY2, 352, 288);
  std::vector<uint8_t> cifPicture(352 * 288 * 2);
  len = sizeof sps352x288;
  EXPECT_EQ(dispatcher.DecodeFrame(cif, cifPicture.data(), sps352x288, &len, nullptr), ORV_OK);
  // Output formats the library cannot write are refused.
  CodecHandle* planar = Configured(2, kFourccI420, 176, 144);
  EXPECT_EQ(dispatcher.DecodeFrame(planar, dst.get(), in.data(), &len, nullptr), ORV_ERR_UNSUPPORTED);
}

}  // namespace
}  // namespace orv::test
