/*
 * Tests the XviD codec through the dispatcher with fake libraries in place of real ones. The fake
 * entry points copy the records they are handed into an XvidFake and answer with values the test
 * has chosen. Being plain functions, they reach that state through one global pointer, which the
 * fixture sets before loading and clears after closing. A typical test calls Init, acquires a
 * handle, edits its parameters, runs a frame and reads the captured record field by field. The
 * table tests call the mapping functions directly and need none of this.
 */
#include <gtest/gtest.h>

#include <vector>

#include "codec/dispatcher/testing/fake_libraries.h"
#include "codec/dispatcher/pixel_formats.h"
#include "codec/dispatcher/standard_codec_loader.h"
#include "codec/dispatcher/xvid_codec.h"
#include "codec/dispatcher/xvid_records.h"
#include "codec/dispatcher/xvid_tables.h"

namespace orv::test {
namespace {

using namespace orv::xvid;

// What the fake XviD libraries were handed, and how they answer.
struct XvidFake {
  // The string tells which library's xvid_global was called, "enc" or "dec".
  std::vector<std::pair<std::string, GblInit>> globals;
  std::vector<EncCreate> encCreates;
  std::vector<PluginSingle> pluginRecords;
  std::vector<EncFrame> encFrames;
  std::vector<DecCreate> decCreates;
  std::vector<DecFrame> decFrames;
  std::vector<std::pair<void*, int>> destroys;
  // Returned by Encore for a frame: a byte count if zero or more, a library error if negative.
  int encodeResult = 100;
  uint32_t outFlags = XVID_KEYFRAME;
  int decodeResult = 0;
  int decodedLength = 77;
  int wmRatio = 55;
  // Just its address is used, as a non-null library handle to give out on creation.
  int handleCounter = 0;
};
// Set only while a fixture test runs. The fakes use it unchecked, so no library call may reach
// them outside that time.
XvidFake* fake = nullptr;

int OUTSIDE_CALL EncGlobal(void*, int, void* p1, void*) {
  // The record itself is copied, not its address, because the caller may drop it once the call
  // returns.
  fake->globals.emplace_back("enc", *GblInit::FromData(p1));
  return 0;
}
int OUTSIDE_CALL DecGlobal(void*, int, void* p1, void*) {
  fake->globals.emplace_back("dec", *GblInit::FromData(p1));
  return 0;
}
// The fakes do not call this. It is there so that the encoder library has an address to offer for
// the symbol.
int OUTSIDE_CALL PluginSingleEntry(void*, int, void*, void*) { return 0; }

// Stands for the encoder library's single entry point: create and destroy are picked out by op,
// and any other op is taken as a frame to encode.
int OUTSIDE_CALL Encore(void* handle, int op, void* p1, void* p2) {
  if (op == XVID_ENC_CREATE) {
    auto* create = EncCreate::FromData(p1);
    fake->encCreates.push_back(*create);
    // Follows two pointers, from the creation record to the plugin list and on to the first
    // plugin's parameters. They are copied now because they may not outlive the call. A creation
    // record without a plugin would fail here.
    auto* plugin = EncPlugin::FromData(create->GetPointer(enc_create::kPlugins));
    fake->pluginRecords.push_back(*PluginSingle::FromData(plugin->GetPointer(enc_plugin::kParam)));
    create->PutPointer(enc_create::kHandle, &fake->handleCounter);
    return 0;
  }
  if (op == XVID_ENC_DESTROY) {
    fake->destroys.emplace_back(handle, op);
    return 0;
  }
  auto* frame = EncFrame::FromData(p1);
  // The copy is taken before the out flags are written, so the tests see the record as the codec
  // sent it.
  fake->encFrames.push_back(*frame);
  EXPECT_EQ(EncStats::FromData(p2)->GetI32(enc_stats::kVersion), XVID_VERSION_10100);
  frame->PutU32(enc_frame::kOutFlags, fake->outFlags);
  return fake->encodeResult;
}

// The decoding counterpart of Encore, with the same split by op.
int OUTSIDE_CALL Decore(void* handle, int op, void* p1, void*) {
  if (op == XVID_DEC_CREATE) {
    auto* create = DecCreate::FromData(p1);
    fake->decCreates.push_back(*create);
    create->PutPointer(dec_create::kHandle, &fake->handleCounter);
    return 0;
  }
  if (op == XVID_DEC_DESTROY) {
    fake->destroys.emplace_back(handle, op);
    return 0;
  }
  auto* frame = DecFrame::FromData(p1);
  fake->decFrames.push_back(*frame);
  // Length and ratio are overwritten after the copy: a test can see 1234 go in and 77 come out.
  // They are written even when decodeResult is an error, which lets a test show that the length is
  // then ignored.
  frame->PutI32(dec_frame::kLength, fake->decodedLength);
  frame->PutI32(dec_frame::kWmRatio, fake->wmRatio);
  return fake->decodeResult;
}

// The encoder needs all three symbols. A test removes the plugin entry to make the library
// unusable.
SymbolTable EncoderSymbols() {
  return {{"xvid_global", Entry(EncGlobal)},
          {"xvid_encore", Entry(Encore)},
          {"xvid_plugin_single", Entry(PluginSingleEntry)}};
}
// Both libraries export xvid_global, but each table binds it to its own fake, so the log can tell
// them apart.
SymbolTable DecoderSymbols() { return {{"xvid_global", Entry(DecGlobal)}, {"xvid_decore", Entry(Decore)}}; }

template <std::size_t N>
bool AllZeroExcept(const Record32<N>& record, std::vector<std::size_t> fields) {
  // Reads the record as 32-bit words, so the listed offsets must be multiples of four. Any other
  // word that is not zero fails the check, which catches fields set by accident or left
  // uninitialised.
  for (std::size_t offset = 0; offset < N; offset += 4) {
    bool listed = false;
    for (std::size_t f : fields) listed |= f == offset;
    if (!listed && record.GetU32(offset) != 0) {
      ADD_FAILURE() << "unexpected value " << record.GetU32(offset) << " at offset " << offset;
      return false;
    }
  }
  return true;
}

// Gives each test fresh fake state, both libraries in place and a dispatcher that is not yet
// initialised.
class XvidCodecTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // This has to come before Init, because loading a library calls its xvid_global, which writes
    // through the pointer.
    fake = &state;
    libraries.libraries["TKRME50.dll"] = EncoderSymbols();
    libraries.libraries["TKRMD50.dll"] = DecoderSymbols();
  }
  void TearDown() override {
    // Closing comes before the pointer is cleared, since a destroy call that reaches the fakes
    // writes through it.
    dispatcher.Close();
    fake = nullptr;
  }
  // Kept apart from SetUp so that a test can change the library tables first. The loader lives
  // just for this call; the libraries it draws on belong to the fixture.
  void Init() {
    StandardCodecLoader loader(libraries);
    ASSERT_EQ(dispatcher.Init(loader), ORV_OK);
  }
  // Returns a copy: changing it has no effect on the handle until it is passed to SetParam.
  CodecParams Params(CodecHandle* handle) {
    CodecParams params{};
    params.size = 56;
    EXPECT_EQ(dispatcher.GetParam(handle, &params), ORV_OK);
    return params;
  }
  // Starts from the handle's current parameters, so quality, key interval and the rest keep their
  // defaults. Mode 1 is encoding and mode 2 decoding throughout these tests.
  CodecHandle* Configured(int mode, uint32_t format, int width, int height) {
    CodecHandle* handle = dispatcher.AcquireByFourCC(kFourccXVID, mode);
    EXPECT_NE(handle, nullptr);
    CodecParams params = Params(handle);
    params.format = format;
    params.width = width;
    params.height = height;
    EXPECT_EQ(dispatcher.SetParam(handle, &params), ORV_OK);
    return handle;
  }

