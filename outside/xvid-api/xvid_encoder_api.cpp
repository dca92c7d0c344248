// "TKRME50.dll": MPEG-4 Part 2 encoding through the XviD 1.x interface, with
// the coding done by the codec host at the frame's quantiser.
#include "outside/xvid-api/xvid_common.h"

#include <cstring>
#include <new>

#include "outside/client/host_client.h"

namespace {

using namespace outside;

// Turns xvid_encore calls into requests to the codec host, with one Encoder behind each handle
// carrying the creation settings to every frame. Creation does not contact the host; the first
// frame opens the host encoder, and a later one reopens it when the colour space or quantiser
// differs. Each frame is packed without row padding, coded, and copied into the caller's buffer if
// it fits. The first frame after an open is always requested as a key frame, because a new encoder
// has no earlier picture to predict from.
struct Encoder {
  HostClient client;
  int width = 0;
  int height = 0;
  int key_interval = 10;
  int fps = 30;
  int bitrate_kbps = 0;
  int key_word1 = 0;
  int key_word2 = 0;
  int open_csp = -1;
  int open_quant = -1;
};

int Create(xvid_enc_create_t* create) {
  if (create == nullptr) {
    return XVID_ERR_FAIL;
  }
  if ((create->version >> 16) != 1) {
    return XVID_ERR_VERSION;
  }
  // Both sides must be even, so 351 x 288 is refused; the decoder has no such rule.
  if (create->width <= 0 || create->height <= 0 || create->width % 2 || create->height % 2 ||
      create->width > kMaxPictureSide || create->height > kMaxPictureSide) {
    return XVID_ERR_FAIL;
  }
  Encoder* encoder = new (std::nothrow) Encoder;
  if (encoder == nullptr) {
    return XVID_ERR_MEMORY;
  }
  encoder->width = create->width;
  encoder->height = create->height;
  // A missing or negative interval becomes 300; the member's initial 10 never survives creation.
  encoder->key_interval = create->max_key_interval > 0 ? create->max_key_interval : 300;
  if (create->fincr > 0 && create->fbase > 0) {
    // Whole frames per second by integer division: 30000 / 1001 gives 29, and 1 / 2 gives 0, which
    // is raised to 1. Without a usable rate the initial 30 stays.
    encoder->fps = create->fbase / create->fincr > 0 ? create->fbase / create->fincr : 1;
  }
  // Plug-ins are recognised by function address and others are skipped. If several match, the last
  // one sets the bitrate; a value under 1000 becomes 0.
  for (int i = 0; i < create->num_plugins && create->plugins != nullptr; ++i) {
    if (create->plugins[i].func == xvid_plugin_single && create->plugins[i].param != nullptr) {
      encoder->bitrate_kbps = static_cast<xvid_plugin_single_t*>(create->plugins[i].param)->bitrate / 1000;
    }
  }
  encoder->key_word1 = create->key_word1;
  encoder->key_word2 = create->key_word2;
  create->handle = encoder;
  return 0;
}

// The input picture, tightly packed.
bool GatherPicture(const Encoder* encoder, const xvid_image_t& image, PixelFormat format, std::vector<uint8_t>& out) {
  // A format without a known size, a missing first plane or a stride shorter than its row makes
  // the result false, and the output may then be partly filled.
  const size_t bytes = PictureBytes(format, encoder->width, encoder->height);
  const size_t row = PackedRowBytes(format, encoder->width);
  const uint8_t* src = static_cast<const uint8_t*>(image.plane[0]);
  if (bytes == 0 || src == nullptr) {
    return false;
  }
  out.resize(bytes);
  if (row == 0) {
    // Planar: three planes when given, else one block laid out tightly.
    if (image.plane[1] == nullptr || image.plane[2] == nullptr) {
      // Strides are ignored for a single block, so the caller must supply the whole picture
      // without padding: 152064 bytes for 352 x 288 I420.
      std::memcpy(out.data(), src, bytes);
      return true;
    }
    // YVU9 chroma is a quarter of the luma size each way, the other planar formats a half, both
    // rounded up: a width of 354 gives (354 + 3) >> 2 = 89 or (354 + 1) >> 1 = 177.
    const int shift = format == PixelFormat::Yvu9 ? 2 : 1;
    const int cw = (encoder->width + (1 << shift) - 1) >> shift;
    const int ch = (encoder->height + (1 << shift) - 1) >> shift;
    const int widths[3] = {encoder->width, cw, cw};
    const int heights[3] = {encoder->height, ch, ch};
    uint8_t* dst = out.data();
    for (int p = 0; p < 3; ++p) {
      const uint8_t* plane = static_cast<const uint8_t*>(image.plane[p]);
      // A stride of 0 or less means the plane has no row padding.
      const int stride = image.stride[p] > 0 ? image.stride[p] : widths[p];
      if (stride < widths[p]) {
        return false;
      }
      for (int y = 0; y < heights[p]; ++y) {
        std::memcpy(dst, plane + size_t(y) * stride, widths[p]);
        dst += widths[p];
      }
    }
    return true;
  }
  const size_t stride = image.stride[0] > 0 ? size_t(image.stride[0]) : row;
  if (stride < row) {
    return false;
  }
  for (int y = 0; y < encoder->height; ++y) {
    std::memcpy(out.data() + y * row, src + y * stride, row);
  }
  return true;
}

// Returns the number of bytes written, 0 when the host gave no output for this picture, or an
// error code.
int EncodeFrame(Encoder* encoder, xvid_enc_frame_t* frame, xvid_enc_stats_t* stats) {
  if (frame == nullptr) {
    return XVID_ERR_FAIL;
  }
  if ((frame->version >> 16) != 1 || (stats != nullptr && (stats->version >> 16) != 1)) {
    return XVID_ERR_VERSION;
  }
  frame->out_flags = 0;
  PixelFormat format;
  bool flip;
  if (!XvidPictureFormat(frame->input.csp, format, flip)) {
    return XVID_ERR_FORMAT;
  }
  if (frame->bitstream == nullptr) {
    return XVID_ERR_FAIL;
  }
  FrameRequest request;
  // The picture is gathered before the host encoder is touched, so a bad one is refused without
  // disturbing the running stream.
  if (!GatherPicture(encoder, frame->input, format, request.data)) {
    return XVID_ERR_FORMAT;
  }
  // Anything outside 1..31, including an unset 0, becomes 4.
  const int quant = frame->quant >= 1 && frame->quant <= 31 ? frame->quant : 4;
  const int csp = frame->input.csp & ~int(XVID_CSP_VFLIP);
  bool reopened = false;
  // The quantiser is fixed when the host encoder opens, so going from 4 to 5 reopens it and forces
  // a key frame; a caller that changes it on every frame gets only key-frame requests. The flip
  // bit alone does not cause a reopen.
  if (!encoder->client.IsOpen() || encoder->open_csp != csp || encoder->open_quant != quant) {
    OpenRequest open;
    open.kind = CoderKind::Mpeg4Encoder;
    open.width = encoder->width;
    open.height = encoder->height;
    open.format = format;
    open.quality = quant;
    open.key_interval = encoder->key_interval;
    open.bitrate_kbps = encoder->bitrate_kbps;
    open.key_word1 = encoder->key_word1;
    open.key_word2 = encoder->key_word2;
    open.fps = encoder->fps;
    if (!encoder->client.Open(open)) {
      // Forgetting the colour space makes the next frame try to open again.
      encoder->open_csp = -1;
      return XVID_ERR_FAIL;
    }
    encoder->open_csp = csp;
    encoder->open_quant = quant;
    reopened = true;
  }
  request.flags = flip ? kFlipRows : 0;
  if (frame->type == XVID_TYPE_IVOP || reopened) {
    request.flags |= kForceKeyFrame;
  }
  Reply reply;
  if (!encoder->client.Code(request, reply)) {
    return XVID_ERR_FAIL;
  }
  if (reply.status == HostStatus::NoOutput) {
    return 0;
  }
  if (reply.status != HostStatus::Ok) {
    return XVID_ERR_FAIL;
  }
  // Without a stated length the caller's buffer is taken to hold a YUY2
  // picture of the frame size.
  const size_t capacity =
      frame->length > 0 ? size_t(frame->length) : size_t(encoder->width) * size_t(encoder->height) * 2;
  // Checked before the copy, so an oversized result leaves the caller's buffer unwritten. For 352
  // x 288 without a stated length the limit is 202752 bytes.
  if (reply.data.size() > capacity) {
    return XVID_ERR_MEMORY;
  }
  std::memcpy(frame->bitstream, reply.data.data(), reply.data.size());
  // Taken from the reply, not the request, so a key frame the host chose by itself is reported
  // too.
  const bool key = (reply.flags & kForceKeyFrame) != 0;
  frame->out_flags = key ? XVID_KEYFRAME : 0;
  if (stats != nullptr) {
    stats->type = key ? XVID_TYPE_IVOP : XVID_TYPE_PVOP;
    stats->quant = quant;
    stats->length = int(reply.data.size());
  }
  return int(reply.data.size());
}

}  // namespace

