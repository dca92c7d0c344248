/*
 * Decodes recorded frames and encodes pictures on numbered channels, each with its own decoder,
 * encoder and group position. Init comes before any use of the codecs, and Release undoes it.
 * DecodeRecordOnChannel fills in lost video itself, calls Resync when a frame does not follow the
 * last one, and then lets DecodeByFourCC choose between the MPEG4 channels and the codecs held
 * here. Codec objects are created at the first frame that needs them and replaced when its format
 * or size changes.
 */
#include "stabilizer/app/win32/channel_codecs.h"

#include <windows.h>

#include <cctype>
#include <cstring>

#include "enhancer/win32/decode_dll_loader.h"

namespace stabilizer {

namespace {

constexpr uint32_t kYuy2 = ORV_FOURCC('Y', 'U', 'Y', '2');
constexpr uint32_t kJpeg = ORV_FOURCC('I', 'J', 'P', 'G');

bool IsVideoLoss(const storage::FrameInfo& frame) {
  static const char kLoss[] = "VideoLoss";
  // Ten bytes are the nine letters compared below, in either case, and one more byte that is not
  // looked at.
  if (frame.length != 10 || frame.data == nullptr) return false;
  for (int i = 0; i < 9; ++i) {
    if (std::tolower(frame.data[i]) != std::tolower(kLoss[i])) return false;
  }
  return true;
}

}  // namespace

ChannelCodecs::~ChannelCodecs() { Release(); }

void ChannelCodecs::Init() {
  if (started_) return;
  ORV_CodecInit(0, 0);
  // A missing library does not stop Init, since only frames tagged kJpeg need it.
  HMODULE jpeg = LoadLibraryA("Tesvik.dll");
  if (jpeg != nullptr) {
    initDecoder_ = reinterpret_cast<InitDecoderFn>(reinterpret_cast<void*>(GetProcAddress(jpeg, "InitDecoder")));
    decodeFrame_ = reinterpret_cast<DecodeFrameFn>(reinterpret_cast<void*>(GetProcAddress(jpeg, "DecodeFrame")));
    freeDecoder_ = reinterpret_cast<FreeDecoderFn>(reinterpret_cast<void*>(GetProcAddress(jpeg, "FreeDecoder")));
    // All three functions or none: without FreeDecoder, a decoder that was created could not be
    // released again.
    if (!initDecoder_ || !decodeFrame_ || !freeDecoder_) initDecoder_ = nullptr, decodeFrame_ = nullptr;
  }
  jpegLibrary_ = jpeg;
  started_ = true;
}

void ChannelCodecs::ReleaseDecoder(Channel& c) {
  if (c.decoder != nullptr) {
    ORV_DecodeEnd(c.decoder);
    ORV_ReleaseCodec(c.decoder);
    c.decoder = nullptr;
  }
  if (c.jpeg != nullptr && freeDecoder_ != nullptr) freeDecoder_(c.jpeg);
  c.jpeg = nullptr;
  // Clearing the format makes DecodeWithCodec build a new decoder at the next frame.
  c.decFourcc = 0;
  c.decWidth = c.decHeight = 0;
}

void ChannelCodecs::ReleaseEncoders() {
  for (Channel& c : channels_) {
    if (c.encoder != nullptr) {
      ORV_EncodeEnd(c.encoder);
      ORV_ReleaseCodec(c.encoder);
      c.encoder = nullptr;
    }
    c.encFourcc = 0;
  }
}

// The order matters: freeDecoder_ points into the JPEG library, so the decoders go before
// FreeLibrary, and the ORV codecs go before ORV_CodecClose. The started_ test makes a second call,
// such as the destructor's, do nothing.
void ChannelCodecs::Release() {
  if (!started_) return;
  ReleaseEncoders();
  for (Channel& c : channels_) ReleaseDecoder(c);
  if (jpegLibrary_ != nullptr) FreeLibrary(static_cast<HMODULE>(jpegLibrary_));
  jpegLibrary_ = nullptr;
  initDecoder_ = nullptr;
  decodeFrame_ = nullptr;
  freeDecoder_ = nullptr;
  ORV_CodecClose();
  started_ = false;
}

void ChannelCodecs::ResetKeys() {
  lockState_ = 0;
  // With the position at 0, a non-key frame is decoded directly only if its group position is 1;
  // others go through Resync.
  for (Channel& c : channels_) c.lastGroupPosition = 0;
}

bool ChannelCodecs::DecodeRecordOnChannel(int channel, uint8_t* output, storage::FrameInfo* frame,
                                          storage::CDvrRecordFile* file) {
  if (channel < 0 || channel >= kCodecChannels || frame == nullptr || output == nullptr) return false;
  Channel& c = channels_[channel];
  if (IsVideoLoss(*frame)) {
    // Four bytes cover two YUY2 pixels: 704x576 takes 202,752 steps, or 811,008 bytes. This path
    // returns without touching lastGroupPosition, so the next frame is still measured against the
    // last one handed to a decoder.
    const size_t words = size_t(frame->width) * frame->height / 2;
    for (size_t i = 0; i < words; ++i) std::memcpy(output + i * 4, "\x0F\x6C\x0F\x9E", 4);
    return true;
  }
  // A non-key frame builds on the frames before it. After position 4, position 5 is decoded
  // directly, while 7 needs a Resync; without a file to read from, that fails.
  if (frame->frameType != storage::kFrameTypeKeyVideo && frame->groupPosition != c.lastGroupPosition + 1) {
    // Resync reads other records into *frame. On success it holds the wanted record again, ready
    // for the decode below; on failure it may hold a different one.
    if (file == nullptr || !Resync(channel, frame->sequence, frame, file)) return false;
  }
  const bool decoded = DecodeByFourCC(channel, *frame, output);
  c.lastGroupPosition = frame->groupPosition;
  return decoded;
}

// Moves the file to a key frame and decodes from there into scratch until the wanted sequence
// number comes up. The wanted frame itself is left undecoded, so that the caller decodes it
// exactly once, into the real output.
bool ChannelCodecs::Resync(int channel, uint32_t wanted, storage::FrameInfo* frame, storage::CDvrRecordFile* file) {
  Channel& c = channels_[channel];
  const bool forward = file->CurrentHeader().frame.sequence < wanted;
  if (!(forward ? file->ReadNextKeyFrame(frame, true) : file->ReadPrevKeyFrame(frame, true))) return false;
  const size_t bytes = size_t(frame->width) * frame->height * 2;
  if (c.scratch.size() < bytes) c.scratch.resize(bytes);
  // Bounded by the group: a file whose sequence numbers never reach the
  // wanted one ends at its last record.
  for (;;) {
    if (frame->sequence == wanted) return true;
    if (frame->frameType != storage::kFrameTypeAudio) {
      // The frame size may change between records, so the room is checked for each one; scratch
      // only grows.
      if (size_t(frame->width) * frame->height * 2 > c.scratch.size())
        c.scratch.resize(size_t(frame->width) * frame->height * 2);
      // The picture is thrown away; the call is made to bring the channel's decoder up to the
      // state the next frame needs.
      DecodeByFourCC(channel, *frame, c.scratch.data());
    }
    if (!file->ReadNextRecord(frame, true)) return false;
  }
}

bool ChannelCodecs::DecodeByFourCC(int channel, const storage::FrameInfo& frame, uint8_t* output) {
  if (frame.codecTag == storage::kCodecTagMpeg4) {
    // These channels live outside this class, so ReleaseDecoder and Release leave them alone.
    enhancer::CDecodeDllChannels& dll = enhancer::ProgramDecodeDllChannels();
    dll.SetMode(1);
    return dll.Decode(channel, frame.data, output, frame.width, frame.height, int(frame.length)) == 0;
  }
  return DecodeWithCodec(channel, frame, output);
}

bool ChannelCodecs::DecodeWithCodec(int channel, const storage::FrameInfo& frame, uint8_t* output) {
  Channel& c = channels_[channel];
  const int width = frame.width, height = frame.height;
  if (c.decFourcc != frame.codecTag || c.decWidth != width || c.decHeight != height) {
    ReleaseDecoder(c);
    // The format is noted before the decoder is created. If creation fails, later frames of the
    // same format fail at once instead of trying again, until the format changes or the decoder is
    // released.
    c.decFourcc = frame.codecTag;
    c.decWidth = width;
    c.decHeight = height;
    if (frame.codecTag == kJpeg) {
      if (initDecoder_ != nullptr) {
        JpegDecoderSettings settings{};
        c.jpeg = initDecoder_(&settings);
      }
    } else {
      c.decoder = ORV_AcquireCodec4CC(frame.codecTag, ORV_MODE_DECODE);
      if (c.decoder != nullptr) {
        CodecParams params;
        std::memset(&params, 0, sizeof params);
        params.size = ORV_CODEC_PARAMS_SIZE;
        bool ok = ORV_GetParam(c.decoder, &params) == ORV_OK;
        // ORV_GetParam was given the struct to fill, so the size and our own values are written
        // after it; fields not named here keep what it left there.
        params.size = ORV_CODEC_PARAMS_SIZE;
        params.format = kYuy2;
        params.width = width;
        params.height = height;
        params.postProcessing = 1;
        params.keyWord1 = 0;
        params.keyWord2 = 0;
        ok = ok && ORV_SetParam(c.decoder, &params) == ORV_OK;
        if (!ok) {
          // Released without ORV_DecodeEnd because decoding was not started yet.
          ORV_ReleaseCodec(c.decoder);
          c.decoder = nullptr;
        } else {
          ORV_DecodeStart(c.decoder);
        }
      }
    }
  }
  if (frame.codecTag == kJpeg) {
    if (c.jpeg == nullptr || decodeFrame_ == nullptr) return false;
    JpegDecodeInfo info{};
    info.format = kYuy2;
    const int length = int(frame.length);
    const uint8_t* picture = decodeFrame_(c.jpeg, frame.data, &length, &info);
    // The picture must be the record's size: the buffer holds no more.
    if (picture == nullptr || info.width != width || info.height != height) return false;
    std::memcpy(output, picture, size_t(width) * height * 2);
    return true;
  }
  if (c.decoder == nullptr) return false;
  int length = int(frame.length);
  int flags = 0;
  const int result = ORV_DecodeFrame(c.decoder, output, frame.data, &length, &flags);
  // One value serves all channels: it reflects the latest frame decoded through ORV, and JPEG and
  // MPEG4 frames leave it as it was.
  lockState_ = OrvLockStateFromResult(result);
  return OrvFrameDecoded(result);
}

// Returns the number of encoded bytes, or 0 on any failure. A change of codec, quality or size
// ends the current encoder and starts a new one.
int ChannelCodecs::EncodeOnChannel(int channel, uint32_t fourcc, const uint8_t* input, uint8_t* output, int width,
                                   int height, int inputSize, int quality, bool keyRequest, bool* keyFrame) {
  if (keyFrame) *keyFrame = false;
  if (channel < 0 || channel >= kCodecChannels || input == nullptr || output == nullptr) return 0;
  Channel& c = channels_[channel];
  // Unlike the decoder, a missing encoder is tested for here, so a failed creation is tried again
  // at the next call.
  if (c.encoder == nullptr || c.encFourcc != fourcc || c.encQuality != quality || c.encWidth != width ||
      c.encHeight != height) {
    if (c.encoder != nullptr) {
      ORV_EncodeEnd(c.encoder);
      ORV_ReleaseCodec(c.encoder);
      c.encoder = nullptr;
    }
    c.encFourcc = fourcc;
    c.encQuality = quality;
    c.encWidth = width;
    c.encHeight = height;
    c.encoder = ORV_AcquireCodec4CC(fourcc, ORV_MODE_ENCODE);
    if (c.encoder == nullptr) return 0;
    CodecParams params;
    std::memset(&params, 0, sizeof params);
    params.size = ORV_CODEC_PARAMS_SIZE;
    ORV_GetParam(c.encoder, &params);
    params.size = ORV_CODEC_PARAMS_SIZE;
    params.format = kYuy2;
    params.width = width;
    params.height = height;
    params.quality = quality;
    params.keyInterval = 60;
    params.keyWord1 = 0;
    params.keyWord2 = 0;
    if (ORV_SetParam(c.encoder, &params) != ORV_OK) {
      ORV_ReleaseCodec(c.encoder);
      c.encoder = nullptr;
      return 0;
    }
    ORV_EncodeStart(c.encoder);
  }
  // Encoding goes to an own buffer with 65,536 bytes to spare, because a result may be larger than
  // expected. It reaches output only after the length check, so output needs room for
  // kMaxEncodedFrame bytes at most.
  const size_t room = size_t(inputSize) + 65536;
  if (c.encoded.size() < room) c.encoded.resize(room);
  // Both values go in and come back: length enters as the input size and returns as the encoded
  // size, key enters as the request and returns as whether a key frame was made.
  int length = inputSize;
  int key = keyRequest ? 1 : 0;
  if (ORV_EncodeFrame(c.encoder, input, c.encoded.data(), &length, &key) != ORV_OK) return 0;
  if (length <= 0 || length > kMaxEncodedFrame) return 0;
  std::memcpy(output, c.encoded.data(), size_t(length));
  if (keyFrame) *keyFrame = key != 0;
  return length;
}

}  // namespace stabilizer