  // Members are destroyed in reverse order, so the dispatcher goes before the libraries and the
  // state it works with.
  XvidFake state;
  FakeLibraryLoader libraries;
  CodecDispatcher dispatcher;
};

// The cases sit on both sides of each step: 60 gives 5 and 61 gives 4, 76 gives 4 and 77 gives 3,
// 90 gives 3 and 91 gives 2. Qualities 0 and 1 both give 15, while a negative quality gives 4, the
// same as the default of 70.
TEST(XvidTables, QuantiserFollowsQuality) {
  const std::pair<int, int> cases[] = {{0, 15}, {30, 10}, {60, 5},  {61, 4}, {70, 4}, {76, 4}, {77, 3},
                                       {90, 3}, {91, 2},  {100, 2}, {-5, 4}, {59, 5}, {1, 15}};
  for (auto [quality, quantiser] : cases) EXPECT_EQ(Quantiser(quality), quantiser) << quality;
}

// Size counts in steps, not by area. At quality 70 the rate is 945000; a width of 640 or a height
// of 480 doubles it and both together triple it to 2835000. A width of 639 misses its step, 704 x
// 576 gets no more than 640 x 480, and 160 x 120 gets no less than 320 x 240.
TEST(XvidTables, BitRateFollowsQualityAndSize) {
  // Quality 1 gives 13500 and 70 gives 70 times that, but 100 gives 2025000, half as much again as
  // the same proportion. Zero and negative qualities give 6000. The last case would overflow 32
  // bits and must stop at INT32_MAX instead of wrapping.
  struct Case {
    int quality, width, height, rate;
  } cases[] = {{70, 320, 240, 945000},
               {70, 640, 240, 1890000},
               {70, 640, 480, 2835000},
               {100, 320, 240, 2025000},
               {0, 320, 240, 6000},
               {-3, 320, 240, 6000},
               {70, 320, 480, 1890000},
               {70, 639, 480, 1890000},
               {70, 704, 576, 2835000},
               {1, 160, 120, 13500},
               {2000000000, 1920, 1080, INT32_MAX}};
  for (const Case& c : cases) EXPECT_EQ(BitRate(c.quality, c.width, c.height), c.rate) << c.quality << " " << c.width;
}

