// "TKRHE50.dll": the old x264 encoder interface, with the coding done by the
// codec host (baseline H.264 at the record's constant quantiser).
#define OUTSIDE_BUILDING_TKRHE50
#include "outside/include/h264_encoder_interface.h"

#include <cstring>
#include <new>
#include <vector>

#include "base/endian.h"
#include "outside/client/host_client.h"
#include "outside/xvid-api/xvid_common.h"

using namespace outside;

// Encodes raw pictures to H.264 through the codec host behind an x264-style C interface. Opening
// only checks and copies the settings; the host's coder is opened by the first encode, and again
// after a reconfig or a change of picture format. Each encode packs the planes, sends them and
// turns the reply into unit records. Those records point into storage owned by the handle, so the
// caller has to use them before the next encode or the close. x264_nal_encode then puts a start
// code or a length in front of one unit.
struct x264_t {
  HostClient client;
  x264_param_t param;
  // Format the client was opened with, or -1 before the first open and after a failed one. A
  // reconfig keeps the value, so IsOpen has to be tested along with it.
  int open_csp = -1;
  std::vector<uint8_t> units;  // the last access unit (start codes removed for plain units)
  // The payload pointers aim into units, so both have to be replaced together.
  std::vector<x264_nal_t> nals;
};

namespace {

bool PictureFormatOf(int csp, PixelFormat& format) {
  switch (csp) {
    case X264_CSP_I420:
      format = PixelFormat::I420;
      return true;
    case X264_CSP_YV12:
      format = PixelFormat::Yv12;
      return true;
    case X264_CSP_YUY2:
      format = PixelFormat::Yuy2;
      return true;
    case X264_CSP_BGR:
      format = PixelFormat::Bgr24;
      return true;
    case X264_CSP_YVU9:
      format = PixelFormat::Yvu9;
      return true;
    default:
      return false;
  }
}

// The picture, tightly packed, from the planes of the picture record.
bool Gather(const x264_param_t& param, const x264_image_t& img, PixelFormat format, std::vector<uint8_t>& out) {
  xvid_image_t image{};
  for (int i = 0; i < 3; ++i) {
    image.plane[i] = img.plane[i];
    image.stride[i] = img.i_stride[i];
  }
  const int w = param.i_width, h = param.i_height;
  const size_t bytes = PictureBytes(format, w, h);
  // Zero here sends the picture down the planar path below.
  const size_t row = PackedRowBytes(format, w);
  if (bytes == 0 || img.plane[0] == nullptr) {
    return false;
  }
  out.resize(bytes);
  if (row != 0) {
    // A stride of zero or less is taken as tightly packed rows.
    const size_t stride = img.i_stride[0] > 0 ? size_t(img.i_stride[0]) : row;
    if (stride < row) {
      return false;
    }
    for (int y = 0; y < h; ++y) {
      std::memcpy(out.data() + y * row, img.plane[0] + y * stride, row);
    }
    return true;
  }
  // Without separate chroma planes, plane 0 is read as the whole picture in one block, and the
  // strides are not consulted.
  if (img.plane[1] == nullptr || img.plane[2] == nullptr) {
    std::memcpy(out.data(), img.plane[0], bytes);
    return true;
  }
  const int shift = format == PixelFormat::Yvu9 ? 2 : 1;
  // Chroma sides round up: a width of 90 gives (90 + 3) >> 2 = 23 for YVU9 and (90 + 1) >> 1 = 45
  // for the others.
  const int cw = (w + (1 << shift) - 1) >> shift, ch = (h + (1 << shift) - 1) >> shift;
  const int widths[3] = {w, cw, cw}, heights[3] = {h, ch, ch};
  uint8_t* dst = out.data();
  for (int p = 0; p < 3; ++p) {
    const int stride = img.i_stride[p] > 0 ? img.i_stride[p] : widths[p];
    if (stride < widths[p]) {
      return false;
    }
    for (int y = 0; y < heights[p]; ++y) {
      std::memcpy(dst, img.plane[p] + size_t(y) * stride, widths[p]);
      dst += widths[p];
    }
  }
  return true;
}

// Splits an Annex B access unit into units without their start codes.
void SplitUnits(x264_t* h, const std::vector<uint8_t>& data) {
  // Offsets found in data hold for this copy too, and the payload pointers need bytes that outlive
  // the reply.
  h->units = data;
  h->nals.clear();
  const size_t n = data.size();
  std::vector<std::pair<size_t, size_t>> spans;  // payload start, start code length
  for (size_t i = 0; i + 3 <= n; ++i) {
    if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1) {
      // A zero just before 00 00 01 counts as part of a four-byte start code, so it is not left on
      // the end of the previous unit. For 00 00 00 01 67 the match is at i = 1, giving start 4 and
      // length 4.
      spans.push_back({i + 3, (i > 0 && data[i - 1] == 0) ? 4 : 3});
      i += 2;
    }
  }
  for (size_t k = 0; k < spans.size(); ++k) {
    const size_t begin = spans[k].first;
    const size_t end = k + 1 < spans.size() ? spans[k + 1].first - spans[k + 1].second : n;
    // Adjacent start codes, or one at the very end, leave an empty unit; skipping it keeps the
    // read of units[begin] in range.
    if (end <= begin) {
      continue;
    }
    x264_nal_t nal{};
    nal.i_payload = int(end - begin);
    // The first byte holds the type in its low five bits and the reference value in the next two:
    // 0x67 gives type 7 and reference 3.
    nal.i_type = h->units[begin] & 0x1F;
    nal.i_ref_idc = (h->units[begin] >> 5) & 3;
    nal.p_payload = h->units.data() + begin;
    h->nals.push_back(nal);
  }
}

}  // namespace

