// JPEG encoding and decoding through libturbojpeg.
#include <turbojpeg.h>

#include "outside/codec-host/coder.h"
#include "outside/codec-host/picture_convert.h"

namespace outside {

namespace {

// Gives -1 for formats not passed to libturbojpeg directly; both coders test for that and go
// through Bgr24 instead.
int TjFormat(PixelFormat f) {
  switch (f) {
    case PixelFormat::Bgr24:
      return TJPF_BGR;
    case PixelFormat::Rgb24:
      return TJPF_RGB;
    case PixelFormat::Gray8:
      return TJPF_GRAY;
    default:
      return -1;
  }
}

class JpegEncoder : public Coder {
 public:
  explicit JpegEncoder(const OpenRequest& request) : request_(request), handle_(tjInitCompress()) {}
  ~JpegEncoder() override {
    if (handle_ != nullptr) {
      tjDestroy(handle_);
    }
  }
  bool Ready() const { return handle_ != nullptr; }

  Reply Code(const FrameRequest& request) override {
    const int w = request_.width, h = request_.height;
    bool flip = (request.flags & kFlipRows) != 0;
    // tjCompress2 takes no input length, so the exact size match is what keeps it from reading
    // past the data. The empty test also stops a frame where both sizes are 0.
    if (PictureBytes(request_.format, w, h) != request.data.size() || request.data.empty()) {
      return StatusReply(HostStatus::BadRequest);
    }
    const uint8_t* pixels = request.data.data();
    PixelFormat format = request_.format;
    std::vector<uint8_t> converted;
    if (TjFormat(format) < 0) {
      converted = ConvertPicture(format, flip, pixels, w, h, PixelFormat::Bgr24);
      if (converted.empty()) {
        return StatusReply(HostStatus::Unsupported);
      }
      pixels = converted.data();
      format = PixelFormat::Bgr24;
      // ConvertPicture has already turned the rows; leaving flip set would make the compressor
      // turn them back.
      flip = false;
    }
    // Any value other than 1 or 2 falls to 4:2:0.
    const int subsampling = request_.subsampling == 2   ? TJSAMP_GRAY
                            : request_.subsampling == 1 ? TJSAMP_422
                                                        : TJSAMP_420;
    // Out of range values are not errors: 0 gives 75 and 150 gives 100.
    const int quality = request_.quality < 1 ? 75 : request_.quality > 100 ? 100 : request_.quality;
    // A null buffer makes libturbojpeg allocate the output itself, so it has to be released with
    // tjFree, after the bytes are copied and on failure too.
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    const int result = tjCompress2(handle_, pixels, w, 0, h, TjFormat(format), &jpeg, &size, subsampling, quality,
                                   flip ? TJFLAG_BOTTOMUP : 0);
    Reply reply;
    if (result != 0) {
      reply.status = HostStatus::Failed;
    } else {
      reply.data.assign(jpeg, jpeg + size);
      // Each JPEG decodes on its own, so each one counts as a key frame.
      reply.flags = kForceKeyFrame;
    }
    tjFree(jpeg);
    return reply;
  }

 private:
  OpenRequest request_;
  tjhandle handle_;
};

// The size in the open request is an upper limit here, not the picture's size, which is read anew
// from each JPEG header. One decoder can thus take pictures of differing sizes.
class JpegDecoder : public Coder {
 public:
  explicit JpegDecoder(const OpenRequest& request) : request_(request), handle_(tjInitDecompress()) {}
  ~JpegDecoder() override {
    if (handle_ != nullptr) {
      tjDestroy(handle_);
    }
  }
  bool Ready() const { return handle_ != nullptr; }

  Reply Code(const FrameRequest& request) override {
    if (request.data.empty()) {
      return StatusReply(HostStatus::BadRequest);
    }
    int w = 0, h = 0, subsampling = 0, colourspace = 0;
    unsigned char* data = const_cast<unsigned char*>(request.data.data());
    // Reading the header first gives the dimensions to check before any memory is set aside for
    // pixels.
    if (tjDecompressHeader3(handle_, data, request.data.size(), &w, &h, &subsampling, &colourspace) != 0) {
      return StatusReply(HostStatus::Failed);
    }
    Reply reply;
    reply.width = w;
    reply.height = h;
    // Describes the coded picture, not the pixels returned: a grey JPEG decoded to Bgr24 still
    // reports 1.
    reply.channels = colourspace == TJCS_GRAY ? 1 : colourspace == TJCS_CMYK || colourspace == TJCS_YCCK ? 4 : 3;
    reply.flags = subsampling;  // TJSAMP_ value of the coded picture
    if (w <= 0 || h <= 0 || w > kMaxPictureSide || h > kMaxPictureSide) {
      reply.status = HostStatus::TooLarge;
      return reply;
    }
    // Header queries leave before the limits of the open request are applied, so a client can
    // learn the size of a picture that the decoder would refuse to decode.
    if (request.flags & kHeaderOnly) {
      return reply;
    }
    // A limit of 0 or less is no limit. With 352x288 opened, a 704x288 picture gives TooLarge, and
    // the reply still carries its real width and height.
    if ((request_.width > 0 && w > request_.width) || (request_.height > 0 && h > request_.height)) {
      reply.status = HostStatus::TooLarge;
      return reply;
    }
    const bool flip = (request.flags & kFlipRows) != 0;
    // Decodes straight into the wanted format when libturbojpeg can write it; otherwise Bgr24
    // serves as the step between, and ConvertPicture makes the final format below.
    const PixelFormat direct = TjFormat(request_.format) >= 0 ? request_.format : PixelFormat::Bgr24;
    std::vector<uint8_t> pixels(PictureBytes(direct, w, h));
    const bool wants_direct = direct == request_.format;
    if (tjDecompress2(handle_, data, request.data.size(), pixels.data(), w, 0, h, TjFormat(direct),
                      wants_direct && flip ? TJFLAG_BOTTOMUP : 0) != 0) {
      reply.status = HostStatus::Failed;
      return reply;
    }
    if (wants_direct) {
      reply.data = std::move(pixels);
    } else {
      reply.data = ConvertPicture(direct, false, pixels.data(), w, h, request_.format);
      // An empty result is how ConvertPicture reports a format it cannot make.
      if (reply.data.empty()) {
        reply.status = HostStatus::Unsupported;
      }
    }
    return reply;
  }

 private:
  OpenRequest request_;
  tjhandle handle_;
};

}  // namespace

std::unique_ptr<Coder> MakeJpegEncoder(const OpenRequest& request, HostStatus& status) {
  auto coder = std::make_unique<JpegEncoder>(request);
  // The encoder needs a real size at opening, because frames carry none and Code works out the
  // expected byte count from it.
  if (!coder->Ready() || request.width <= 0 || request.height <= 0) {
    status = HostStatus::Unsupported;
    return nullptr;
  }
  return coder;
}

std::unique_ptr<Coder> MakeJpegDecoder(const OpenRequest& request, HostStatus& status) {
  auto coder = std::make_unique<JpegDecoder>(request);
  // No size check here, unlike the encoder, since a missing width or height just means unlimited.
  if (!coder->Ready()) {
    status = HostStatus::Unsupported;
    return nullptr;
  }
  return coder;
}

}  // namespace outside