// Statuses 16 to 18 have results of their own. Their neighbours 15 and 19 are there to show that a
// positive status outside that range falls back to 1, the result that -1 also gives.
TEST(XvidTables, StatusMap) {
  const std::pair<int, int> cases[] = {{0, 0},   {16, 23}, {17, 24}, {18, 25}, {-5, 26}, {-4, 3},
                                       {-3, 22}, {-2, 2},  {-1, 1},  {1, 1},   {15, 1},  {19, 1}};
  for (auto [status, result] : cases) EXPECT_EQ(MapStatus(status), result) << status;
}

TEST(XvidTables, ColourSpacesPresetsAndDeblocking) {
  struct Case {
    // Encoder and decoder codes differ: YV12 is 4 for encoding but 0, meaning not taken, for
    // decoding. YVU9 likewise works in one direction only.
    uint32_t fourcc, encoder, decoder;
  } cases[] = {{kFourccI420, 2, 2},
               {kFourccYV12, 4, 0},
               {kFourccYUY2, 8, 8},
               {kFourccRGB3, 512, 512},
               {kFourccYVU9, 65536, 0},
               {kFourccRGB2, 0, 0},
               {ORV_FOURCC('M', 'P', '4', '2'), 0, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(ColourSpaceOf(c.fourcc, false), c.encoder);
    EXPECT_EQ(ColourSpaceOf(c.fourcc, true), c.decoder);
  }
  // The way back is not an exact inverse: 1024 gives RGB2, although RGB2 itself maps to 0 in both
  // directions. An unknown code gives 0.
  const std::pair<uint32_t, uint32_t> back[] = {
      {2, kFourccI420},    {4, kFourccYV12},     {8, kFourccYUY2}, {512, kFourccRGB3},
      {1024, kFourccRGB2}, {65536, kFourccYVU9}, {64, 0},          {0, 0}};
  for (auto [code, fourcc] : back) EXPECT_EQ(FourccOfColourSpace(code), fourcc) << code;
  // Just the indexes 0 and 1 have a preset. Null for any other is what callers must check before
  // using the result.
  ASSERT_NE(PresetAt(1), nullptr);
  EXPECT_EQ(PresetAt(0)->motionFlags, 0x01000000u);
  EXPECT_EQ(PresetAt(0)->vopFlags, 0x20u);
  EXPECT_EQ(PresetAt(1)->motionFlags, 0x01000011u);
  EXPECT_EQ(PresetAt(1)->vopFlags, 0x26u);
  EXPECT_EQ(PresetAt(2), nullptr);
  EXPECT_EQ(PresetAt(-1), nullptr);
  // Each level adds to the one below: 1, then 1 + 4, then 1 + 4 + 8. A level outside 0 to 2,
  // negative ones included, is treated as the highest.
  const std::pair<int, int> flags[] = {{0, 1}, {1, 5}, {2, 13}, {3, 13}, {-1, 13}};
  for (auto [post, general] : flags) EXPECT_EQ(DecoderGeneralFlags(post), general) << post;
}

// The return value counts usable directions, while the registry gets a single entry whether one or
// two of them work, and none at zero.
TEST_F(XvidCodecTest, RegisteredWhenEitherLibraryIsUsable) {
  struct Case {
    bool encoder, decoder, encoderComplete;
    int usable;
  } cases[] = {{true, true, true, 2},
               {true, false, true, 1},
               {false, true, true, 1},
               {false, false, true, 0},
               {true, false, false, 0}};
  for (const Case& c : cases) {
    FakeLibraryLoader loader;
    if (c.encoder) loader.libraries["TKRME50.dll"] = EncoderSymbols();
    // Removes one symbol from a library that is present, which must count the same as having no
    // library.
    if (!c.encoderComplete) loader.libraries["TKRME50.dll"].erase("xvid_plugin_single");
    if (c.decoder) loader.libraries["TKRMD50.dll"] = DecoderSymbols();
    CodecRegistry registry;
    EXPECT_EQ(LoadXvidCodec(loader, registry), c.usable);
    EXPECT_EQ(registry.size(), c.usable > 0 ? 1u : 0u);
    if (!c.encoderComplete) {
      // A library that lacks a symbol must be let go again, not kept loaded.
      EXPECT_EQ(loader.events, (std::vector<std::string>{"load TKRME50.dll", "unload TKRME50.dll"}));
    }
  }
  // Two calls come from the first case and one from each of the next two. The incomplete encoder
  // adds none, so xvid_global is not called on a library that is about to be rejected.
  ASSERT_EQ(state.globals.size(), 4u);
  const GblInit& init = state.globals[0].second;
  EXPECT_EQ(init.GetI32(gbl_init::kVersion), 0x10100);
  EXPECT_TRUE(AllZeroExcept(init, {gbl_init::kVersion}));
}

TEST_F(XvidCodecTest, DirectionWithoutItsLibraryCannotBeAcquired) {
  // Done before Init, while the dispatcher has not yet loaded anything.
  libraries.libraries.erase("TKRMD50.dll");
  Init();
  EXPECT_EQ(dispatcher.AcquireByFourCC(kFourccXVID, 2), nullptr);
  EXPECT_NE(dispatcher.AcquireByFourCC(kFourccXVID, 1), nullptr);
}

TEST_F(XvidCodecTest, NewInstanceDefaultsAndFormats) {
  Init();
  // Both directions must start from the same defaults.
  for (int mode : {1, 2}) {
    CodecHandle* handle = dispatcher.AcquireByFourCC(kFourccXVID, mode);
    CodecParams p = Params(handle);
    EXPECT_STREQ(p.name, "XviD");
    EXPECT_EQ(p.format, kFourccYUY2);
    EXPECT_EQ(p.bitsPerPixel, 16);
    EXPECT_EQ(p.width, 320);
    EXPECT_EQ(p.height, 240);
    EXPECT_EQ(p.quality, 70);
    EXPECT_EQ(p.keyInterval, 10);
    EXPECT_EQ(p.preset, 0);
    EXPECT_EQ(p.postProcessing, 0);
    EXPECT_EQ(p.macroblockMap, nullptr);
  }
  CodecHandle* handle = dispatcher.AcquireByFourCC(kFourccXVID, 2);
  uint32_t list[20] = {};
  // The list belongs to the codec, not to the direction: this is a decoder, yet YV12 is listed
  // although a decoder's SetParam refuses it. Callers still have to check the result of SetParam.
  ASSERT_EQ(dispatcher.GetPixelFormats(handle, list, 20), 6);
  EXPECT_EQ(std::vector<uint32_t>(list, list + 6),
            (std::vector<uint32_t>{kFourccRGB2, kFourccRGB3, kFourccYUY2, kFourccYVU9, kFourccYV12, kFourccI420}));
  // A list with less room is filled as far as it goes, and the return value is the number written,
  // not the number available.
  EXPECT_EQ(dispatcher.GetPixelFormats(handle, list, 2), 2);
}

TEST_F(XvidCodecTest, RejectedSetParamKeepsTheLastGoodSetUp) {
  Init();
  CodecHandle* decoder = dispatcher.AcquireByFourCC(kFourccXVID, 2);
  CodecHandle* encoder = dispatcher.AcquireByFourCC(kFourccXVID, 1);
  CodecParams p = Params(decoder);
  // YV12 has a colour space for encoding and none for decoding, so the same record is refused by
  // the decoder and accepted by the encoder.
  p.format = kFourccYV12;
  p.width = 640;
  EXPECT_EQ(dispatcher.SetParam(decoder, &p), ORV_ERR_UNSUPPORTED);
  // The width was valid by itself, but a refused record must leave no part of itself behind.
  EXPECT_EQ(Params(decoder).width, 320);
  EXPECT_EQ(dispatcher.SetParam(encoder, &p), ORV_OK);
  for (int preset : {2, -1}) {
    CodecParams q = Params(encoder);
    q.preset = preset;
    // A valid quality travels with the bad preset, to show that the fields are taken over together
    // or not at all.
    q.quality = 10;
    EXPECT_EQ(dispatcher.SetParam(encoder, &q), ORV_ERR_PRESET);
    EXPECT_EQ(Params(encoder).preset, 0);
    EXPECT_EQ(Params(encoder).quality, 70);
  }
  // The encoder still works on its good set-up.
  std::vector<uint8_t> picture(640 * 240 * 2), out(picture.size());
  int len = 1000, key = 0;
  EXPECT_EQ(dispatcher.EncodeFrame(encoder, picture.data(), out.data(), &len, &key), ORV_OK);
}

TEST_F(XvidCodecTest, EncoderCreationRecord) {
  Init();
  CodecHandle* handle = dispatcher.AcquireByFourCC(kFourccXVID, 1);
  CodecParams p = Params(handle);
  p.width = 640;
  p.height = 480;
  // An interval of 101 is not accepted as given: 10 takes its place, without an error from
  // SetParam.
  p.keyInterval = 101;
  p.keyWord1 = 0x11223344;
  // A negative word checks that all 32 bits reach the library unchanged.
  p.keyWord2 = -2;
  // One byte per 16 x 16 macroblock: 640 / 16 by 480 / 16 is 40 by 30.
  std::vector<uint8_t> map(40 * 30, 7);
  p.macroblockMap = map.data();
  ASSERT_EQ(dispatcher.SetParam(handle, &p), ORV_OK);
  std::vector<uint8_t> picture(640 * 480 * 2), out(picture.size());
  int len = 4096, key = 0;
  // The creation record is read after a frame has been encoded, by which time the library instance
  // has to exist.
  ASSERT_EQ(dispatcher.EncodeFrame(handle, picture.data(), out.data(), &len, &key), ORV_OK);
  ASSERT_EQ(state.encCreates.size(), 1u);
  const EncCreate& c = state.encCreates[0];
  EXPECT_EQ(c.GetI32(enc_create::kVersion), 0x10100);
  EXPECT_EQ(c.GetI32(enc_create::kProfile), 8);
  EXPECT_EQ(c.GetI32(enc_create::kWidth), 640);
  EXPECT_EQ(c.GetI32(enc_create::kHeight), 480);
  EXPECT_EQ(c.GetI32(enc_create::kNumPlugins), 1);
  EXPECT_EQ(c.GetI32(enc_create::kFincr), 1);
  EXPECT_EQ(c.GetI32(enc_create::kFbase), 30);
  EXPECT_EQ(c.GetI32(enc_create::kMaxKeyInterval), 10);
  // Three frame types, each with its own limits in consecutive 32-bit words.
  for (int type = 0; type < 3; ++type) {
    EXPECT_EQ(c.GetI32(enc_create::kMinQuant + 4 * type), 2);
    EXPECT_EQ(c.GetI32(enc_create::kMaxQuant + 4 * type), 15);
  }
  EXPECT_EQ(c.GetI32(enc_create::kKeyWord1), 0x11223344);
  EXPECT_EQ(c.GetI32(enc_create::kKeyWord2), -2);
  EXPECT_EQ(c.GetI32(enc_create::kMbMapFlag), 1);
  const auto* copied = static_cast<const uint8_t*>(c.GetPointer(enc_create::kMbMap));
  ASSERT_NE(copied, nullptr);
  // The library must get the codec's own copy of the map, so the caller may free his after
  // SetParam. The copy is read here after EncodeFrame has returned, so it has to live on with the
  // handle.
  EXPECT_NE(copied, map.data());
  EXPECT_EQ(std::vector<uint8_t>(copied, copied + map.size()), map);
  // Every offset that may hold something other than zero. A field newly filled in by the codec has
  // to be added here, or the check below fails.
  std::vector<std::size_t> fields = {enc_create::kVersion, enc_create::kProfile,    enc_create::kWidth,
                                     enc_create::kHeight,  enc_create::kNumPlugins, enc_create::kPlugins,
                                     enc_create::kFincr,   enc_create::kFbase,      enc_create::kMaxKeyInterval,
                                     enc_create::kHandle,  enc_create::kKeyWord1,   enc_create::kKeyWord2,
                                     enc_create::kMbMap,   enc_create::kMbMapFlag};
  for (int i = 0; i < 3; ++i) {
    fields.push_back(enc_create::kMinQuant + 4 * i);
    fields.push_back(enc_create::kMaxQuant + 4 * i);
  }
  EXPECT_TRUE(AllZeroExcept(c, fields));
  const PluginSingle& single = state.pluginRecords[0];
  EXPECT_EQ(single.GetI32(plugin_single::kVersion), 0x10100);
  // Quality 70 at 640 x 480: 945000 for the quality, times three for the size.
  EXPECT_EQ(single.GetI32(plugin_single::kBitrate), 2835000);
  EXPECT_EQ(single.GetI32(plugin_single::kReactionDelayFactor), 5);
  EXPECT_EQ(single.GetI32(plugin_single::kAveragingPeriod), 30);
  EXPECT_EQ(single.GetI32(plugin_single::kBuffer), 3);
  // The replaced key interval is kept and reported.
  EXPECT_EQ(Params(handle).keyInterval, 10);
}

TEST_F(XvidCodecTest, EncodeFrameRecordPerFormatAndKeyRequest) {
  Init();
  struct Case {
    uint32_t format;
    // Key requests 1 and 3 ask for a key frame while 0 and 2 do not, so a plain test for non-zero
    // would fail the third case.
    int preset, keyIn, expectedType, planes;
    int stride0;
  } cases[] = {{kFourccYUY2, 0, 1, 1, 1, 352 * 2}, {kFourccYUY2, 1, 3, 1, 1, 352 * 2},
               {kFourccYUY2, 0, 2, 0, 1, 352 * 2}, {kFourccI420, 0, 0, 0, 3, 352},
               {kFourccRGB3, 0, 0, 0, 1, 352 * 3}, {kFourccYV12, 0, 0, 0, 3, 352}};
  for (const Case& c : cases) {
    // Emptied for each case so that the first entry is this case's frame.
    state.encFrames.clear();
    CodecHandle* handle = dispatcher.AcquireByFourCC(kFourccXVID, 1);
    CodecParams p = Params(handle);
    p.format = c.format;
    p.width = 352;
    p.height = 288;
    p.preset = c.preset;
    p.quality = 95;
    ASSERT_EQ(dispatcher.SetParam(handle, &p), ORV_OK);
    std::vector<uint8_t> picture(352 * 288 * 3), out(picture.size());
    int len = 0, key = c.keyIn;
    // The fake's answer is set apart from the request. With a request of 3 the record asks for a
    // key frame but the library reports none, so key must come back as 0: it tells what was coded,
    // not what was wanted.
    state.outFlags = c.keyIn == 1 ? XVID_KEYFRAME : 0;
    ASSERT_EQ(dispatcher.EncodeFrame(handle, picture.data(), out.data(), &len, &key), ORV_OK);
    EXPECT_EQ(len, state.encodeResult);
    EXPECT_EQ(key, c.keyIn == 1 ? 1 : 0);
    const EncFrame& f = state.encFrames.at(0);
    EXPECT_EQ(f.GetI32(enc_frame::kVersion), 0x10100);
    EXPECT_EQ(f.GetU32(enc_frame::kVopFlags), PresetAt(c.preset)->vopFlags);
    EXPECT_EQ(f.GetU32(enc_frame::kMotion), PresetAt(c.preset)->motionFlags);
    EXPECT_EQ(f.GetU32(enc_frame::kInput + image::kCsp), ColourSpaceOf(c.format, false));
    EXPECT_EQ(f.GetPointer(enc_frame::kInput + image::kPlane), picture.data());
    EXPECT_EQ(f.GetI32(enc_frame::kInput + image::kStride), c.stride0);
    if (c.planes == 3) {
      // For 352 x 288 the second plane starts at 101376 and the third at 126720, each a quarter of
      // the luma size with half its stride. I420 and YV12 get the same offsets; the colour space
      // code tells them apart.
      EXPECT_EQ(f.GetPointer(enc_frame::kInput + image::kPlane + 4), picture.data() + 352 * 288);
      EXPECT_EQ(f.GetPointer(enc_frame::kInput + image::kPlane + 8), picture.data() + 352 * 288 * 5 / 4);
      EXPECT_EQ(f.GetI32(enc_frame::kInput + image::kStride + 4), 176);
    } else {
      // A packed picture has one plane, and the other pointers must stay null.
      EXPECT_EQ(f.GetPointer(enc_frame::kInput + image::kPlane + 4), nullptr);
    }
    EXPECT_EQ(f.GetI32(enc_frame::kType), c.expectedType);
    // Quality 95 lies above the last step at 90, so the quantiser is 2.
    EXPECT_EQ(f.GetI32(enc_frame::kQuant), 2);
    EXPECT_EQ(f.GetPointer(enc_frame::kBitstream), out.data());
    // The room offered is the size of the uncompressed picture in the chosen format, 202752 bytes
    // for YUY2, although len came in as 0.
    EXPECT_EQ(f.GetI32(enc_frame::kLength), 352 * 288 * FourccBitsPerPixel(c.format) / 8);
    dispatcher.Release(handle);
  }
}

TEST_F(XvidCodecTest, CodedFrameIsBoundedByTheUncompressedPicture) {
  // *len only receives the length: the room given to the library is the
  // set-up's YUY2 picture, 176 x 144 x 2 bytes, whatever *len holds.
  Init();
  CodecHandle* handle = Configured(1, kFourccYUY2, 176, 144);
  const int picture_bytes = 176 * 144 * 2;
  std::vector<uint8_t> picture(picture_bytes), out(picture_bytes);
  for (int lenIn : {0, 300, 1 << 30}) {
    int len = lenIn, key = 0;
    ASSERT_EQ(dispatcher.EncodeFrame(handle, picture.data(), out.data(), &len, &key), ORV_OK);
    EXPECT_EQ(state.encFrames.back().GetI32(enc_frame::kLength), picture_bytes);
    EXPECT_EQ(len, state.encodeResult);
  }
  state.encodeResult = picture_bytes;  // exactly fits
  int len = 1, key = 0;
  EXPECT_EQ(dispatcher.EncodeFrame(handle, picture.data(), out.data(), &len, &key), ORV_OK);
  EXPECT_EQ(len, picture_bytes);
  state.encodeResult = picture_bytes + 1;  // would not fit the caller's buffer
  // The library claims one byte more than it was given room for. The result is then a failure with
  // a length of 0, so the caller does not read past his buffer.
  EXPECT_EQ(dispatcher.EncodeFrame(handle, picture.data(), out.data(), &len, &key), ORV_ERR_FAILED);
  EXPECT_EQ(len, 0);
  state.encodeResult = 0;  // nothing written for this frame
  // Set to something else first, so that the 0 afterwards shows that the length was written.
  len = 300;
  EXPECT_EQ(dispatcher.EncodeFrame(handle, picture.data(), out.data(), &len, &key), ORV_OK);
  EXPECT_EQ(len, 0);
  state.encodeResult = XVID_ERR_MEMORY;
  EXPECT_EQ(dispatcher.EncodeFrame(handle, picture.data(), out.data(), &len, &key), ORV_ERR_NOMEMORY);
  // The fake still answers with the memory error, so ORV_ERR_PARAM shows that the missing length
  // has a result of its own.
  EXPECT_EQ(dispatcher.EncodeFrame(handle, picture.data(), out.data(), nullptr, &key), ORV_ERR_PARAM);
}

TEST_F(XvidCodecTest, WrongDirectionGives6) {
  Init();
  CodecHandle* decoder = dispatcher.AcquireByFourCC(kFourccXVID, 2);
  CodecHandle* encoder = dispatcher.AcquireByFourCC(kFourccXVID, 1);
  // Far too small for any picture, so the direction has to be checked before a byte is read or
  // written.
  uint8_t buffer[16] = {};
  int len = 16, key = 0;
  EXPECT_EQ(dispatcher.EncodeFrame(decoder, buffer, buffer, &len, &key), ORV_ERR_HANDLE);
  EXPECT_EQ(dispatcher.EncodeFrameEx(decoder, buffer, buffer, 0, &len, &key), ORV_ERR_HANDLE);
  EXPECT_EQ(dispatcher.DecodeFrame(encoder, buffer, buffer, &len, &key), ORV_ERR_HANDLE);
}

TEST_F(XvidCodecTest, DecodeRecordsAndStatuses) {
  Init();
  struct Case {
    // RGB3 is the one case whose colour space carries an extra top bit when decoding; the
    // encoder's record has the plain code. Strides are in bytes: 352 * 2 is 704 and 352 * 3 is
    // 1056.
    uint32_t format;
    int post, general;
    uint32_t csp;
    int stride0;
  } cases[] = {{kFourccYUY2, 0, 1, 8, 704},
               {kFourccYUY2, 1, 5, 8, 704},
               {kFourccYUY2, 2, 13, 8, 704},
               {kFourccRGB3, 0, 1, 512u | 0x80000000u, 1056},
               {kFourccI420, 0, 1, 2, 352}};
  for (const Case& c : cases) {
    state.decCreates.clear();
    state.decFrames.clear();
    CodecHandle* handle = dispatcher.AcquireByFourCC(kFourccXVID, 2);
    CodecParams p = Params(handle);
    p.format = c.format;
    p.width = 352;
    p.height = 288;
    p.postProcessing = c.post;
    p.keyWord1 = 5;
    p.keyWord2 = 6;
    ASSERT_EQ(dispatcher.SetParam(handle, &p), ORV_OK);
    std::vector<uint8_t> in(1234), picture(352 * 288 * 3);
    int len = 1234;
    ASSERT_EQ(dispatcher.DecodeFrame(handle, picture.data(), in.data(), &len, nullptr), ORV_OK);
    // On success the length the library reported replaces the input length, here 77 for 1234.
    EXPECT_EQ(len, state.decodedLength);
    const DecCreate& create = state.decCreates.at(0);
    EXPECT_EQ(create.GetI32(dec_create::kVersion), 0x10100);
    EXPECT_EQ(create.GetI32(dec_create::kWidth), 352);
    EXPECT_EQ(create.GetI32(dec_create::kHeight), 288);
    EXPECT_EQ(create.GetI32(dec_create::kKeyWord1), 5);
    EXPECT_EQ(create.GetI32(dec_create::kKeyWord2), 6);
    EXPECT_EQ(create.GetI32(dec_create::kMbMapFlag), 0);
    const DecFrame& f = state.decFrames.at(0);
    EXPECT_EQ(f.GetI32(dec_frame::kVersion), 0x10100);
    EXPECT_EQ(f.GetI32(dec_frame::kGeneral), c.general);
    EXPECT_EQ(f.GetPointer(dec_frame::kBitstream), in.data());
    EXPECT_EQ(f.GetI32(dec_frame::kLength), 1234);
    EXPECT_EQ(f.GetU32(dec_frame::kOutput + image::kCsp), c.csp);
    EXPECT_EQ(f.GetPointer(dec_frame::kOutput + image::kPlane), picture.data());
    EXPECT_EQ(f.GetI32(dec_frame::kOutput + image::kStride), c.stride0);
    // The ratio goes in as 0 and is filled in by the library, after which GetParam reports it.
    EXPECT_EQ(f.GetI32(dec_frame::kWmRatio), 0);
    EXPECT_EQ(Params(handle).watermarkRatio, 55);
    dispatcher.Release(handle);
  }
  CodecHandle* handle = Configured(2, kFourccYUY2, 64, 64);
  std::vector<uint8_t> in(10), picture(64 * 64 * 2);
  const std::pair<int, int> statuses[] = {{16, 23}, {17, 24}, {18, 25}, {-1, 1}, {-3, 22}, {-5, 26}};
  // One handle serves for all the statuses, so a failed frame must not stop the next one from
  // reaching the library.
  for (auto [status, result] : statuses) {
    state.decodeResult = status;
    int len = 10;
    EXPECT_EQ(dispatcher.DecodeFrame(handle, picture.data(), in.data(), &len, nullptr), result);
    EXPECT_EQ(len, 10);  // the length is only written back on success
  }
}

TEST_F(XvidCodecTest, SetParamClosesTheLibraryInstanceAndMapCoversThePicture) {
  Init();
  CodecHandle* handle = dispatcher.AcquireByFourCC(kFourccXVID, 2);
  CodecParams p = Params(handle);
  p.width = 176;
  p.height = 144;
  // For 176 x 144 the map is 11 by 9 macroblocks.
  std::vector<uint8_t> map(99, 3);  // exactly one byte per macroblock: a larger read would overrun
  p.macroblockMap = map.data();
  ASSERT_EQ(dispatcher.SetParam(handle, &p), ORV_OK);
  std::vector<uint8_t> in(8), picture(352 * 288 * 2);
  int len = 8;
  dispatcher.DecodeFrame(handle, picture.data(), in.data(), &len, nullptr);
  const auto* copy = static_cast<const uint8_t*>(state.decCreates.back().GetPointer(dec_create::kMbMap));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(std::vector<uint8_t>(copy, copy + 99), map);
  // Growing the picture with no new map keeps the old one, widened with zeros.
  p = Params(handle);
  p.macroblockMap = nullptr;
  p.width = 352;
  p.height = 288;
  ASSERT_EQ(dispatcher.SetParam(handle, &p), ORV_OK);
  // The first SetParam had no library instance to close. The second finds the one made by the
  // decode above and destroys it, as the size it was created with no longer holds.
  EXPECT_EQ(state.destroys.size(), 1u);
  len = 8;
  dispatcher.DecodeFrame(handle, picture.data(), in.data(), &len, nullptr);
  // The next decode creates a new instance, and the kept map must still be switched on in its
  // record.
  EXPECT_EQ(state.decCreates.back().GetI32(dec_create::kMbMapFlag), 1);
  copy = static_cast<const uint8_t*>(state.decCreates.back().GetPointer(dec_create::kMbMap));
  // The map now needs 22 by 18, or 396 bytes. Index 98 was the last byte of the old map and 395 is
  // the last of the new one; without the widening the library would read past the end.
  EXPECT_EQ(copy[98], 3);
  EXPECT_EQ(copy[395], 0);
}

}  // namespace
}  // namespace orv::test