extern "C" void OUTSIDE_CALL x264_param_default(x264_param_t* param) {
  if (param == nullptr) {
    return;
  }
  std::memset(param, 0, sizeof *param);
  param->i_threads = 1;
  param->i_csp = X264_CSP_I420;
  param->i_fps_num = 30;
  param->i_fps_den = 1;
  param->i_keyint_max = 250;
  param->i_keyint_min = 25;
  param->i_qp_constant = 26;
  param->i_qp_min = 10;
  param->i_qp_max = 51;
  param->i_qp_step = 4;
}

extern "C" x264_t* OUTSIDE_CALL x264_encoder_open(x264_param_t* param) {
  if (param == nullptr || param->i_width <= 0 || param->i_height <= 0 || param->i_width % 2 || param->i_height % 2 ||
      param->i_width > kMaxPictureSide || param->i_height > kMaxPictureSide) {
    return nullptr;
  }
  x264_t* h = new (std::nothrow) x264_t;
  if (h != nullptr) {
    // The settings are copied, so later edits to the caller's record do nothing until a reconfig.
    h->param = *param;
  }
  return h;
}

extern "C" int OUTSIDE_CALL x264_encoder_reconfig(x264_t* h, x264_param_t* param) {
  if (h == nullptr || param == nullptr) {
    return -1;
  }
  // Only these two values are taken over; the size, rate and key words in param are ignored.
  h->param.i_qp_constant = param->i_qp_constant;
  h->param.i_keyint_max = param->i_keyint_max;
  h->client.Close();  // the next picture opens the coder with the new values
  return 0;
}

extern "C" int OUTSIDE_CALL x264_encoder_headers(x264_t* h, x264_nal_t** pp_nal, int* pi_nal) {
  // Parameter sets come with every IDR picture.
  if (h == nullptr || pp_nal == nullptr || pi_nal == nullptr) {
    return -1;
  }
  *pp_nal = nullptr;
  *pi_nal = 0;
  return 0;
}

