// "decode.dll": 'INT$' frames (MPEG-4 Part 2 with their VOL header) decoded to
// YUY2, one decoder of the codec host per channel.
#define OUTSIDE_BUILDING_DECODE_DLL
#include "outside/include/decode_dll.h"

#include <cstring>
#include <memory>
#include <mutex>

#include "outside/client/host_client.h"

namespace {

struct Channel {
  std::mutex lock;
  std::unique_ptr<outside::HostClient> client;
  outside::FrameRequest request;  // kept, so that its buffers are reused frame after frame
  outside::Reply reply;
  int width = 0;
  int height = 0;
};

Channel g_channels[DECODE_DLL_CHANNELS];

bool ValidChannel(int channel) { return channel >= 0 && channel < DECODE_DLL_CHANNELS; }

}  // namespace

extern "C" int OUTSIDE_CALL Init(int mode, int width, int height, int channel) {
  (void)mode;
  if (!ValidChannel(channel)) {
    return DECODE_DLL_ERR_CHANNEL;
  }
  if (width <= 0 || height <= 0 || width > outside::kMaxPictureSide || height > outside::kMaxPictureSide) {
    return DECODE_DLL_ERR_PARAM;
  }
  Channel& c = g_channels[channel];
  std::lock_guard<std::mutex> guard(c.lock);
  c.client.reset(new outside::HostClient);
  outside::OpenRequest request;
  request.kind = outside::CoderKind::Mpeg4Decoder;
  request.width = width;
  request.height = height;
  request.format = outside::PixelFormat::Yuy2;
  if (!c.client->Open(request)) {
    c.client.reset();
    return DECODE_DLL_ERR_HOST;
  }
  c.width = width;
  c.height = height;
  return DECODE_DLL_OK;
}

extern "C" int OUTSIDE_CALL Decode(const void* data, void* out, int size, int channel) {
  if (!ValidChannel(channel)) {
    return DECODE_DLL_ERR_CHANNEL;
  }
  if (data == nullptr || out == nullptr || size <= 0 || unsigned(size) > outside::kMaxPayload - 16) {
    return DECODE_DLL_ERR_PARAM;
  }
  Channel& c = g_channels[channel];
  std::lock_guard<std::mutex> guard(c.lock);
  if (c.client == nullptr || !c.client->IsOpen()) {
    return DECODE_DLL_ERR_CHANNEL;
  }
  outside::FrameRequest& request = c.request;
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  request.data.assign(bytes, bytes + size);
  outside::Reply& reply = c.reply;
  if (!c.client->Code(request, reply)) {
    return DECODE_DLL_ERR_HOST;
  }
  if (reply.status == outside::HostStatus::TooLarge) {
    return DECODE_DLL_ERR_TOO_LARGE;
  }
  if (reply.status != outside::HostStatus::Ok || reply.width > c.width || reply.height > c.height ||
      reply.Size() != size_t(reply.width) * reply.height * 2) {
    return DECODE_DLL_ERR_DECODE;
  }
  // Rows of the picture at the stride of the Init size. The caller's buffer
  // holds a whole picture of the Init size: a smaller decoded picture is
  // framed in black rather than left beside an older one.
  const size_t row = size_t(reply.width) * 2;
  const size_t stride = size_t(c.width) * 2;
  uint8_t* dst = static_cast<uint8_t*>(out);
  for (int y = 0; y < c.height; ++y) {
    size_t x = 0;
    if (y < reply.height) {
      outside::CopyBytes(dst + y * stride, reply.Bytes() + y * row, row);
      x = row;
    }
    for (; x < stride; x += 2) {
      dst[y * stride + x] = 16;  // black: Y 16, U and V 128
      dst[y * stride + x + 1] = 128;
    }
  }
  return DECODE_DLL_OK;
}

extern "C" int OUTSIDE_CALL Release(int channel) {
  if (!ValidChannel(channel)) {
    return DECODE_DLL_ERR_CHANNEL;
  }
  Channel& c = g_channels[channel];
  std::lock_guard<std::mutex> guard(c.lock);
  c.client.reset();
  c.width = c.height = 0;
  return DECODE_DLL_OK;
}
