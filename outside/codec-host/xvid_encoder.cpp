// MPEG-4 Part 2 encoding through libxvidcore, at a fixed quantiser.
#include <xvid.h>

#include <algorithm>
#include <mutex>

#include "outside/keying/codec_keying.h"
#include "outside/codec-host/coder.h"
#include "outside/codec-host/picture_convert.h"

extern "C" {
#include <libavutil/frame.h>
}

namespace outside {

namespace {

// Each picture is converted to 4:2:0, encoded into a fresh buffer and, when a key is set, sealed
// before it is returned. The library handle carries the reference pictures from one Code call to
// the next.
class XvidEncoder : public Coder {
 public:
  explicit XvidEncoder(const OpenRequest& request) : request_(request) {
    key_.word1 = request.key_word1;
    key_.word2 = request.key_word2;
  }

  ~XvidEncoder() override {
    // The handle is still null when Open refused the size or the library could not create an
    // encoder.
    if (handle_ != nullptr) {
      xvid_encore(handle_, XVID_ENC_DESTROY, nullptr, nullptr);
    }
    av_frame_free(&picture_);
  }

  bool Open() {
    if (request_.width <= 0 || request_.height <= 0 || request_.width % 2 || request_.height % 2) {
      return false;
    }
    // The library's tables are set up once for all connection threads.
    static std::once_flag initialised;
    // Encoders may be opened on several threads at once; call_once makes the later ones wait until
    // the tables are ready.
    std::call_once(initialised, [] {
      xvid_gbl_init_t init{};
      init.version = XVID_VERSION;
      xvid_global(nullptr, XVID_GBL_INIT, &init, nullptr);
    });
    xvid_enc_create_t create{};
    create.version = XVID_VERSION;
    create.profile = XVID_PROFILE_AS_L4;
    create.width = request_.width;
    create.height = request_.height;
    create.fincr = 1;
    // The frame rate is fbase / fincr, so 30 over 1 gives 30 frames per second.
    create.fbase = request_.fps > 0 ? request_.fps : 30;
    create.max_key_interval = request_.key_interval > 0 ? request_.key_interval : 10;
    // The three entries are the quantiser limits for I, P and B pictures.
    for (int i = 0; i < 3; ++i) {
      create.min_quant[i] = 2;
      create.max_quant[i] = 31;
    }
    if (xvid_encore(nullptr, XVID_ENC_CREATE, &create, nullptr) < 0 || create.handle == nullptr) {
      return false;
    }
    handle_ = create.handle;
    picture_ = AllocYuv420Frame(request_.width, request_.height);
    return picture_ != nullptr;
  }

  Reply Code(const FrameRequest& request) override {
    if (!PictureToYuv420(request_.format, (request.flags & kFlipRows) != 0, request.data.data(), request.data.size(),
                         request_.width, request_.height, picture_)) {
      return StatusReply(HostStatus::BadRequest);
    }
    // Twice the raw 4:2:0 size plus some room for headers: 320x240 gives 230400 + 4096 = 234496
    // bytes. The library learns this limit from frame.length.
    std::vector<uint8_t> out(size_t(request_.width) * request_.height * 3 + 4096);
    xvid_enc_frame_t frame{};
    frame.version = XVID_VERSION;
    frame.vop_flags = XVID_VOP_HALFPEL;
    frame.motion = XVID_ME_HALFPELREFINE16;
    frame.input.csp = XVID_CSP_PLANAR;
    for (int i = 0; i < 3; ++i) {
      // The library reads straight from picture_, so the strides must be passed along with the
      // planes.
      frame.input.plane[i] = picture_->data[i];
      frame.input.stride[i] = picture_->linesize[i];
    }
    // XVID_TYPE_AUTO leaves the choice to the library, which inserts a key frame after
    // max_key_interval frames at the latest.
    frame.type = (request.flags & kForceKeyFrame) ? XVID_TYPE_IVOP : XVID_TYPE_AUTO;
    // An unset quality becomes 4, while 1 is raised to 2 and 40 is lowered to 31.
    frame.quant = std::clamp(request_.quality > 0 ? request_.quality : 4, 2, 31);
    frame.bitstream = out.data();
    frame.length = int(out.size());
    xvid_enc_stats_t stats{};
    stats.version = XVID_VERSION;
    const int written = xvid_encore(handle_, XVID_ENC_ENCODE, &frame, &stats);
    Reply reply;
    if (written < 0) {
      reply.status = HostStatus::Failed;
      return reply;
    }
    if (written == 0) {
      reply.status = HostStatus::NoOutput;
      return reply;
    }
    // Cut the buffer to the bytes written before it is sealed or moved, or the unused tail would
    // go out too.
    out.resize(size_t(written));
    // Taken from the library's answer, so key frames it chose by itself are reported as well.
    reply.flags = (frame.out_flags & XVID_KEYFRAME) ? kForceKeyFrame : 0;
    if (key_.Enabled()) {
      reply.data = SealFrame(key_, out.data(), out.size());
      reply.sealed = 1;
    } else {
      reply.data = std::move(out);
    }
    return reply;
  }

 private:
  OpenRequest request_;
  StreamKey key_;
  void* handle_ = nullptr;
  AVFrame* picture_ = nullptr;
};

}  // namespace

// When Open fails, the encoder's destructor releases whatever had been created.
std::unique_ptr<Coder> MakeXvidEncoder(const OpenRequest& request, HostStatus& status) {
  auto encoder = std::make_unique<XvidEncoder>(request);
  if (!encoder->Open()) {
    status = HostStatus::Unsupported;
    return nullptr;
  }
  return encoder;
}

}  // namespace outside
