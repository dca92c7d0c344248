/*
 * Turns stored records of several formats into YUY2 pictures, and YUY2 pictures back into
 * compressed frames. A record enters through DecodeRecord, which first replays its group through
 * ResyncFromKeyFrame when the decoder lacks the pictures before it; both hand frames to
 * DecodeByFourCC, which picks the channel library or DecodeWithCodec. Decoder and encoder are each
 * kept with the Setup they were built from and rebuilt when format, size or key words differ.
 * InitCodecs must run before JPEG frames can be decoded, and ExitCodecs before the libraries go
 * away.
 */
#include "enhancer/codec_bridge.h"

#include <cctype>
#include <cstring>

#include "enhancer/decode_dll_channels.h"

namespace enhancer {
namespace {

// The length must be exactly 10: "VIDEOLOSS" with its zero byte matches, the same nine letters
// without it do not.
bool IsVideoLoss(const storage::FrameInfo& frame) {
  static const char kText[] = "videoloss";  // 9 characters and the terminating zero
  if (frame.length != 10 || frame.data == nullptr) return false;
  // The cast to unsigned char is needed because tolower is undefined for negative values other
  // than EOF.
  for (int i = 0; i < 10; ++i)
    if (std::tolower(static_cast<unsigned char>(frame.data[i])) != static_cast<unsigned char>(kText[i])) return false;
  return true;
}

// Bytes of a YUY2 picture, or 0 when the size is not one the enhancer shows.
size_t PictureBytes(int width, int height) {
  // The bounds are checked before multiplying, so the largest result is 1920 x 1200 x 2 =
  // 4,608,000 bytes.
  if (width <= 0 || height <= 0 || width > kMaxPictureWidth || height > kMaxPictureHeight) return 0;
  return size_t(width) * size_t(height) * 2;
}

}  // namespace

CodecBridge::CodecBridge(DispatcherApi* dispatcher, JpegLibraryApi* jpeg, CDecodeDllChannels* intChannels)
    : dispatcher_(dispatcher), jpeg_(jpeg), intChannels_(intChannels), frameBuffer_(kFrameBufferSmall, 0) {}

// Ends and frees nothing: the library pointers are borrowed, and handles still open are given back
// by ExitCodecs, which has to run while the libraries exist.
CodecBridge::~CodecBridge() = default;

void CodecBridge::InitCodecs() {
  if (dispatcher_) dispatcher_->CodecInit();
  jpegLoaded_ = false;
  jpegError_.clear();
  if (!jpeg_) {
    jpegError_ = "no JPEG decoder library";
    return;
  }
  jpegLoaded_ = jpeg_->Load(&jpegError_);
}

// Handles go back before the library that made them is closed. Clearing decoderSetup_ makes a
// decode after another InitCodecs build a fresh decoder instead of matching the old setup.
void CodecBridge::ExitCodecs() {
  ReleaseDecoder();
  ReleaseEncoder();
  if (jpegDecoder_ && jpegLoaded_) jpeg_->FreeDecoder(jpegDecoder_);
  jpegDecoder_ = nullptr;
  if (jpegLoaded_) jpeg_->Unload();
  jpegLoaded_ = false;
  decoderSetup_ = Setup();
  if (dispatcher_) dispatcher_->CodecClose();
}

// Leaves decoderSetup_ as it is: DecodeWithCodec overwrites it after the rebuild, and ExitCodecs
// clears it itself.
void CodecBridge::ReleaseDecoder() {
  if (decoder_ && dispatcher_) {
    dispatcher_->DecodeEnd(decoder_);
    dispatcher_->ReleaseCodec(decoder_);
  }
  decoder_ = nullptr;
  decoderUsable_ = false;
}

void CodecBridge::ReleaseEncoder() {
  if (encoder_ && dispatcher_) {
    dispatcher_->EncodeEnd(encoder_);
    dispatcher_->ReleaseCodec(encoder_);
  }
  encoder_ = nullptr;
  encoderUsable_ = false;
  encoderSetup_ = Setup();
}

// Takes effect at the next dispatcher decode or encode, where changed words no longer match the
// stored Setup and the codec is rebuilt.
void CodecBridge::SetKeyWords(int32_t word1, int32_t word2) {
  keyWord1_ = word1;
  keyWord2_ = word2;
}

void CodecBridge::ResetForNewFile() {
  lockState_ = LOCK_NONE;
  keyWord1_ = 0;
  keyWord2_ = 0;
}

bool CodecBridge::DecodeRecord(uint8_t* output, size_t outputBytes, storage::FrameInfo* frame,
                               storage::CDvrRecordFile* file) {
  if (frame == nullptr || output == nullptr) return false;
  const size_t picture = PictureBytes(frame->width, frame->height);
  if (picture == 0 || picture > outputBytes) return false;
  // Tested before key words and group position are looked at, so a lost-video record needs no
  // decoder and leaves that state unchanged.
  if (IsVideoLoss(*frame)) {
    for (size_t i = 0; i < picture; i += 4) base::StoreLe32(output + i, kVideoLossWord);
    return true;
  }
  const int32_t key1 = keyWord1_, key2 = keyWord2_;
  bool keysChanged = false;
  if (key1 != lastKey1_ || key2 != lastKey2_) {
    lastKey1_ = key1;
    lastKey2_ = key2;
    keysChanged = true;
  }
  // After position 4, position 5 is decoded directly, while 9, or 4 shown again, needs the group
  // replayed. A key frame depends on no earlier picture and skips this.
  if (frame->frameType != storage::kFrameTypeKeyVideo &&
      (frame->groupPosition != lastGroupPosition_ + 1 || keysChanged)) {
    if (!ResyncFromKeyFrame(frame->sequence, frame, file)) return false;
  }
  const bool decoded = DecodeByFourCC(*frame, output, outputBytes);
  // Noted even when decoding failed, so the next position still counts as following and starts no
  // replay.
  lastGroupPosition_ = frame->groupPosition;
  return decoded;
}

// Stops on the wanted record without decoding it; DecodeRecord does that into the real output.
// With a key frame at sequence 100 and 103 wanted, 100 to 102 are decoded into scratch and 103 is
// left in frame.
bool CodecBridge::ResyncFromKeyFrame(uint32_t wantedSequence, storage::FrameInfo* frame,
                                     storage::CDvrRecordFile* file) {
  if (frame == nullptr || file == nullptr) return false;
  // The caller may have set the size the picture is decoded at ('INT$'
  // frames for display); the whole group is decoded at that size, so the
  // decoder keeps its reference pictures.
  const uint16_t width = frame->width, height = frame->height;
  // Searches forward when the file stands before the wanted record, otherwise back. A key frame
  // beyond the wanted sequence ends the loop below with false.
  const bool read = file->CurrentHeader().frame.sequence < wantedSequence ? file->ReadNextKeyFrame(frame, true)
                                                                          : file->ReadPrevKeyFrame(frame, true);
  if (!read) return false;
  const size_t scratchBytes = PictureBytes(width, height);
  uint8_t* scratch = scratchBytes ? LockFrameBuffer(scratchBytes) : nullptr;
  if (scratch == nullptr) return false;
  bool ok = false;
  for (;;) {
    if (frame->sequence == wantedSequence) {
      ok = true;
      break;
    }
    if (frame->sequence > wantedSequence) break;  // the wanted record is not in this group
    // These decodes only build up the decoder's reference pictures, so their results are ignored.
    // Audio and lost-video records carry nothing for the decoder.
    if (frame->frameType != storage::kFrameTypeAudio && !IsVideoLoss(*frame)) {
      frame->width = width;
      frame->height = height;
      DecodeByFourCC(*frame, scratch, scratchBytes);
    }
    if (!file->ReadNextRecord(frame, true)) break;
  }
  // Each way out of the loop passes here, which keeps the lock and unlock paired; the size is also
  // restored on failure, since reading records refills frame.
  UnlockFrameBuffer();
  frame->width = width;
  frame->height = height;
  return ok;
}

bool CodecBridge::DecodeByFourCC(const storage::FrameInfo& frame, uint8_t* output, size_t outputBytes) {
  const size_t picture = PictureBytes(frame.width, frame.height);
  if (output == nullptr || frame.data == nullptr || picture == 0 || picture > outputBytes) return false;
  if (frame.codecTag == kFourCcInt) {
    if (intChannels_ == nullptr) return false;
    // The mode is read only when a channel is opened, so it has to be set before Decode. All of
    // these frames share channel 0.
    intChannels_->SetMode(1);
    return intChannels_->Decode(0, frame.data, output, frame.width, frame.height, int(frame.length)) == 0;
  }
  DecodeRequest request;
  request.fourcc = frame.codecTag;
  request.data = frame.data;
  request.length = int(frame.length);
  request.output = output;
  request.outputBytes = outputBytes;
  request.width = frame.width;
  request.height = frame.height;
  return DecodeWithCodec(request);
}

bool CodecBridge::DecodeWithCodec(const DecodeRequest& request) {
  const size_t picture = PictureBytes(request.width, request.height);
  if (request.output == nullptr || request.data == nullptr || picture == 0 || picture > request.outputBytes)
    return false;
  // Key words are part of the setup because the dispatcher codec receives them only through
  // SetParam while it is being built.
  const Setup want{request.fourcc, request.width, request.height, keyWord1_, keyWord2_};
  if (!(want == decoderSetup_)) {
    if (request.fourcc == kFourCcIjpg) {
      if (jpegDecoder_) jpeg_->FreeDecoder(jpegDecoder_);
      jpegDecoder_ = nullptr;
      if (jpegLoaded_) {
        const JpegDecoderSettings settings{};
        jpegDecoder_ = jpeg_->InitDecoder(&settings);
      }
    } else {
      ReleaseDecoder();
      if (dispatcher_) {
        decoder_ = dispatcher_->AcquireCodec4CC(request.fourcc, ORV_MODE_DECODE);
        if (decoder_) {
          CodecParams params;
          std::memset(&params, 0, sizeof params);
          params.size = ORV_CODEC_PARAMS_SIZE;
          // GetParam fills the fields that are not overwritten below; size is set again because
          // the call was given the whole structure to write.
          if (dispatcher_->GetParam(decoder_, &params) == ORV_OK) {
            params.size = ORV_CODEC_PARAMS_SIZE;
            params.format = request.outFourcc;
            params.width = request.width;
            params.height = request.height;
            params.postProcessing = 1;
            params.keyWord1 = want.key1;
            params.keyWord2 = want.key2;
            if (dispatcher_->SetParam(decoder_, &params) == ORV_OK) {
              dispatcher_->DecodeStart(decoder_);
              decoderUsable_ = true;
            }
          }
        }
      }
    }
    // Stored even when the build failed, so the same setup is not tried again for every frame;
    // such frames fail at the checks below until the setup changes.
    decoderSetup_ = want;
  }

  if (request.fourcc == kFourCcIjpg) {
    if (jpegDecoder_ == nullptr) return false;
    JpegDecodeInfo info;
    std::memset(&info, 0, sizeof info);
    info.format = kFourCcYuy2;
    const int length = request.length;
    const uint8_t* pixels = jpeg_->DecodeFrame(jpegDecoder_, request.data, &length, &info);
    if (pixels == nullptr) return false;
    // The picture the library reports must fit the caller's output.
    const size_t got = PictureBytes(info.width, info.height);
    if (got == 0 || got > request.outputBytes) return false;
    std::memcpy(request.output, pixels, got);
    return true;
  }

  if (decoder_ == nullptr || !decoderUsable_) return false;
  int length = request.length;
  int flags = 0;
  const int result = dispatcher_->DecodeFrame(decoder_, request.output, request.data, &length, &flags);
  // Updated before success is judged, so a frame that could not be decoded still reports its lock
  // state. JPEG and channel decodes leave the state alone.
  lockState_ = OrvLockStateFromResult(result);
  return OrvFrameDecoded(result) != 0;
}

bool CodecBridge::EncodeWithCodec(const EncodeRequest& request) {
  if (dispatcher_ == nullptr || request.input == nullptr || request.output == nullptr || request.length == nullptr ||
      PictureBytes(request.width, request.height) == 0)
    return false;
  const Setup want{request.fourcc, request.width, request.height, keyWord1_, keyWord2_};
  if (!(want == encoderSetup_)) {
    ReleaseEncoder();
    // Must follow ReleaseEncoder, which clears this field. Setting it before the steps that can
    // fail means a failed setup is not retried on each call with the same values.
    encoderSetup_ = want;
    encoder_ = dispatcher_->AcquireCodec4CC(request.fourcc, ORV_MODE_ENCODE);
    if (encoder_ == nullptr) return false;
    CodecParams params;
    std::memset(&params, 0, sizeof params);
    params.size = ORV_CODEC_PARAMS_SIZE;
    if (dispatcher_->GetParam(encoder_, &params) != ORV_OK) return false;
    params.size = ORV_CODEC_PARAMS_SIZE;
    params.format = request.inFourcc;
    params.width = request.width;
    params.height = request.height;
    params.postProcessing = 1;
    params.keyWord1 = want.key1;
    params.keyWord2 = want.key2;
    if (dispatcher_->SetParam(encoder_, &params) != ORV_OK) return false;
    dispatcher_->EncodeStart(encoder_);
    encoderUsable_ = true;
  }
  if (encoder_ == nullptr || !encoderUsable_) return false;
  // The encoder works on a copy, but the caller's length is overwritten whatever the result, so it
  // must be set to the available room again before each call.
  int length = *request.length;
  int keyFlag = 0;
  const int result = dispatcher_->EncodeFrame(encoder_, request.input, request.output, &length, &keyFlag);
  *request.length = length;
  return result == ORV_OK || result >= ORV_STREAM_UNLOCKED;
}

bool CodecBridge::EncodeRecordFrame(uint8_t* output, size_t outputBytes, const uint8_t* input,
                                    storage::FrameInfo* frame) {
  if (output == nullptr || input == nullptr || frame == nullptr) return false;
  // The encoder takes an int, so room of 3,000,000,000 bytes is passed as 2,147,483,647.
  int length = outputBytes > size_t(INT32_MAX) ? INT32_MAX : int(outputBytes);
  EncodeRequest request;
  request.fourcc = frame->codecTag;
  request.input = input;
  request.output = output;
  request.width = frame->width;
  request.height = frame->height;
  request.length = &length;
  const bool encoded = EncodeWithCodec(request);
  // A length the encoder claims beyond the room it had is not believed.
  frame->length = encoded && length > 0 && size_t(length) <= outputBytes ? uint32_t(length) : 0;
  // An encoder that reports success with no bytes, or with more than fit, counts as failed here.
  return encoded && frame->length > 0;
}

// Holders get the same pointer and share the bytes; the mutex covers size and count, not the
// contents. A 1280 x 720 YUY2 picture needs 1,843,200 bytes and so selects the large size.
uint8_t* CodecBridge::LockFrameBuffer(size_t bytes) {
  if (bytes > kFrameBufferLarge) return nullptr;
  std::lock_guard<std::mutex> lock(frameBufferLock_);
  // Resizing may move the storage and invalidate pointers already given out, so it happens only
  // with no holder.
  if (frameBufferHolders_ == 0) {
    if (bytes <= kFrameBufferSmall && frameBuffer_.size() == kFrameBufferLarge) {
      frameBuffer_.assign(kFrameBufferSmall, 0);
      // assign alone keeps the large capacity; this asks for the memory back.
      frameBuffer_.shrink_to_fit();
    } else if (bytes > frameBuffer_.size()) {
      frameBuffer_.assign(kFrameBufferLarge, 0);
    }
  } else if (bytes > frameBuffer_.size()) {
    return nullptr;  // held by another user: it cannot move now
  }
  ++frameBufferHolders_;
  return frameBuffer_.data();
}

void CodecBridge::UnlockFrameBuffer() {
  std::lock_guard<std::mutex> lock(frameBufferLock_);
  // The test keeps a surplus unlock from making the count negative, which would stop the buffer
  // from being resized later.
  if (frameBufferHolders_ > 0) --frameBufferHolders_;
}

size_t CodecBridge::FrameBufferSize() {
  std::lock_guard<std::mutex> lock(frameBufferLock_);
  return frameBuffer_.size();
}

}  // namespace enhancer
