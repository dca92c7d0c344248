/*
 * Adapts an outside H.264 encoder and decoder library to the codec interface. An instance starts
 * with settings only; SetParam stores new ones and drops the library objects, and the next
 * EncodeFrame or DecodeFrame opens what it needs from them. Encoding describes the source planes
 * to the library and packs the coded units back to back in the caller's buffer. Decoding checks
 * the stream's parameter sets against the set-up size before the library sees the data.
 * LoadH264Codec registers the adapter when at least one library has its required entries.
 */
#include "codec/dispatcher/h264_codec.h"

#include "codec/dispatcher/stream_settings.h"

#include <cstring>
#include <new>
#include <vector>

#include "codec/dispatcher/h264_records.h"
#include "codec/dispatcher/h264_sps_probe.h"
#include "codec/dispatcher/h264_tables.h"
#include "codec/dispatcher/pixel_formats.h"

namespace orv {

using namespace h264;

// A null library pointer means that the next frame opens that object from the current settings.
struct CH264Codec::Instance : StreamSettings {
  bool decoder = false;
  x264_t* encoder = nullptr;
  void* decoderHandle = nullptr;
  // The default is the one format that DecodeFrame accepts.
  int formatCode = X264_CSP_YUY2;
  std::vector<uint8_t> scratch;  // decoder output when dst is smaller than the decoder's bound
};

namespace {

constexpr uint32_t kFormats[] = {kFourccYUY2, kFourccYVU9, kFourccYV12, kFourccI420};

// Four bytes per pixel exceeds the deepest known format (24 bits), so later byte counts stay
// within int. 720x288 needs 829440 and passes; 32768x16384 needs 2147483648, one more than
// INT32_MAX, and is refused.
bool PictureFits(int width, int height) {
  return width > 0 && height > 0 && static_cast<int64_t>(width) * height * 4 <= INT32_MAX;
}

// Keyed when either word is set: a password whose first word happens to be
// 0 still keys the stream.
int KeyMode(int32_t word1, int32_t word2) {
  return word1 != 0 || word2 != 0 ? X264_KEY_MODE_KEYED : X264_KEY_MODE_NONE;
}

}  // namespace

CH264Codec::CH264Codec(H264Bindings bindings) : bindings_(std::move(bindings)) {}
CH264Codec::~CH264Codec() = default;

uint32_t CH264Codec::GetFourCC() const { return kFourccH264; }

uint16_t CH264Codec::GetPixelFormats(uint32_t* list, uint16_t max) const {
  return CopyPixelFormats(kFormats, list, max);
}

int CH264Codec::CreateInstance(CodecInstance* instance, int mode) {
  bool decoder = mode == ORV_MODE_DECODE;
  // Only the library for the requested direction is needed, so an encoder can be made without the
  // decoder library and the reverse.
  if (decoder ? bindings_.decoderLibrary == nullptr : bindings_.encoderLibrary == nullptr) return ORV_ERR_NOCODEC;
  auto* state = new (std::nothrow) Instance;
  if (state == nullptr) return ORV_ERR_NOMEMORY;
  state->decoder = decoder;
  // 3 makes DecodeFrame use the adaptive decode entry; the encoder path does not read it.
  state->postProcessing = decoder ? 3 : 0;
  *instance = state;
  return ORV_OK;
}

// Clearing the pointers makes a second call harmless and lets the next frame open new objects.
// Used on destruction, on new settings and after a failed decode.
void CH264Codec::CloseLibraryObjects(Instance& state) {
  if (state.encoder != nullptr) bindings_.encoderClose(state.encoder);
  if (state.decoderHandle != nullptr) bindings_.release(state.decoderHandle);
  state.encoder = nullptr;
  state.decoderHandle = nullptr;
}

int CH264Codec::DestroyInstance(CodecInstance instance) {
  auto* state = static_cast<Instance*>(instance);
  CloseLibraryObjects(*state);
  delete state;
  return ORV_OK;
}

int CH264Codec::GetParam(CodecParams* params, CodecInstance instance) {
  const auto& state = *static_cast<Instance*>(instance);
  params->name = GetName();
  params->format = FourccOfFormatCode(state.formatCode);
  params->bitsPerPixel = FourccBitsPerPixel(params->format);
  state.Fill(params);
  return ORV_OK;
}

int CH264Codec::SetParam(CodecParams* params, CodecInstance instance) {
  auto& state = *static_cast<Instance*>(instance);
  // The libraries receive settings only when an object is opened, so the old objects must go for
  // new values to take effect. This happens even when nothing changed, and the next frame then
  // starts on a new encoder or decoder.
  CloseLibraryObjects(state);
  state.formatCode = FormatCodeOf(params->format);
  state.Store(*params);
  return ORV_OK;
}

// Starts from the library's defaults and overwrites the fields set here; the others keep their
// default.
int CH264Codec::OpenEncoder(Instance& state) {
  Param param;
  bindings_.paramDefault(reinterpret_cast<x264_param_t*>(param.Data()));
  param.PutI32(param::kWidth, state.width);
  param.PutI32(param::kHeight, state.height);
  // The remapped quality steers this encoder only; the instance keeps the
  // caller's value so that GetParam/SetParam cycles do not drift.
  int quality = RemappedQuality(state.quality);
  // Reads the library's default quantiser, so this must come before the field is overwritten
  // below.
  int qp = QpOf(quality, param.GetI32(param::kQpConstant));
  param.PutI32(param::kQpConstant, qp);
  param.PutI32(param::kQpMin, qp);
  // The range is qp to qp + 5: a qp of 26 allows 26 to 31.
  param.PutI32(param::kQpMax, qp + 5);
  param.PutI32(param::kQpStep, 1);
  param.PutI32(param::kBitRateMode, 1);
  param.PutI32(param::kBitRate, BitRateKbps(quality, state.width, state.height));
  // Equal upper and lower bounds ask for a fixed key frame spacing.
  param.PutI32(param::kKeyIntervalMax, state.keyInterval);
  param.PutI32(param::kKeyIntervalMin, state.keyInterval);
  param.PutI32(param::kKeyWord2, state.keyWord2);
  param.PutI32(param::kKeyMode, KeyMode(state.keyWord1, state.keyWord2));
  param.PutI32(param::kKeyWord1, state.keyWord1);
  // Points into the instance's own map, which SetParam changes only after closing the encoder.
  param.PutPointer(param::kMbMap, state.mapFlag ? state.map.data() : nullptr);
  param.PutI32(param::kMbMapFlag, state.mapFlag);
  state.encoder = bindings_.encoderOpen(reinterpret_cast<x264_param_t*>(param.Data()));
  return state.encoder != nullptr ? ORV_OK : ORV_ERR_FAILED;
}

// keyFlag works both ways: 1 on entry requests an IDR picture, and on success it tells whether the
// frame became one. The encoder is opened on the first frame after creation or SetParam.
int CH264Codec::EncodeFrame(CodecInstance instance, const void* src, void* dst, int* len, int* keyFlag) {
  auto& state = *static_cast<Instance*>(instance);
  if (state.decoder) return ORV_ERR_HANDLE;
  if (src == nullptr || dst == nullptr || len == nullptr || keyFlag == nullptr) return ORV_ERR_PARAM;
  if (!PictureFits(state.width, state.height)) return ORV_ERR_PARAM;
  // Formats without a plane layout for the encoder ('RGB3', unknown) are refused.
  uint32_t fourcc = FourccOfFormatCode(state.formatCode);
  PlaneLayout layout = LayoutOf(fourcc, state.width, state.height);
  if (layout.planes == 0) return ORV_ERR_UNSUPPORTED;
  // *len only receives the coded length. A coded frame is bounded by the
  // uncompressed picture of the set-up, which every caller's buffer holds.
  const int capacity = static_cast<int>(PictureBytes(fourcc, state.width, state.height));
  if (capacity <= 0) return ORV_ERR_UNSUPPORTED;
  if (state.encoder == nullptr) {
    int created = OpenEncoder(state);
    if (created != ORV_OK) return created;
  }
  Picture in;
  // The request must be read here, before *keyFlag is cleared for the result.
  in.PutI32(picture::kType, *keyFlag == 1 ? X264_TYPE_IDR : X264_TYPE_AUTO);
  in.PutI32(picture::kCsp, state.formatCode);
  in.PutI32(picture::kPlaneCount, layout.planes);
  // Strides and plane pointers are runs of 4-byte entries, so those of plane 2 lie 8 bytes after
  // the first. The planes point straight into src.
  for (int p = 0; p < layout.planes; ++p) {
    in.PutI32(picture::kStride + 4 * p, layout.stride[p]);
    in.PutPointer(picture::kPlane + 4 * p, static_cast<const uint8_t*>(src) + layout.offset[p]);
  }
  Picture out;
  *len = 0;
  *keyFlag = 0;
  x264_nal_t* nals = nullptr;
  int nalCount = 0;
  int result = bindings_.encoderEncode(state.encoder, &nals, &nalCount, reinterpret_cast<x264_picture_t*>(in.Data()),
                                       reinterpret_cast<x264_picture_t*>(out.Data()));
  if (result < 0) return ORV_ERR_FAILED;
  int written = 0;
  // With no units returned the frame still succeeds, with *len 0.
  for (int i = 0; i < nalCount && nals != nullptr; ++i) {
    // Holds the space left on entry and the bytes written on return. For 720x288 YUY2 the capacity
    // is 414720, so after a first unit of 1000 bytes the second gets 413720.
    int room = capacity - written;
    // Units are stepped by the library's record size in bytes, not by the C++ type.
    auto* nal = reinterpret_cast<x264_nal_t*>(reinterpret_cast<uint8_t*>(nals) + kNalSize * i);
    int size = bindings_.nalEncode(static_cast<uint8_t*>(dst) + written, &room, 1, nal);
    // A unit that does not fit (or a size beyond the room given) fails the frame.
    if (size < 0 || room < 0 || room > capacity - written) return ORV_ERR_FAILED;
    written += room;
  }
  *len = written;
  *keyFlag = out.GetI32(picture::kType) == X264_TYPE_IDR ? 1 : 0;
  return ORV_OK;
}

int CH264Codec::EncodeFrameEx(CodecInstance instance, const void* src, void* dst, int, int* len, int* keyFlag) {
  return EncodeFrame(instance, src, dst, len, keyFlag);
}

// *len is the size of the coded input and is not changed.
int CH264Codec::DecodeFrame(CodecInstance instance, void* dst, const void* src, int* len, int*) {
  auto& state = *static_cast<Instance*>(instance);
  if (dst == nullptr || src == nullptr || len == nullptr || *len < 0) return ORV_ERR_PARAM;
  if (!PictureFits(state.width, state.height)) return ORV_ERR_PARAM;
  // The decoder library writes YUY2 only.
  if (state.formatCode != X264_CSP_YUY2) return ORV_ERR_UNSUPPORTED;
  // A stream whose parameter sets announce a larger picture than the set-up
  // (or cannot be read) never reaches the library.
  SpsProbe probe = ProbeSequenceParameterSets(static_cast<const uint8_t*>(src), static_cast<std::size_t>(*len));
  // Other outcomes go on to the library, as do pictures equal to or smaller than the set-up.
  if (probe.outcome == SpsProbe::kMalformed ||
      (probe.outcome == SpsProbe::kFound && (probe.width > state.width || probe.height > state.height)))
    return ORV_ERR_UNSUPPORTED;
  if (state.decoderHandle == nullptr && bindings_.init != nullptr) {
    // Keys and map are handed over once, right after creation, with key word 2 ahead of key word
    // 1.
    state.decoderHandle = bindings_.init();
    if (state.decoderHandle != nullptr)
      bindings_.assignParam(state.decoderHandle, KeyMode(state.keyWord1, state.keyWord2), state.keyWord2,
                            state.keyWord1, state.mapFlag ? state.map.data() : nullptr, state.mapFlag);
  }
  if (state.decoderHandle == nullptr) return ORV_ERR_NODECODER;

  // The library's interface carries no size: it writes any picture up to its
  // own bound. When the caller's buffer is smaller than that, decode into a
  // buffer of the bound and hand over the set-up's picture only.
  const int64_t pictureBytes = PictureBytes(kFourccYUY2, state.width, state.height);
  const int64_t boundBytes = PictureBytes(kFourccYUY2, H264_DECODER_MAX_WIDTH, H264_DECODER_MAX_HEIGHT);
  void* target = dst;
  if (pictureBytes < boundBytes) {
    // Grown on first need and kept, so later frames reuse it.
    if (state.scratch.size() < static_cast<std::size_t>(boundBytes)) state.scratch.resize(boundBytes);
    target = state.scratch.data();
  }
  // 1 takes the plain entry, 3 the adaptive one, and other values, 0 included, the one without
  // deblocking.
  H264Dec_Decode_fn decode = state.postProcessing == 1   ? bindings_.decode
                             : state.postProcessing == 3 ? bindings_.decodeAdaptive
                                                         : bindings_.decodeNondeblock;
  int status = decode(state.decoderHandle, src, target, *len);
  // A failed decoder is dropped, so the next frame starts on a new one without the state of
  // earlier frames.
  if (status == H264_DEC_FAILED) CloseLibraryObjects(state);
  // The handle may just have been closed, in which case the last ratio stays.
  if (state.decoderHandle != nullptr)
    state.watermarkRatio = static_cast<uint32_t>(bindings_.getWmratio(state.decoderHandle));
  int result = MapStatus(status);
  // When scratch is in use, a frame that was not decoded leaves dst untouched.
  if (target != dst && OrvFrameDecoded(result)) std::memcpy(dst, target, static_cast<std::size_t>(pictureBytes));
  return result;
}

// A library is kept only if all its required entries bind; the chained conditions stop at the
// first missing one.
int LoadH264Codec(LibraryLoader& libraries, CodecRegistry& registry) {
  H264Bindings b;
  if (auto encoder = libraries.Load("TKRHE50.dll")) {
    // These two entries are optional: their result is ignored.
    BindEntry(*encoder, "x264_encoder_reconfig", b.encoderReconfig);
    BindEntry(*encoder, "x264_encoder_headers", b.encoderHeaders);
    if (BindEntry(*encoder, "x264_param_default", b.paramDefault) &&
        BindEntry(*encoder, "x264_encoder_open", b.encoderOpen) &&
        BindEntry(*encoder, "x264_encoder_encode", b.encoderEncode) &&
        BindEntry(*encoder, "x264_nal_encode", b.nalEncode) &&
        BindEntry(*encoder, "x264_encoder_close", b.encoderClose))
      b.encoderLibrary = std::move(encoder);
  }
  if (auto decoder = libraries.Load("TKRHD50.dll")) {
    if (BindEntry(*decoder, "Init", b.init) && BindEntry(*decoder, "Assign_Param", b.assignParam) &&
        BindEntry(*decoder, "Decode", b.decode) && BindEntry(*decoder, "Decode_adaptive", b.decodeAdaptive) &&
        BindEntry(*decoder, "Decode_nondeblock", b.decodeNondeblock) &&
        BindEntry(*decoder, "Get_Wmratio", b.getWmratio) && BindEntry(*decoder, "Release", b.release))
      b.decoderLibrary = std::move(decoder);
  }
  // Binding can fail after Init was found, which would leave a pointer into a dropped library;
  // null makes DecodeFrame stop before calling it.
  if (b.decoderLibrary == nullptr) b.init = nullptr;  // a decoder instance then reports 5
  // Counted before b is moved into the codec, which empties its library pointers.
  int usable = (b.encoderLibrary ? 1 : 0) + (b.decoderLibrary ? 1 : 0);
  if (usable > 0) registry.push_back(std::make_unique<CH264Codec>(std::move(b)));
  return usable;
}

}  // namespace orv