extern "C" int OUTSIDE_CALL x264_encoder_encode(x264_t* h, x264_nal_t** pp_nal, int* pi_nal, x264_picture_t* pic_in,
                                                x264_picture_t* pic_out) {
  if (h == nullptr || pp_nal == nullptr || pi_nal == nullptr) {
    return -1;
  }
  *pp_nal = nullptr;
  *pi_nal = 0;
  if (pic_in == nullptr) {
    return 0;  // no delayed pictures to flush
  }
  PixelFormat format;
  FrameRequest request;
  // Gather takes the picture size from the settings given at open, so the planes must match that
  // size.
  if (!PictureFormatOf(pic_in->img.i_csp, format) || !Gather(h->param, pic_in->img, format, request.data)) {
    return -1;
  }
  bool reopened = false;
  if (!h->client.IsOpen() || h->open_csp != pic_in->img.i_csp) {
    OpenRequest open;
    open.kind = CoderKind::H264Encoder;
    open.width = h->param.i_width;
    open.height = h->param.i_height;
    open.format = format;
    open.quality = h->param.i_qp_constant;
    open.key_interval = h->param.i_keyint_max;
    open.bitrate_kbps = h->param.i_bitrate;
    // Whole frames a second: 30000 / 1001 gives 29. A rate with a zero or negative part becomes
    // 30.
    open.fps = h->param.i_fps_den > 0 && h->param.i_fps_num > 0 ? h->param.i_fps_num / h->param.i_fps_den : 30;
    if (h->param.i_key_mode == X264_KEY_MODE_KEYED || h->param.i_key_word1 != 0 || h->param.i_key_word2 != 0) {
      open.key_word1 = h->param.i_key_word1;
      open.key_word2 = h->param.i_key_word2;
    }
    if (!h->client.Open(open)) {
      h->open_csp = -1;
      return -1;
    }
    h->open_csp = pic_in->img.i_csp;
    reopened = true;
  }
  // A newly opened coder has no earlier picture to refer to, so its first picture is forced to be
  // a key frame.
  if (pic_in->i_type == X264_TYPE_IDR || reopened) {
    request.flags |= kForceKeyFrame;
  }
  Reply reply;
  // NoOutput passes as success; an unsealed reply without bytes then gives a null list and a count
  // of 0.
  if (!h->client.Code(request, reply) || (reply.status != HostStatus::Ok && reply.status != HostStatus::NoOutput)) {
    return -1;
  }
  if (reply.sealed) {
    // A keyed access unit travels as one unit; the decoder opens it whole.
    h->units = reply.data;
    // The type and reference fields stay 0, since sealed bytes have no readable unit header.
    x264_nal_t nal{};
    nal.i_payload = int(h->units.size());
    nal.p_payload = h->units.data();
    h->nals.assign(1, nal);
  } else {
    SplitUnits(h, reply.data);
  }
  *pp_nal = h->nals.empty() ? nullptr : h->nals.data();
  *pi_nal = int(h->nals.size());
  if (pic_out != nullptr) {
    *pic_out = *pic_in;
    // The type reported is what the coder did, which may differ from what pic_in asked for.
    pic_out->i_type = (reply.flags & kForceKeyFrame) ? X264_TYPE_IDR : X264_TYPE_P;
  }
  return 0;
}

// On entry *pi_data is the room in p_data; on return it is the number of bytes written, or 0 on
// failure.
extern "C" int OUTSIDE_CALL x264_nal_encode(void* p_data, int* pi_data, int b_annexb, x264_nal_t* nal) {
  if (p_data == nullptr || pi_data == nullptr || nal == nullptr || nal->p_payload == nullptr || nal->i_payload <= 0) {
    if (pi_data != nullptr) {
      *pi_data = 0;
    }
    return -1;
  }
  const int need = 4 + nal->i_payload;
  if (*pi_data < need) {
    *pi_data = 0;
    return -1;
  }
  uint8_t* out = static_cast<uint8_t*>(p_data);
  if (b_annexb) {
    out[0] = 0;
    out[1] = 0;
    out[2] = 0;
    out[3] = 1;
  } else {
    // The length leaves out its own four bytes: a payload of 5 is stored as 00 00 00 05 and the
    // call returns 9.
    base::StoreBe32(out, uint32_t(nal->i_payload));
  }
  std::memcpy(out + 4, nal->p_payload, size_t(nal->i_payload));
  *pi_data = need;
  return need;
}

extern "C" void OUTSIDE_CALL x264_encoder_close(x264_t* h) { delete h; }