extern "C" int OUTSIDE_CALL xvid_global(void* handle, int opt, void* param1, void* param2) {
  (void)handle;
  (void)param2;
  return XvidGlobal(opt, param1);
}

// Rate control runs inside the codec host; the plug-in entry only has to exist
// so that callers can name it in the creation record.
extern "C" int OUTSIDE_CALL xvid_plugin_single(void* handle, int opt, void* param1, void* param2) {
  (void)handle;
  (void)opt;
  (void)param1;
  (void)param2;
  return 0;
}

// Creation returns the handle in its record; encoding needs that handle, and destroying a null one
// does nothing.
extern "C" int OUTSIDE_CALL xvid_encore(void* handle, int opt, void* param1, void* param2) {
  switch (opt) {
    case XVID_ENC_CREATE:
      return Create(static_cast<xvid_enc_create_t*>(param1));
    case XVID_ENC_DESTROY:
      delete static_cast<Encoder*>(handle);
      return 0;
    case XVID_ENC_ENCODE:
      if (handle == nullptr) {
        return XVID_ERR_FAIL;
      }
      return EncodeFrame(static_cast<Encoder*>(handle), static_cast<xvid_enc_frame_t*>(param1),
                         static_cast<xvid_enc_stats_t*>(param2));
    default:
      return XVID_ERR_FAIL;
  }
}
