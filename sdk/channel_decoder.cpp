/*
 * Decodes a channel's frames through one of two libraries and keeps the decoder open between
 * frames. Decode compares each frame with the open decoder, calls Open when the two differ, and
 * then hands the data to the JPEG library or the dispatcher. Libraries must be set before the
 * first frame. Only the key words and their flag are guarded by the lock, so the calls other than
 * SetKey must not overlap.
 */
#include "sdk/channel_decoder.h"

#include <cstring>

namespace sdk {

CChannelDecoder::~CChannelDecoder() {
  Close();
  // Close leaves the JPEG decoder alive for the next open, so it is freed here.
  if (jpeg_ != nullptr && libraries_ != nullptr && libraries_->jpeg.Bound()) libraries_->jpeg.free(jpeg_);
}

int CChannelDecoder::Open(uint32_t fourcc, uint32_t outputFourcc, int width, int height) {
  // Closing first zeroes fourcc_ and handle_, so after a failed open the next frame tries again.
  Close();
  if (fourcc == kFourccIjpg) {
    if (jpeg_ == nullptr) {
      if (libraries_ == nullptr || !libraries_->jpeg.Bound()) return 1;
      const JpegDecoderSettings settings = {};
      jpeg_ = libraries_->jpeg.init(&settings);
      if (jpeg_ == nullptr) return 1;
    }
    fourcc_ = fourcc;
    width_ = width;
    height_ = height;
    return 0;
  }
  if (libraries_ == nullptr || libraries_->dispatcher == nullptr) return 1;
  DispatcherApi& dispatcher = *libraries_->dispatcher;
  CodecHandle* handle = dispatcher.AcquireCodec4CC(fourcc, ORV_MODE_DECODE);
  if (handle == nullptr) return 1;
  CodecParams params;
  std::memset(&params, 0, sizeof params);
  params.size = sizeof params;
  // The call may write the whole structure, so size is set again below, and only the fields this
  // class decides are replaced.
  dispatcher.GetParam(handle, &params);
  params.size = sizeof params;
  params.format = outputFourcc;
  params.width = width;
  params.height = height;
  {
    // Both words are copied under one lock, so they come from the same SetKey call.
    std::lock_guard<std::mutex> guard(keyLock_);
    params.keyWord1 = keyWord1_;
    params.keyWord2 = keyWord2_;
  }
  // A set-up the codec refuses leaves no decoder: its frames fail instead of
  // being decoded at a size the codec did not agree to.
  if (dispatcher.SetParam(handle, &params) != ORV_OK || dispatcher.DecodeStart(handle) != ORV_OK) {
    dispatcher.ReleaseCodec(handle);
    return 1;
  }
  handle_ = handle;
  fourcc_ = fourcc;
  width_ = width;
  height_ = height;
  return 0;
}

void CChannelDecoder::Close() {
  if (handle_ != nullptr && libraries_ != nullptr && libraries_->dispatcher != nullptr) {
    libraries_->dispatcher->DecodeEnd(handle_);
    libraries_->dispatcher->ReleaseCodec(handle_);
  }
  handle_ = nullptr;
  fourcc_ = 0;
  width_ = 0;
  height_ = 0;
}

void CChannelDecoder::SetKey(int32_t word1, int32_t word2) {
  std::lock_guard<std::mutex> guard(keyLock_);
  keyWord1_ = word1;
  keyWord2_ = word2;
  keyChanged_ = true;
}

int CChannelDecoder::Decode(uint32_t fourcc, const uint8_t* src, uint8_t* dst, size_t capacity, int length, int width,
                            int height, DecodedPicture& picture) {
  picture = DecodedPicture();
  const bool jpeg = fourcc == kFourccIjpg;
  // The 64-bit product cannot wrap for int sizes. A 720 x 576 picture needs 829,440 bytes. A
  // JPEG's size is known only after decoding, so it is checked further down.
  if (!jpeg && (width <= 0 || height <= 0 || uint64_t(width) * uint64_t(height) * 2 > capacity))
    return ORV_ERR_UNSUPPORTED;
  bool keyChanged;
  {
    std::lock_guard<std::mutex> guard(keyLock_);
    keyChanged = keyChanged_;
    // The flag is cleared before Open reads the words. A SetKey arriving in between sets it again
    // and costs one more reopen, but its key is not lost.
    keyChanged_ = false;
  }
  // jpeg_ outlives Close, so the pointer alone does not show that the channel is currently open
  // for JPEG.
  const bool open = jpeg ? jpeg_ != nullptr && fourcc_ == fourcc : handle_ != nullptr;
  if (keyChanged || !open || fourcc != fourcc_ || (!jpeg && (width != width_ || height != height_))) {
    const uint32_t output = fourcc == kFourccMp42 ? kFourccRgb2 : kFourccYuy2;
    if (Open(fourcc, output, width, height) != 0) return ORV_ERR_FAILED;
  }
  if (!jpeg) {
    int len = length;
    int flags = 0;
    const int result = libraries_->dispatcher->DecodeFrame(handle_, dst, src, &len, &flags);
    picture.width = width_;
    picture.height = height_;
    picture.format = fourcc == kFourccMp42 ? kFourccRgb2 : kFourccYuy2;
    return result;
  }
  JpegDecodeInfo info;
  std::memset(&info, 0, sizeof info);
  info.format = kFourccYuy2;
  const int size = length;
  const uint8_t* decoded = libraries_->jpeg.decode(jpeg_, src, &size, &info);
  if (decoded == nullptr || info.width <= 0 || info.height <= 0) return ORV_ERR_FAILED;
  // The picture's own size decides what is copied; one larger than the
  // caller's picture area is not copied at all.
  const uint64_t bytes = uint64_t(info.width) * uint64_t(info.height) * 2;
  if (bytes > capacity) return ORV_ERR_UNSUPPORTED;
  std::memcpy(dst, decoded, size_t(bytes));
  picture.width = info.width;
  picture.height = info.height;
  picture.format = kFourccYuy2;
  return ORV_OK;
}

}  // namespace sdk
