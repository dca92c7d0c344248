/*
 * Turns a stored packed frame into adjusted planes and hands packed results to a sink. LoadFrame
 * validates and copies the input; Process rebuilds the planes from that copy on each pass, so
 * adjustments never pile up and a frame can be processed again with other settings. The stages
 * then work on the same planes in place, which makes their order part of the result. OutputFrame
 * converts the planes as they stand and can also be called by itself between passes.
 */
#include "imgproc/frame_pipeline.h"

#include <cstring>
#include <new>

#include "imgproc/deinterlace.h"
#include "imgproc/sharpen.h"

namespace imgproc {

// The 15 spare bytes leave room to round the start up to a multiple of 16: a block at 0x1008 gives
// data = 0x1010. storage owns the block and data merely points into it. The fields are cleared
// first, so a throwing new leaves an empty buffer.
void CFramePipeline::Buffer::Allocate(uint64_t bytes) {
  storage.reset();
  data = nullptr;
  size = 0;
  storage.reset(new uint8_t[bytes + 15]);
  const uintptr_t at = (reinterpret_cast<uintptr_t>(storage.get()) + 15) & ~static_cast<uintptr_t>(15);
  data = reinterpret_cast<uint8_t*>(at);
  size = bytes;
}

CFramePipeline::CFramePipeline(CpuFlags flags)
    : color_(flags),
      engine_(std::make_unique<CEnhanceEngine>(flags)),
      rgbHeader_(BitmapInfoHeader::ForResult(0, 0, 24)),
      yuy2Header_(BitmapInfoHeader::ForResult(0, 0, 16)) {}

CFramePipeline::~CFramePipeline() = default;

Status CFramePipeline::LoadFrame(const uint8_t* pixels, const PluginFrameFormat& format) {
  if (pixels == nullptr) return Status::Error("frame request without pixels");
  PackedFormat packed;
  Status check = CheckPackedRequest(format.width, format.height, format.bitsPerPixel, format.dataSize, &packed);
  if (!check.Ok()) return check;
  const int w = format.width;
  const int h = format.height;
  // Widened before multiplying, so a large width times height cannot overflow int.
  const uint64_t area = static_cast<uint64_t>(w) * static_cast<uint64_t>(h);
  // Only the picture is kept: bytes beyond it are never read by a stage.
  const uint64_t pictureBytes = static_cast<uint64_t>(PackedRowBytes(packed, w)) * static_cast<uint64_t>(h);
  // Buffer sizes depend on the area and the packed size, not on the shape: going from 640 x 480 to
  // 480 x 640 in YUY2 can reuse them, whereas a change of packed size replaces all six.
  if (area != static_cast<uint64_t>(width_) * static_cast<uint64_t>(height_) || pictureBytes != input_.size) {
    try {
      // Allocated into locals so that running out of memory partway leaves the members, and with
      // them the previous frame, untouched. The cost is that old and new buffers exist side by
      // side for a moment.
      Buffer input, y, u, v, rgb, yuy2;
      input.Allocate(pictureBytes);
      y.Allocate(area);
      u.Allocate(area / 2);
      v.Allocate(area / 2);
      rgb.Allocate(area * 3);
      yuy2.Allocate(area * 2);
      // Moving hands over the heap block without relocating it, so the copied data pointer stays
      // valid.
      input_ = std::move(input);
      y_ = std::move(y);
      u_ = std::move(u);
      v_ = std::move(v);
      rgb_ = std::move(rgb);
      yuy2_ = std::move(yuy2);
    } catch (const std::bad_alloc&) {
      return Status::Error("no memory for a frame of " + std::to_string(w) + " x " + std::to_string(h));
    }
  }
  format_ = format;
  packed_ = packed;
  width_ = w;
  height_ = h;
  std::memcpy(input_.data, pixels, pictureBytes);
  return Status();
}

Yuv422Frame CFramePipeline::Planes() const { return Yuv422Frame::Packed(y_.data, u_.data, v_.data, width_, height_); }

void CFramePipeline::Process(const FilterSettings& s, const std::vector<FilterNode>& filters, uint32_t flags,
                             const std::atomic<bool>& stop, const ResultSink& sink) {
  if (!HasFrame()) return;
  const Yuv422Frame frame = Planes();
  // Each stage checks its settings and leaves the planes as they are when it
  // refuses them (a value out of range from a settings file, say).
  (void)color_.RgbToPlanar(frame, input_.data, input_.size, packed_);
  // A frame of 288 lines is never deinterlaced, one of 289 or more is if the setting is on.
  if (height_ >= kInterlacedMinHeight && s.deinterlaceOn != 0) {
    (void)engine_->Deinterlace(frame.Luma(), static_cast<DeinterlaceMode>(s.deinterlaceMode));
  }
  if (s.brightness != 0 || s.contrast != 0) (void)color_.AdjustBrightnessContrast(frame, s.brightness, s.contrast);
  // Gray takes precedence: with it on, saturation and hue are not applied at all.
  if (s.gray != 0) {
    (void)color_.GrayScale(frame);
  } else if (s.saturation != 0 || s.hue != 0) {
    (void)color_.AdjustSaturationHue(frame, s.saturation, s.hue);
  }
  // 10 is the setting that skips the gamma stage, unlike the other settings here, which are off at
  // 0.
  if (s.gamma != 10) (void)color_.ApplyGamma(frame, s.gamma);
  if (s.normalize != 0) (void)color_.NormalizeLuma(frame);
  if (s.equalize != 0) (void)color_.EqualizeLuma(frame);
  // Filters run in list order, and a type listed twice runs twice. Nodes of other types are passed
  // over.
  for (const FilterNode& node : filters) {
    // Leaving here keeps half-processed planes and sends nothing; the next pass starts again from
    // the input copy.
    if (stop.load()) return;
    if (node.type == kFilterSharpen) {
      (void)Sharpen(frame.Luma());
    } else if (node.type == kFilterNoiseReduce) {
      // These fields record the size last tried, even if Prepare refuses it, so a frame that is
      // too small does not repeat the attempt on every pass.
      if (width_ != preparedWidth_ || height_ != preparedHeight_) {
        engine_->Release();
        preparedWidth_ = width_;
        preparedHeight_ = height_;
        // A frame too small for the wavelet levels stays unprepared and is
        // left as it is by the noise reduction.
        (void)engine_->Prepare(width_, height_);
      }
      (void)engine_->NoiseReduce(frame);
    }
  }
  // Last chance to stop: once output begins, all requested results are sent.
  if (stop.load()) return;
  OutputFrame(flags, true, sink);
}

void CFramePipeline::OutputFrame(uint32_t flags, bool isFrame, const ResultSink& sink) {
  if (!HasFrame() || (flags & kWantMask) == 0) return;
  const Yuv422Frame frame = Planes();
  rgbHeader_ = BitmapInfoHeader::ForResult(width_, height_, 24);
  // Each call converts into the same rgb_ buffer, so the sink must be done with one result's
  // pixels before it returns.
  auto sendRgb = [&](uint32_t code) {
    (void)color_.PlanarToRgb(rgb_.data, rgb_.size, frame, PackedFormat::kRgb24);
    sink(code, rgb_.data, &rgbHeader_);
  };
  if (flags & kWantMain) {
    // Only the low byte of outputYuy2 counts: 0x100 still selects RGB24.
    if ((format_.outputYuy2 & 0xFF) != 0 && isFrame) {
      yuy2Header_ = BitmapInfoHeader::ForResult(width_, height_, 16);
      (void)color_.PlanarToRgb(yuy2_.data, yuy2_.size, frame, PackedFormat::kYuy2);
      sink(kPnlNtfFrame, yuy2_.data, &yuy2Header_);
    } else {
      sendRgb(isFrame ? kPnlNtfFrame : kPnlNtfCurrent);
    }
  }
  // This and the next result carry the full-size RGB24 picture of the current planes; only the
  // code differs.
  if (flags & kWantThumbnail) sendRgb(kPnlNtfThumbnail);
  if (flags & kWantOriginal) sendRgb(kPnlNtfOriginal);
}

}  // namespace imgproc
