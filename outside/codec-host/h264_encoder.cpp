// H.264 encoding through libx264: baseline profile, constant quantiser, no
// delay (every picture gives its access unit at once), SPS/PPS with every IDR.
#include <cstdint>

#include <x264.h>

#include <algorithm>

#include "outside/keying/codec_keying.h"
#include "outside/codec-host/coder.h"
#include "outside/codec-host/picture_convert.h"

extern "C" {
#include <libavutil/frame.h>
}

namespace outside {

namespace {

// Open must succeed before Code runs, because Code uses encoder_ and picture_ without checking
// them. The one picture_ is refilled for each frame, so every frame must have the size and format
// given in the open request.
class H264Encoder : public Coder {
 public:
  explicit H264Encoder(const OpenRequest& request) : request_(request) {
    key_.word1 = request.key_word1;
    key_.word2 = request.key_word2;
  }

  // Also runs after a failed Open, when either pointer can still be null; av_frame_free accepts
  // that, x264_encoder_close is guarded.
  ~H264Encoder() override {
    if (encoder_ != nullptr) {
      x264_encoder_close(encoder_);
    }
    av_frame_free(&picture_);
  }

  bool Open() {
    // I420 halves the chroma planes both ways, so odd sides are refused: 352x288 gives 176x144
    // chroma.
    if (request_.width <= 0 || request_.height <= 0 || request_.width % 2 || request_.height % 2) {
      return false;
    }
    x264_param_t param;
    if (x264_param_default_preset(&param, "veryfast", "zerolatency") < 0) {
      return false;
    }
    param.i_log_level = X264_LOG_NONE;
    param.i_threads = 1;
    param.i_width = request_.width;
    param.i_height = request_.height;
    param.i_csp = X264_CSP_I420;
    param.i_fps_num = uint32_t(request_.fps > 0 ? request_.fps : 30);
    param.i_fps_den = 1;
    param.i_keyint_max = request_.key_interval > 0 ? request_.key_interval : 10;
    param.i_keyint_min = std::min(param.i_keyint_max, 1);
    param.rc.i_rc_method = X264_RC_CQP;
    // Zero or less selects 26, and 60 becomes 51. The lower bound of 1 matters because quantiser 0
    // means lossless coding in x264, which the baseline profile does not have.
    param.rc.i_qp_constant = std::clamp(request_.quality > 0 ? request_.quality : 26, 1, 51);
    param.b_repeat_headers = 1;
    param.b_annexb = 1;
    // Comes after the other settings because it restricts what they chose to what the profile
    // allows.
    if (x264_param_apply_profile(&param, "baseline") < 0) {
      return false;
    }
    encoder_ = x264_encoder_open(&param);
    picture_ = AllocYuv420Frame(request_.width, request_.height);
    return encoder_ != nullptr && picture_ != nullptr;
  }

  Reply Code(const FrameRequest& request) override {
    if (!PictureToYuv420(request_.format, (request.flags & kFlipRows) != 0, request.data.data(), request.data.size(),
                         request_.width, request_.height, picture_)) {
      return StatusReply(HostStatus::BadRequest);
    }
    x264_picture_t in;
    x264_picture_init(&in);
    in.i_type = (request.flags & kForceKeyFrame) ? X264_TYPE_IDR : X264_TYPE_AUTO;
    // Counts only frames that converted, so a refused frame leaves no gap and timestamps keep
    // rising by one.
    in.i_pts = pts_++;
    in.img.i_csp = X264_CSP_I420;
    in.img.i_plane = 3;
    for (int i = 0; i < 3; ++i) {
      // The planes are borrowed from picture_, which keeps ownership; x264_picture_clean must
      // therefore not be called on this picture.
      in.img.plane[i] = picture_->data[i];
      in.img.i_stride[i] = picture_->linesize[i];
    }
    x264_picture_t out;
    x264_nal_t* nals = nullptr;
    int count = 0;
    const int bytes = x264_encoder_encode(encoder_, &nals, &count, &in, &out);
    Reply reply;
    if (bytes < 0) {
      reply.status = HostStatus::Failed;
      return reply;
    }
    if (bytes == 0 || count <= 0) {
      reply.status = HostStatus::NoOutput;
      return reply;
    }
    // The units of one call lie one after another in the library's buffer.
    const uint8_t* begin = nals[0].p_payload;
    // Taken from the output picture, since x264 also makes key frames nobody asked for, for
    // instance when the key interval runs out.
    reply.flags = out.b_keyframe ? kForceKeyFrame : 0;
    // Either way the bytes are copied out, as x264's buffer holds only until the next encoder
    // call. Sealing covers the whole access unit at once, and the sealed field tells the client
    // which form it got.
    if (key_.Enabled()) {
      reply.data = SealFrame(key_, begin, size_t(bytes));
      reply.sealed = 1;
    } else {
      reply.data.assign(begin, begin + bytes);
    }
    return reply;
  }

 private:
  OpenRequest request_;
  StreamKey key_;
  x264_t* encoder_ = nullptr;
  AVFrame* picture_ = nullptr;
  int64_t pts_ = 0;
};

}  // namespace

std::unique_ptr<Coder> MakeH264Encoder(const OpenRequest& request, HostStatus& status) {
  auto encoder = std::make_unique<H264Encoder>(request);
  if (!encoder->Open()) {
    status = HostStatus::Unsupported;
    return nullptr;
  }
  return encoder;
}

}  // namespace outside
