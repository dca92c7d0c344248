// "TKRMD50.dll": MPEG-4 Part 2 decoding through the XviD 1.x interface, with
// the coding done by the codec host. Pictures go to plane 0 of the output
// image at stride 0 (packed formats) or tightly packed (planar formats).
#include "outside/xvid-api/xvid_common.h"

#include <cstring>
#include <new>

#include "outside/client/host_client.h"

namespace {

using namespace outside;

// Turns xvid_decore calls into requests to the codec host, with one Decoder behind each handle.
// Creation only checks and stores the size and keys; the host decoder is opened by the first
// frame, and again when the output colour space changes or the connection is no longer open. Each
// reply is checked against the stored size before it is copied to the caller's plane 0. The handle
// is owned by the caller until it is destroyed and must not be used afterwards.
struct Decoder {
  HostClient client;
  int width = 0;
  int height = 0;
  int key_word1 = 0;
  int key_word2 = 0;
  int open_csp = -1;  // colour space the host decoder was opened with
};

// Keys are stored without being tried, so a wrong one shows up only when a keyed frame is decoded.
// The handle is written only on success.
int Create(xvid_dec_create_t* create) {
  if (create == nullptr) {
    return XVID_ERR_FAIL;
  }
  if ((create->version >> 16) != 1) {
    return XVID_ERR_VERSION;
  }
  if (create->width <= 0 || create->height <= 0 || create->width > kMaxPictureSide ||
      create->height > kMaxPictureSide) {
    return XVID_ERR_FAIL;
  }
  Decoder* decoder = new (std::nothrow) Decoder;
  if (decoder == nullptr) {
    return XVID_ERR_MEMORY;
  }
  decoder->width = create->width;
  decoder->height = create->height;
  decoder->key_word1 = create->key_word1;
  decoder->key_word2 = create->key_word2;
  create->handle = decoder;
  return 0;
}

// A state outside these three gives 0, so a stream without a key reports plain success.
int StatusOf(KeyedState keyed) {
  switch (keyed) {
    case KeyedState::Unlocked:
      return XVID_KEYED_UNLOCKED;
    case KeyedState::WrongKey:
      return XVID_KEYED_LOCKED;
    case KeyedState::NoKey:
      return XVID_KEYED_LOCKED2;
    default:
      return 0;
  }
}

int DecodeFrame(Decoder* decoder, xvid_dec_frame_t* frame, xvid_dec_stats_t* stats) {
  if (frame == nullptr) {
    return XVID_ERR_FAIL;
  }
  if ((frame->version >> 16) != 1 || (stats != nullptr && (stats->version >> 16) != 1)) {
    return XVID_ERR_VERSION;
  }
  // Cleared before the later checks, so a failed call cannot leave the ratio and type of an
  // earlier frame behind.
  frame->wm_ratio = 0;
  if (stats != nullptr) {
    stats->type = XVID_TYPE_NOTHING;
  }
  if (frame->bitstream == nullptr || frame->length <= 0 || unsigned(frame->length) > kMaxPayload - 16) {
    return XVID_ERR_FAIL;
  }
  PixelFormat format;
  bool flip;
  if (!XvidPictureFormat(frame->output.csp, format, flip) || frame->output.plane[0] == nullptr) {
    return XVID_ERR_FORMAT;
  }
  const size_t packed_row = PackedRowBytes(format, decoder->width);
  // A stride of 0 or less means tight rows: 704 bytes for 352 YUY2 pixels, where a stated 600 is
  // refused. For planar formats the row size is 0 and the stride is not used.
  const size_t stride = frame->output.stride[0] > 0 ? size_t(frame->output.stride[0]) : packed_row;
  if (packed_row != 0 && stride < packed_row) {
    return XVID_ERR_FORMAT;
  }
  const int csp = frame->output.csp & ~int(XVID_CSP_VFLIP);
  // The host decoder delivers the format it was opened with, so another one needs a reopen. The
  // flip bit is left out of the comparison because it travels with each frame.
  if (decoder->open_csp != csp || !decoder->client.IsOpen()) {
    OpenRequest request;
    request.kind = CoderKind::Mpeg4Decoder;
    request.width = decoder->width;
    request.height = decoder->height;
    request.format = format;
    request.key_word1 = decoder->key_word1;
    request.key_word2 = decoder->key_word2;
    if (!decoder->client.Open(request)) {
      decoder->open_csp = -1;
      return XVID_ERR_FAIL;
    }
    decoder->open_csp = csp;
  }
  FrameRequest request;
  request.flags = flip ? kFlipRows : 0;
  const uint8_t* bytes = static_cast<const uint8_t*>(frame->bitstream);
  request.data.assign(bytes, bytes + frame->length);
  Reply reply;
  if (!decoder->client.Code(request, reply)) {
    return XVID_ERR_FAIL;
  }
  // Tested before the host status, so a locked frame returns its key status and the caller's
  // buffer is not written.
  if (reply.keyed == KeyedState::WrongKey || reply.keyed == KeyedState::NoKey) {
    return StatusOf(reply.keyed);
  }
  // Success without a picture: wm_ratio stays 0, which tells the caller that nothing was written.
  if (reply.status == HostStatus::NoOutput) {
    return StatusOf(reply.keyed);
  }
  if (reply.status == HostStatus::TooLarge) {
    return XVID_ERR_FORMAT;
  }
  // The byte count must match the stated size exactly, because the copy below takes its lengths
  // from that size.
  if (reply.status != HostStatus::Ok || reply.width > decoder->width || reply.height > decoder->height ||
      reply.Size() != PictureBytes(format, reply.width, reply.height)) {
    return XVID_ERR_FAIL;
  }
  uint8_t* dst = static_cast<uint8_t*>(frame->output.plane[0]);
  const size_t row = PackedRowBytes(format, reply.width);
  // Planar pictures go out as one block from plane 0; the other plane pointers and the strides are
  // ignored.
  if (row == 0) {
    CopyBytes(dst, reply.Bytes(), reply.Size());
  } else {
    for (int y = 0; y < reply.height; ++y) {
      CopyBytes(dst + y * stride, reply.Bytes() + y * row, row);
    }
  }
  frame->wm_ratio = 100;
  if (stats != nullptr) {
    stats->type = (reply.flags & kForceKeyFrame) ? XVID_TYPE_IVOP : XVID_TYPE_PVOP;
    stats->data.vop.general = 0;
  }
  // An unlocked keyed frame returns XVID_KEYED_UNLOCKED, not 0, although its picture was
  // delivered.
  return StatusOf(reply.keyed);
}

}  // namespace

extern "C" int OUTSIDE_CALL xvid_global(void* handle, int opt, void* param1, void* param2) {
  (void)handle;
  (void)param2;
  return XvidGlobal(opt, param1);
}

// Creation ignores the handle argument and returns the new one in its record. Destroying a null
// handle does nothing and returns 0.
extern "C" int OUTSIDE_CALL xvid_decore(void* handle, int opt, void* param1, void* param2) {
  switch (opt) {
    case XVID_DEC_CREATE:
      return Create(static_cast<xvid_dec_create_t*>(param1));
    case XVID_DEC_DESTROY:
      delete static_cast<Decoder*>(handle);
      return 0;
    case XVID_DEC_DECODE:
      if (handle == nullptr) {
        return XVID_ERR_FAIL;
      }
      return DecodeFrame(static_cast<Decoder*>(handle), static_cast<xvid_dec_frame_t*>(param1),
                         static_cast<xvid_dec_stats_t*>(param2));
    default:
      return XVID_ERR_FAIL;
  }
}
