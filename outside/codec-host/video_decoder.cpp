// MPEG-4 Part 2 and H.264 decoding through libavcodec.
#include <cstring>

#include "outside/keying/codec_keying.h"
#include "outside/codec-host/coder.h"
#include "outside/codec-host/picture_convert.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace outside {

namespace {

// Code unwraps a keyed payload, feeds it to libavcodec and has Deliver turn the decoded frame into
// a packed picture. The decoder keeps its reference pictures between calls, so payloads must
// arrive in stream order.
class VideoDecoder : public Coder {
 public:
  VideoDecoder(const OpenRequest& request) : request_(request) {
    key_.word1 = request.key_word1;
    key_.word2 = request.key_word2;
  }

  ~VideoDecoder() override {
    av_frame_free(&frame_);
    av_packet_free(&packet_);
    avcodec_free_context(&context_);
  }

  bool Open() {
    // Every kind other than H264Decoder is opened as MPEG-4 Part 2.
    const AVCodecID id = request_.kind == CoderKind::H264Decoder ? AV_CODEC_ID_H264 : AV_CODEC_ID_MPEG4;
    const AVCodec* codec = avcodec_find_decoder(id);
    if (codec == nullptr) {
      return false;
    }
    context_ = avcodec_alloc_context3(codec);
    packet_ = av_packet_alloc();
    frame_ = av_frame_alloc();
    if (context_ == nullptr || packet_ == nullptr || frame_ == nullptr) {
      return false;
    }
    context_->flags |= AV_CODEC_FLAG_LOW_DELAY;
    // Frame threading would hold pictures back by a frame for each extra thread; with one thread
    // there is no such delay.
    context_->thread_count = 1;
    return avcodec_open2(context_, codec, nullptr) == 0;
  }

  // The area is borrowed, not owned: it must stay valid for later Code calls. With null, pictures
  // travel in reply.data.
  void SetPictureTarget(uint8_t* area, size_t size) override {
    target_ = area;
    target_size_ = size;
  }

  Reply Code(const FrameRequest& request) override {
    if (request.data.empty()) {
      return StatusReply(HostStatus::BadRequest);
    }
    std::vector<uint8_t> payload;
    Reply reply;
    const KeyedOpen opened = OpenKeyed(request.data, payload);
    switch (opened) {
      case KeyedOpen::Malformed:
        return StatusReply(HostStatus::Failed);
      // A missing or wrong key ends the call before the decoder sees any data, leaving its state
      // untouched; reply.keyed tells the caller why there is no picture.
      case KeyedOpen::NoKey:
        reply.status = HostStatus::NoOutput;
        reply.keyed = KeyedState::NoKey;
        return reply;
      case KeyedOpen::WrongKey:
        reply.status = HostStatus::NoOutput;
        reply.keyed = KeyedState::WrongKey;
        return reply;
      case KeyedOpen::Unlocked:
        reply.keyed = KeyedState::Unlocked;
        break;
      case KeyedOpen::Plain:
        break;
    }
    // libavcodec takes an empty packet as the end of the stream and would refuse later ones, so it
    // must not be sent.
    if (payload.empty()) {
      reply.status = HostStatus::Failed;
      return reply;
    }
    if (request_.kind == CoderKind::H264Decoder) {
      // Chosen again for each frame because the flags come with the request; kDeblockNone wins
      // when both are set.
      context_->skip_loop_filter = (request.flags & kDeblockNone)      ? AVDISCARD_ALL
                                   : (request.flags & kDeblockRefOnly) ? AVDISCARD_NONREF
                                                                       : AVDISCARD_DEFAULT;
    }
    // The library may read past the end of its input, so zeroed padding follows the data but is
    // left out of the packet size: 1000 payload bytes still give a size of 1000.
    payload.resize(payload.size() + AV_INPUT_BUFFER_PADDING_SIZE, 0);
    av_packet_unref(packet_);
    packet_->data = payload.data();
    packet_->size = int(payload.size() - AV_INPUT_BUFFER_PADDING_SIZE);
    const int sent = avcodec_send_packet(context_, packet_);
    // payload is local to this call, so the reused packet must not keep a pointer into it. The
    // send has already copied the data, as the packet has no reference-counted buffer.
    packet_->data = nullptr;
    packet_->size = 0;
    bool have_picture = false;
    for (;;) {
      av_frame_unref(frame_);
      if (avcodec_receive_frame(context_, frame_) != 0) {
        break;
      }
      have_picture = true;
      // If one payload yields several pictures, the last one becomes the reply; the keyed state is
      // carried over because Deliver builds a new reply.
      reply = Deliver(request, reply.keyed);
    }
    if (!have_picture) {
      // A send error counts only when no picture came out.
      reply.status = sent < 0 ? HostStatus::Failed : HostStatus::NoOutput;
    }
    return reply;
  }

 private:
  KeyedOpen OpenKeyed(const std::vector<uint8_t>& data, std::vector<uint8_t>& payload) {
    // A keyed H.264 unit may carry the start code its writer put before it.
    size_t skip = 0;
    // The start code is skipped only when a sealed frame follows it; a plain unit keeps it for the
    // decoder to find.
    if (data.size() > 4 && data[0] == 0 && data[1] == 0 && data[2] == 0 && data[3] == 1 &&
        IsSealedFrame(data.data() + 4, data.size() - 4)) {
      skip = 4;
    }
    return OpenFrame(key_, data.data() + skip, data.size() - skip, payload);
  }

  Reply Deliver(const FrameRequest& request, KeyedState keyed) {
    Reply reply;
    reply.keyed = keyed;
    reply.width = frame_->width;
    reply.height = frame_->height;
    // The size comes from the stream and can differ from the one requested. A requested side of 0
    // sets no limit beyond kMaxPictureSide, and the reply already holds the real size when it is
    // refused.
    if (frame_->width <= 0 || frame_->height <= 0 || frame_->width > kMaxPictureSide ||
        frame_->height > kMaxPictureSide || (request_.width > 0 && frame_->width > request_.width) ||
        (request_.height > 0 && frame_->height > request_.height)) {
      reply.status = HostStatus::TooLarge;
      return reply;
    }
    const bool flip = (request.flags & kFlipRows) != 0;
    // A YUY2 picture of 640x480 takes 614400 bytes; if the shared area is smaller, the picture
    // goes into reply.data instead.
    if (target_ != nullptr && PictureBytes(request_.format, frame_->width, frame_->height) <= target_size_) {
      reply.shared_bytes = int32_t(FrameToPictureIn(frame_, request_.format, flip, target_, target_size_));
      reply.status = reply.shared_bytes == 0 ? HostStatus::Failed : HostStatus::Ok;
    } else {
      reply.data = FrameToPicture(frame_, request_.format, flip);
      reply.status = reply.data.empty() ? HostStatus::Failed : HostStatus::Ok;
    }
    // In a reply this flag marks a picture decoded from a key frame.
    reply.flags = frame_->key_frame ? kForceKeyFrame : 0;
    return reply;
  }

  OpenRequest request_;
  uint8_t* target_ = nullptr;
  size_t target_size_ = 0;
  StreamKey key_;
  AVCodecContext* context_ = nullptr;
  AVPacket* packet_ = nullptr;
  AVFrame* frame_ = nullptr;
};

}  // namespace

// `status` is written only on failure, when the result is null.
std::unique_ptr<Coder> MakeVideoDecoder(const OpenRequest& request, HostStatus& status) {
  auto decoder = std::make_unique<VideoDecoder>(request);
  if (!decoder->Open()) {
    status = HostStatus::Unsupported;
    return nullptr;
  }
  return decoder;
}

}  // namespace outside
