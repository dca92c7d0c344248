/*
 * Encodes and decodes MPEG-4 video by filling fixed-layout records and passing them to the entry
 * points of two outside libraries. LoadXvidCodec binds those entry points and registers one codec
 * object, which then serves any number of instances, each with its own stream settings. SetParam
 * stores settings and closes the library's own instance; the next EncodeFrame or DecodeFrame opens
 * a new one from them. Size, key words and quality therefore reach the library only when it is
 * opened, and must be set before the first frame.
 */
#include "codec/dispatcher/xvid_codec.h"

#include "codec/dispatcher/stream_settings.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "codec/dispatcher/pixel_formats.h"
#include "codec/dispatcher/xvid_records.h"
#include "codec/dispatcher/xvid_tables.h"

namespace orv {

using namespace xvid;

// State of one stream. The decoder flag is fixed at creation and decides which library owns the
// handle. A null handle means that no library instance is open and tells the frame calls to open
// one. The quantiser is worked out when the encoder opens and reused for each frame. The colour
// space is kept as the library's code, and the FourCC is derived from it when needed.
struct CXvidCodec::Instance : StreamSettings {
  bool decoder = false;
  void* handle = nullptr;
  int quantiser = 3;
  uint32_t colourSpace = XVID_CSP_YUY2;
};

namespace {

constexpr uint32_t kFormats[] = {kFourccRGB2, kFourccRGB3, kFourccYUY2, kFourccYVU9, kFourccYV12, kFourccI420};

// Writes the image record of a picture at base: its colour space and the
// planes and row lengths that its layout gives.
template <std::size_t N>
void PutImage(Record32<N>& record, std::size_t at, uint32_t colourSpace, uint32_t fourcc, void* base, int width,
              int height) {
  record.PutU32(at + image::kCsp, colourSpace);
  PlaneLayout layout = LayoutOf(fourcc, width, height);
  // Plane pointers and strides are arrays of 4-byte entries inside the image record. With the
  // encoder's input at 40, plane 1 has its pointer at 40 + 4 + 4 = 48 and its stride at 40 + 20 +
  // 4 = 64.
  for (int p = 0; p < layout.planes; ++p) {
    record.PutPointer(at + image::kPlane + 4 * p, static_cast<uint8_t*>(base) + layout.offset[p]);
    record.PutI32(at + image::kStride + 4 * p, layout.stride[p]);
  }
}

// A positive size whose 4-bytes-a-pixel picture still fits an int.
bool PictureFits(int width, int height) {
  return width > 0 && height > 0 && static_cast<int64_t>(width) * height * 4 <= INT32_MAX;
}

}  // namespace

CXvidCodec::CXvidCodec(XvidBindings bindings) : bindings_(std::move(bindings)) {}
// The bindings own the libraries, so destroying the codec lets go of them. Instances must go
// through DestroyInstance first, because closing a handle calls into its library.
CXvidCodec::~CXvidCodec() = default;

uint32_t CXvidCodec::GetFourCC() const { return kFourccXVID; }

uint16_t CXvidCodec::GetPixelFormats(uint32_t* list, uint16_t max) const {
  return CopyPixelFormats(kFormats, list, max);
}

int CXvidCodec::CreateInstance(CodecInstance* instance, int mode) {
  bool decoder = mode == ORV_MODE_DECODE;
  // The codec is registered even when only one library is usable, so the wanted direction may be
  // absent. Refusing here lets the frame calls use their entry point without testing it. A mode
  // other than ORV_MODE_DECODE counts as encoding.
  if (decoder ? bindings_.decoderLibrary == nullptr : bindings_.encoderLibrary == nullptr) return ORV_ERR_NOCODEC;
  auto* state = new (std::nothrow) Instance;
  if (state == nullptr) return ORV_ERR_NOMEMORY;
  state->decoder = decoder;
  *instance = state;
  return ORV_OK;
}

void CXvidCodec::CloseLibraryInstance(Instance& instance) {
  // Clearing the handle at the end makes a second call do nothing, so SetParam and DestroyInstance
  // can call this whether or not a frame was ever processed.
  if (instance.handle == nullptr) return;
  if (instance.decoder)
    bindings_.decore(instance.handle, XVID_DEC_DESTROY, nullptr, nullptr);
  else
    bindings_.encore(instance.handle, XVID_ENC_DESTROY, nullptr, nullptr);
  instance.handle = nullptr;
}

int CXvidCodec::DestroyInstance(CodecInstance instance) {
  auto* state = static_cast<Instance*>(instance);
  // The library's instance has to go first, since its handle is known only to the state deleted
  // next.
  CloseLibraryInstance(*state);
  delete state;
  return ORV_OK;
}

int CXvidCodec::GetParam(CodecParams* params, CodecInstance instance) {
  const auto& state = *static_cast<Instance*>(instance);
  // The caller fills in size beforehand; on a mismatch no field of the block is written.
  if (params->size != ORV_CODEC_PARAMS_SIZE) return ORV_ERR_PARAM;
  params->name = GetName();
  params->format = FourccOfColourSpace(state.colourSpace);
  params->bitsPerPixel = FourccBitsPerPixel(params->format);
  state.Fill(params);
  return ORV_OK;
}

int CXvidCodec::SetParam(CodecParams* params, CodecInstance instance) {
  auto& state = *static_cast<Instance*>(instance);
  if (params->size != ORV_CODEC_PARAMS_SIZE) return ORV_ERR_PARAM;
  // The handle is closed before the block is checked. After a refusal the next frame therefore
  // opens a new library instance from the settings that were kept.
  CloseLibraryInstance(state);
  // A rejected block changes nothing: the instance keeps its last good set-up.
  uint32_t colourSpace = ColourSpaceOf(params->format, state.decoder);
  if (colourSpace == 0) return ORV_ERR_UNSUPPORTED;
  // EncodeFrame dereferences the result of PresetAt without a null test and relies on this check.
  if (PresetAt(params->preset) == nullptr) return ORV_ERR_PRESET;
  state.colourSpace = colourSpace;
  state.Store(*params);
  return ORV_OK;
}

int CXvidCodec::OpenEncoder(Instance& state) {
  // An interval out of range is replaced, not clamped: 100 stays 100, but 101 becomes 10.
  if (state.keyInterval < 1 || state.keyInterval > 100) state.keyInterval = 10;
  state.quantiser = Quantiser(state.quality);

  // The records form a chain: create points to plugin, and plugin points to single. All three must
  // stay in scope until the create call below returns.
  PluginSingle single;
  single.PutI32(plugin_single::kVersion, XVID_VERSION_10100);
  single.PutI32(plugin_single::kBitrate, BitRate(state.quality, state.width, state.height));
  single.PutI32(plugin_single::kReactionDelayFactor, 5);
  single.PutI32(plugin_single::kAveragingPeriod, 30);
  single.PutI32(plugin_single::kBuffer, 3);
  EncPlugin plugin;
  plugin.PutPointer(enc_plugin::kFunc, bindings_.pluginSingle);
  plugin.PutPointer(enc_plugin::kParam, single.Data());

  EncCreate create;
  create.PutI32(enc_create::kVersion, XVID_VERSION_10100);
  create.PutI32(enc_create::kProfile, XVID_PROFILE_AS_L4);
  create.PutI32(enc_create::kWidth, state.width);
  create.PutI32(enc_create::kHeight, state.height);
  create.PutI32(enc_create::kNumPlugins, 1);
  create.PutPointer(enc_create::kPlugins, plugin.Data());
  // One increment on a base of 30 gives a nominal rate of 30 frames a second.
  create.PutI32(enc_create::kFincr, 1);
  create.PutI32(enc_create::kFbase, 30);
  create.PutI32(enc_create::kMaxKeyInterval, state.keyInterval);
  // There is one limit for each of the three frame types, 4 bytes apart: the minimums go to 68, 72
  // and 76, the maximums to 80, 84 and 88.
  for (int type = 0; type < 3; ++type) {
    create.PutI32(enc_create::kMinQuant + 4 * type, 2);
    create.PutI32(enc_create::kMaxQuant + 4 * type, 15);
  }
  create.PutI32(enc_create::kKeyWord1, state.keyWord1);
  create.PutI32(enc_create::kKeyWord2, state.keyWord2);
  create.PutPointer(enc_create::kMbMap, state.mapFlag ? state.map.data() : nullptr);
  create.PutI32(enc_create::kMbMapFlag, state.mapFlag);

  int result = bindings_.encore(nullptr, XVID_ENC_CREATE, create.Data(), nullptr);
  // The library returns the new handle inside the create record. Success without a handle is
  // reported as a failure, and since the state then still holds null, the next frame tries to open
  // again. Positive results are turned into 0 before mapping, so only errors keep their value.
  if (result >= 0) state.handle = create.GetPointer(enc_create::kHandle);
  if (result >= 0 && state.handle == nullptr) return ORV_ERR_FAILED;
  return MapStatus(result < 0 ? result : 0);
}

int CXvidCodec::EncodeFrame(CodecInstance instance, const void* src, void* dst, int* len, int* keyFlag) {
  auto& state = *static_cast<Instance*>(instance);
  if (state.decoder) return ORV_ERR_HANDLE;
  if (src == nullptr || dst == nullptr || len == nullptr || keyFlag == nullptr) return ORV_ERR_PARAM;
  if (!PictureFits(state.width, state.height)) return ORV_ERR_PARAM;
  // *len only receives the coded length. A coded frame is bounded by the
  // uncompressed picture of the set-up, which every caller's buffer holds.
  const int capacity =
      static_cast<int>(PictureBytes(FourccOfColourSpace(state.colourSpace), state.width, state.height));
  if (capacity <= 0) return ORV_ERR_UNSUPPORTED;
  // The first frame after creation or SetParam opens the encoder; later frames reuse it, which
  // keeps its prediction and rate control running.
  if (state.handle == nullptr) {
    int created = OpenEncoder(state);
    if (created != ORV_OK) return created;
  }
  const Preset& preset = *PresetAt(state.preset);
  EncFrame frame;
  frame.PutI32(enc_frame::kVersion, XVID_VERSION_10100);
  frame.PutU32(enc_frame::kVopFlags, preset.vopFlags);
  frame.PutU32(enc_frame::kMotion, preset.motionFlags);
  PutImage(frame, enc_frame::kInput, state.colourSpace, FourccOfColourSpace(state.colourSpace), const_cast<void*>(src),
           state.width, state.height);
  // Bit 0 of the caller's flag asks for a key frame: 1 forces an intra frame, 0 leaves the choice
  // to the encoder. It must be read before *keyFlag is cleared below.
  frame.PutI32(enc_frame::kType, *keyFlag & 1);
  frame.PutI32(enc_frame::kQuant, state.quantiser);
  frame.PutPointer(enc_frame::kBitstream, dst);
  frame.PutI32(enc_frame::kLength, capacity);
  EncStats stats;
  stats.PutI32(enc_stats::kVersion, XVID_VERSION_10100);

  *keyFlag = 0;
  *len = 0;
  int result = bindings_.encore(state.handle, XVID_ENC_ENCODE, frame.Data(), stats.Data());
  // The length and flag were cleared before the call, so a frame that yields no bytes, or an
  // error, leaves both at 0.
  if (result <= 0) return MapStatus(result);
  if (result > capacity) return ORV_ERR_FAILED;  // would not fit the caller's buffer
  *len = result;
  *keyFlag = (frame.GetU32(enc_frame::kOutFlags) & XVID_KEYFRAME) ? 1 : 0;
  return ORV_OK;
}

int CXvidCodec::EncodeFrameEx(CodecInstance instance, const void* src, void* dst, int, int* len, int* keyFlag) {
  return EncodeFrame(instance, src, dst, len, keyFlag);
}

int CXvidCodec::OpenDecoder(Instance& state) {
  DecCreate create;
  create.PutI32(dec_create::kVersion, XVID_VERSION_10100);
  create.PutI32(dec_create::kWidth, state.width);
  create.PutI32(dec_create::kHeight, state.height);
  create.PutI32(dec_create::kKeyWord1, state.keyWord1);
  create.PutI32(dec_create::kKeyWord2, state.keyWord2);
  create.PutPointer(dec_create::kMbMap, state.mapFlag ? state.map.data() : nullptr);
  create.PutI32(dec_create::kMbMapFlag, state.mapFlag);
  int result = bindings_.decore(nullptr, XVID_DEC_CREATE, create.Data(), nullptr);
  if (result < 0) return MapStatus(result);
  // The handle is stored only after a successful create, so a failed one leaves the state closed
  // and the next DecodeFrame tries again.
  state.handle = create.GetPointer(dec_create::kHandle);
  return state.handle != nullptr ? ORV_OK : ORV_ERR_FAILED;
}

int CXvidCodec::DecodeFrame(CodecInstance instance, void* dst, const void* src, int* len, int*) {
  auto& state = *static_cast<Instance*>(instance);
  if (!state.decoder) return ORV_ERR_HANDLE;
  if (dst == nullptr || src == nullptr || len == nullptr || *len < 0) return ORV_ERR_PARAM;
  if (!PictureFits(state.width, state.height)) return ORV_ERR_PARAM;
  if (state.handle == nullptr) {
    int created = OpenDecoder(state);
    if (created != ORV_OK) return created;
  }
  // The decoder was created with the set-up's width and height and refuses
  // a larger picture, so dst only needs the set-up's picture size.
  uint32_t csp = state.colourSpace;
  // The flip is added to a local copy. The stored colour space must stay without it, because the
  // FourCC is looked up from that value below and in GetParam.
  if (csp == XVID_CSP_BGRA || csp == XVID_CSP_BGR || csp == XVID_CSP_RGB555 || csp == XVID_CSP_RGB565)
    csp |= XVID_CSP_VFLIP;  // bottom-up rows, as Windows bitmaps have them
  DecFrame frame;
  frame.PutI32(dec_frame::kVersion, XVID_VERSION_10100);
  frame.PutI32(dec_frame::kGeneral, DecoderGeneralFlags(state.postProcessing));
  frame.PutPointer(dec_frame::kBitstream, src);
  frame.PutI32(dec_frame::kLength, *len);
  PutImage(frame, dec_frame::kOutput, csp, FourccOfColourSpace(state.colourSpace), dst, state.width, state.height);
  DecStats stats;
  stats.PutI32(dec_stats::kVersion, XVID_VERSION_10100);

  int result = bindings_.decore(state.handle, XVID_DEC_DECODE, frame.Data(), stats.Data());
  // On input *len is the number of coded bytes. Only a result of 0 replaces it, with the length
  // field as it stands in the record after the call.
  if (result == 0) *len = frame.GetI32(dec_frame::kLength);
  state.watermarkRatio = frame.GetU32(dec_frame::kWmRatio);
  return MapStatus(result);
}

int LoadXvidCodec(LibraryLoader& libraries, CodecRegistry& registry) {
  XvidBindings bindings;
  GblInit init;
  init.PutI32(gbl_init::kVersion, XVID_VERSION_10100);

  // The library is kept only if all its entry points bind. Otherwise it is released at the end of
  // this block, and pointers already bound are never called, because CreateInstance tests the
  // library pointer first.
  if (auto encoder = libraries.Load("TKRME50.dll")) {
    if (BindEntry(*encoder, "xvid_global", bindings.encoderGlobal) &&
        BindEntry(*encoder, "xvid_encore", bindings.encore) &&
        BindEntry(*encoder, "xvid_plugin_single", bindings.pluginSingle)) {
      bindings.encoderGlobal(nullptr, XVID_GBL_INIT, init.Data(), nullptr);
      bindings.encoderLibrary = std::move(encoder);
    }
  }
  if (auto decoder = libraries.Load("TKRMD50.dll")) {
    if (BindEntry(*decoder, "xvid_global", bindings.decoderGlobal) &&
        BindEntry(*decoder, "xvid_decore", bindings.decore)) {
      // Each library has its own global state, so the initialisation done for the encoder does not
      // cover the decoder.
      bindings.decoderGlobal(nullptr, XVID_GBL_INIT, init.Data(), nullptr);
      bindings.decoderLibrary = std::move(decoder);
    }
  }
  // The count must be taken before the bindings are moved into the codec, as the move leaves both
  // library pointers null.
  int usable = (bindings.encoderLibrary ? 1 : 0) + (bindings.decoderLibrary ? 1 : 0);
  if (usable > 0) registry.push_back(std::make_unique<CXvidCodec>(std::move(bindings)));
  return usable;
}

}  // namespace orv
