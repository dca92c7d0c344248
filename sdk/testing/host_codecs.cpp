/*
 * Puts the codec host's coders behind two decoder interfaces and uses its encoders to make test
 * payloads. A dispatcher handle is acquired, given its parameters, started and then fed frames;
 * the coder is opened from the stored parameters, so SetParam has to come before DecodeStart. The
 * slot functions offer the same over a global table, with the size given at init and one mutex per
 * slot. Both decode paths copy the input into a request, run the coder and write YUY2 through
 * CopyPicture. The encoders open a coder for each call and keep nothing afterwards.
 */
#include "sdk/testing/host_codecs.h"

#include <cstring>
#include <mutex>

#include "outside/codec-host/coder.h"

namespace sdk::testing {

namespace {

// The state behind the opaque CodecHandle pointer. The request is kept here so that its data
// buffer can be reused from one frame to the next.
struct HostHandle {
  uint32_t fourcc = 0;
  CodecParams params{};
  std::unique_ptr<outside::Coder> coder;
  outside::FrameRequest request;
};

// Valid only for pointers that came from AcquireCodec4CC, which makes the opposite cast.
HostHandle* Of(CodecHandle* handle) { return reinterpret_cast<HostHandle*>(handle); }

// Every coder is opened with YUY2, so decoders deliver and encoders take 2 bytes a pixel. The
// status is dropped: callers see a failure only as a null pointer.
std::unique_ptr<outside::Coder> OpenCoder(outside::CoderKind kind, int width, int height, int32_t key1, int32_t key2,
                                          int quality = 0, int keyInterval = 0) {
  outside::OpenRequest request;
  request.kind = kind;
  request.width = width;
  request.height = height;
  request.format = outside::PixelFormat::Yuy2;
  request.key_word1 = key1;
  request.key_word2 = key2;
  request.quality = quality;
  request.key_interval = keyInterval;
  outside::HostStatus status;
  return outside::MakeCoder(request, status);
}

// Copies a decoded picture of at most width x height into out at the stride
// of width.
bool CopyPicture(const outside::Reply& reply, uint8_t* out, int width, int height) {
  // The reply must be tightly packed and fit the destination, otherwise nothing is written. A
  // 320x240 picture has to be exactly 153,600 bytes.
  if (reply.width <= 0 || reply.height <= 0 || reply.width > width || reply.height > height ||
      reply.Size() != size_t(reply.width) * size_t(reply.height) * 2)
    return false;
  const size_t row = size_t(reply.width) * 2;
  // Rows lie packed in the reply but are spaced by the destination's width. A 160 pixel wide
  // picture in a 320 wide buffer copies 320 bytes a row and steps 640; the rest of each row keeps
  // its old contents.
  for (int y = 0; y < reply.height; ++y) std::memcpy(out + size_t(y) * size_t(width) * 2, reply.Bytes() + y * row, row);
  return true;
}

}  // namespace

CodecHandle* HostDispatcher::AcquireCodec4CC(uint32_t fourcc, int mode) {
  if (mode != ORV_MODE_DECODE || (fourcc != kFourccXvid && fourcc != kFourccH264)) return nullptr;
  HostHandle* handle = new HostHandle;
  handle->fourcc = fourcc;
  return reinterpret_cast<CodecHandle*>(handle);
}

int HostDispatcher::ReleaseCodec(CodecHandle* handle) {
  // Also destroys a coder that DecodeEnd has not closed.
  delete Of(handle);
  return ORV_OK;
}

int HostDispatcher::GetParam(CodecHandle* handle, CodecParams* params) {
  *params = Of(handle)->params;
  // A new handle has zeroed parameters, so the format is filled in here. A caller can then set
  // width and height in the same struct and pass it to SetParam.
  params->format = kFourccYuy2;
  return ORV_OK;
}

int HostDispatcher::SetParam(CodecHandle* handle, CodecParams* params) {
  // A refused call leaves the stored parameters as they were.
  if (params->format != kFourccYuy2 || params->width <= 0 || params->height <= 0) return ORV_ERR_UNSUPPORTED;
  Of(handle)->params = *params;
  return ORV_OK;
}

int HostDispatcher::DecodeStart(CodecHandle* handle) {
  HostHandle& h = *Of(handle);
  // AcquireCodec4CC lets only two codes through, so whatever is not H264 here is MPEG-4. A second
  // start replaces the coder of the first.
  h.coder = OpenCoder(h.fourcc == kFourccH264 ? outside::CoderKind::H264Decoder : outside::CoderKind::Mpeg4Decoder,
                      h.params.width, h.params.height, h.params.keyWord1, h.params.keyWord2);
  return h.coder != nullptr ? ORV_OK : ORV_ERR_FAILED;
}

int HostDispatcher::DecodeEnd(CodecHandle* handle) {
  // The handle keeps its parameters, so DecodeStart can open a new coder afterwards.
  Of(handle)->coder.reset();
  return ORV_OK;
}

// The result carries both errors and the key state of the stream. The length is only read, and the
// flags are ignored.
int HostDispatcher::DecodeFrame(CodecHandle* handle, void* dst, const void* src, int* len, int*) {
  HostHandle& h = *Of(handle);
  if (h.coder == nullptr || *len <= 0) return ORV_ERR_FAILED;
  const uint8_t* bytes = static_cast<const uint8_t*>(src);
  h.request.data.assign(bytes, bytes + *len);
  const outside::Reply reply = h.coder->Code(h.request);
  // The key state is tested before the status, so a locked stream is reported as locked whatever
  // status comes with it. The destination is not touched in that case.
  if (reply.keyed == outside::KeyedState::WrongKey) return ORV_STREAM_LOCKED;
  if (reply.keyed == outside::KeyedState::NoKey) return ORV_STREAM_LOCKED2;
  if (reply.status == outside::HostStatus::TooLarge) return ORV_ERR_UNSUPPORTED;
  if (reply.status != outside::HostStatus::Ok) return ORV_ERR_FAILED;
  if (!CopyPicture(reply, static_cast<uint8_t*>(dst), h.params.width, h.params.height)) return ORV_ERR_UNSUPPORTED;
  return reply.keyed == outside::KeyedState::Unlocked ? ORV_STREAM_UNLOCKED : ORV_OK;
}

namespace {

// The lock is held for a whole decode: calls on one slot wait for each other, while different
// slots can run side by side.
struct IntSlot {
  std::mutex lock;
  std::unique_ptr<outside::Coder> coder;
  outside::FrameRequest request;
  int width = 0;
  int height = 0;
};

IntSlot g_slots[DECODE_DLL_CHANNELS];

int IntInit(int, int width, int height, int slot) {
  if (slot < 0 || slot >= DECODE_DLL_CHANNELS) return DECODE_DLL_ERR_CHANNEL;
  if (width <= 0 || height <= 0) return DECODE_DLL_ERR_PARAM;
  IntSlot& s = g_slots[slot];
  std::lock_guard<std::mutex> guard(s.lock);
  // This interface takes no key words, so 0/0 is passed. An earlier coder in the slot is replaced.
  s.coder = OpenCoder(outside::CoderKind::Mpeg4Decoder, width, height, 0, 0);
  s.width = width;
  s.height = height;
  return s.coder != nullptr ? DECODE_DLL_OK : DECODE_DLL_ERR_HOST;
}

int IntDecode(const void* data, void* out, int size, int slot) {
  if (slot < 0 || slot >= DECODE_DLL_CHANNELS) return DECODE_DLL_ERR_CHANNEL;
  if (data == nullptr || out == nullptr || size <= 0) return DECODE_DLL_ERR_PARAM;
  IntSlot& s = g_slots[slot];
  std::lock_guard<std::mutex> guard(s.lock);
  // A slot that was never initialised, or was released, gives the same error as a slot number out
  // of range.
  if (s.coder == nullptr) return DECODE_DLL_ERR_CHANNEL;
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  s.request.data.assign(bytes, bytes + size);
  const outside::Reply reply = s.coder->Code(s.request);
  if (reply.status != outside::HostStatus::Ok) return DECODE_DLL_ERR_DECODE;
  return CopyPicture(reply, static_cast<uint8_t*>(out), s.width, s.height) ? DECODE_DLL_OK : DECODE_DLL_ERR_TOO_LARGE;
}

// Releasing an empty slot succeeds too, so it can be called twice.
int IntRelease(int slot) {
  if (slot < 0 || slot >= DECODE_DLL_CHANNELS) return DECODE_DLL_ERR_CHANNEL;
  IntSlot& s = g_slots[slot];
  std::lock_guard<std::mutex> guard(s.lock);
  s.coder.reset();
  s.width = s.height = 0;
  return DECODE_DLL_OK;
}

}  // namespace

IntDecoderEntries HostIntDecoder() { return {&IntInit, &IntDecode, &IntRelease}; }

JpegDecoderEntries LinkedTesvik() { return {&InitDecoder, &DecodeFrame, &FreeDecoder}; }

// A picture that fails to encode is skipped, so the result can be shorter than the input; it is
// empty when no coder could be opened.
std::vector<std::vector<uint8_t>> EncodeH264(const std::vector<std::vector<uint8_t>>& pictures, int width, int height) {
  std::vector<std::vector<uint8_t>> frames;
  std::unique_ptr<outside::Coder> coder = OpenCoder(outside::CoderKind::H264Encoder, width, height, 0, 0, 24, 10);
  if (coder == nullptr) return frames;
  for (size_t i = 0; i < pictures.size(); ++i) {
    outside::FrameRequest request;
    // The first frame must be a key frame, as a decoder has nothing earlier to build on.
    request.flags = i == 0 ? outside::kForceKeyFrame : 0;
    request.data = pictures[i];
    const outside::Reply reply = coder->Code(request);
    if (reply.status == outside::HostStatus::Ok) frames.emplace_back(reply.Bytes(), reply.Bytes() + reply.Size());
  }
  return frames;
}

// Runs like EncodeH264, with the same key interval of 10 but its own quality value and the
// caller's key words.
std::vector<std::vector<uint8_t>> EncodeXvid(const std::vector<std::vector<uint8_t>>& pictures, int width, int height,
                                             int32_t key1, int32_t key2) {
  std::vector<std::vector<uint8_t>> frames;
  std::unique_ptr<outside::Coder> coder = OpenCoder(outside::CoderKind::Mpeg4Encoder, width, height, key1, key2, 4, 10);
  if (coder == nullptr) return frames;
  for (size_t i = 0; i < pictures.size(); ++i) {
    outside::FrameRequest request;
    request.flags = i == 0 ? outside::kForceKeyFrame : 0;
    request.data = pictures[i];
    const outside::Reply reply = coder->Code(request);
    if (reply.status == outside::HostStatus::Ok) frames.emplace_back(reply.Bytes(), reply.Bytes() + reply.Size());
  }
  return frames;
}

std::vector<uint8_t> MovingPicture(int width, int height, int frame) {
  std::vector<uint8_t> picture(size_t(width) * size_t(height) * 2);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // An 80x80 square that starts at (20, 30) and moves 6 right and 3 down per frame. In frame
      // 10 it covers x 80 to 159 and y 60 to 139.
      const bool square = x >= 20 + 6 * frame && x < 100 + 6 * frame && y >= 30 + 3 * frame && y < 110 + 3 * frame;
      uint8_t* p = &picture[(size_t(y) * size_t(width) + size_t(x)) * 2];
      // The background brightness runs from 40 to at most 189, so the square at 220 stands out
      // everywhere.
      p[0] = uint8_t(square ? 220 : 40 + (x + y) * 150 / (width + height));
      // In YUY2 even pixels carry U and odd ones V. U grows down the picture from 90, V falls to
      // the right from about 160; the square changes only the brightness.
      p[1] = uint8_t((x & 1) == 0 ? 90 + y * 60 / height : 160 - x * 60 / width);
    }
  }
  return picture;
}

// An empty result stands for both a coder that did not open and a picture that failed to encode.
std::vector<uint8_t> EncodeJpeg(const std::vector<uint8_t>& picture, int width, int height, int quality) {
  std::unique_ptr<outside::Coder> coder = OpenCoder(outside::CoderKind::JpegEncoder, width, height, 0, 0, quality);
  if (coder == nullptr) return {};
  outside::FrameRequest request;
  request.data = picture;
  const outside::Reply reply = coder->Code(request);
  if (reply.status != outside::HostStatus::Ok) return {};
  return std::vector<uint8_t>(reply.Bytes(), reply.Bytes() + reply.Size());
}

}  // namespace sdk::testing
