// MPEG-1 video encoding through libavcodec: a video elementary stream at a
// fixed quantiser, no B pictures, ended by a sequence end code at the flush.
#include "outside/codec-host/coder.h"
#include "outside/codec-host/picture_convert.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace outside {

namespace {

// Open must succeed before Code or Flush runs; MakeMpeg1Encoder ensures this by handing out only
// opened encoders. One frame and one packet serve every call, so each call overwrites what the
// previous one left in them.
class Mpeg1Encoder : public Coder {
 public:
  explicit Mpeg1Encoder(const OpenRequest& request) : request_(request) {}
  ~Mpeg1Encoder() override {
    av_frame_free(&picture_);
    av_packet_free(&packet_);
    avcodec_free_context(&context_);
  }

  bool Open() {
    // Both sides must be even because 4:2:0 keeps one chroma sample for each two-by-two block of
    // pixels.
    if (request_.width < 16 || request_.height < 16 || request_.width > 4080 || request_.height > 4080 ||
        request_.width % 2 || request_.height % 2) {
      return false;
    }
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MPEG1VIDEO);
    if (codec == nullptr) {
      return false;
    }
    context_ = avcodec_alloc_context3(codec);
    packet_ = av_packet_alloc();
    picture_ = AllocYuv420Frame(request_.width, request_.height);
    // A partial allocation needs no cleanup here: the destructor's free functions accept null
    // pointers.
    if (context_ == nullptr || packet_ == nullptr || picture_ == nullptr) {
      return false;
    }
    const int fps = request_.fps > 0 ? request_.fps : 30;
    context_->width = request_.width;
    context_->height = request_.height;
    // One tick is one frame, which is why pts_ simply counts up by one.
    context_->time_base = AVRational{1, fps};
    context_->framerate = AVRational{fps, 1};
    context_->pix_fmt = AV_PIX_FMT_YUV420P;
    context_->gop_size = request_.key_interval > 0 ? request_.key_interval : 15;
    context_->max_b_frames = 0;
    context_->flags |= AV_CODEC_FLAG_QSCALE;
    // libavcodec takes the quantiser in lambda units of 118 per step, so the default quality 4
    // becomes 472.
    context_->global_quality = FF_QP2LAMBDA * (request_.quality > 0 ? request_.quality : 4);
    context_->thread_count = 1;
    return avcodec_open2(context_, codec, nullptr) == 0;
  }

  Reply Code(const FrameRequest& request) override {
    if (!PictureToYuv420(request_.format, (request.flags & kFlipRows) != 0, request.data.data(), request.data.size(),
                         request_.width, request_.height, picture_)) {
      return StatusReply(HostStatus::BadRequest);
    }
    picture_->pts = pts_++;
    // With AV_CODEC_FLAG_QSCALE the encoder reads the quantiser from each frame, so it has to be
    // set on the picture too.
    picture_->quality = context_->global_quality;
    return Drain(avcodec_send_frame(context_, picture_));
  }

  Reply Flush() override {
    // A null frame puts the encoder into draining mode, after which it takes no more pictures.
    Reply reply = Drain(avcodec_send_frame(context_, nullptr));
    const uint8_t end_code[] = {0x00, 0x00, 0x01, 0xB7};
    reply.data.insert(reply.data.end(), end_code, end_code + 4);
    // Drain reports NoOutput when the encoder held nothing back, but the reply still carries the
    // four bytes of the end code.
    reply.status = HostStatus::Ok;
    return reply;
  }

 private:
  Reply Drain(int sent) {
    Reply reply;
    // AVERROR_EOF only means that draining had already begun, so it is not treated as a failure.
    if (sent < 0 && sent != AVERROR_EOF) {
      reply.status = HostStatus::Failed;
      return reply;
    }
    // All packets that are ready are joined in order into one reply; the loop stops when the
    // encoder wants more input or has ended.
    while (avcodec_receive_packet(context_, packet_) == 0) {
      reply.data.insert(reply.data.end(), packet_->data, packet_->data + packet_->size);
      av_packet_unref(packet_);
    }
    reply.status = reply.data.empty() ? HostStatus::NoOutput : HostStatus::Ok;
    return reply;
  }

  OpenRequest request_;
  AVCodecContext* context_ = nullptr;
  AVPacket* packet_ = nullptr;
  AVFrame* picture_ = nullptr;
  int64_t pts_ = 0;
};

}  // namespace

std::unique_ptr<Coder> MakeMpeg1Encoder(const OpenRequest& request, HostStatus& status) {
  auto encoder = std::make_unique<Mpeg1Encoder>(request);
  if (!encoder->Open()) {
    status = HostStatus::Unsupported;
    return nullptr;
  }
  return encoder;
}

}  // namespace outside
