// The plug-in's per-frame processing: a copy of the current frame, its planar
// YUV 4:2:2 planes, the adjustments run over them in their fixed order, and the
// packed results handed to the host. Owned and used by one worker thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "imgproc/color_engine.h"
#include "imgproc/enhance_engine.h"
#include "imgproc/image_types.h"
#include "imgproc/plugin_protocol.h"

namespace imgproc {

// Receives each result: code (kPnlNtf*), pixels, header; both stay the
// pipeline's and are valid until its next output or frame.
using ResultSink = std::function<void(uint32_t code, const uint8_t* pixels, const BitmapInfoHeader* header)>;

// Frames above this many lines are interlaced and may be deinterlaced.
constexpr int kInterlacedMinHeight = 289;

class CFramePipeline {
 public:
  explicit CFramePipeline(CpuFlags flags = GetCpuFlags());
  ~CFramePipeline();
  CFramePipeline(const CFramePipeline&) = delete;
  CFramePipeline& operator=(const CFramePipeline&) = delete;

  // Takes a new frame: the format and dataSize bytes of pixels. A format no
  // stage accepts, too little data or no memory is refused; the pipeline then
  // keeps its previous frame.
  Status LoadFrame(const uint8_t* pixels, const PluginFrameFormat& format);
  bool HasFrame() const { return width_ > 0; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  const PluginFrameFormat& Format() const { return format_; }

  // One processing pass over the stored frame: planes from the input copy, the
  // enabled adjustments in their fixed order, the filter list, then the results
  // `flags` asks for. `stop` is tested before each list element and before the
  // output; once set, the rest of the pass is abandoned.
  void Process(const FilterSettings& settings, const std::vector<FilterNode>& filters, uint32_t flags,
               const std::atomic<bool>& stop, const ResultSink& sink);

  // The results of `flags` from the planes as they stand; isFrame false sends
  // the main result as kPnlNtfCurrent, always RGB24.
  void OutputFrame(uint32_t flags, bool isFrame, const ResultSink& sink);

  // The planes as they stand after the last pass (for tests).
  Yuv422Frame Planes() const;

 private:
  struct Buffer {
    std::unique_ptr<uint8_t[]> storage;
    uint8_t* data = nullptr;
    uint64_t size = 0;
    void Allocate(uint64_t bytes);  // 16-byte aligned
  };

  CColorEngine color_;
  std::unique_ptr<CEnhanceEngine> engine_;
  PluginFrameFormat format_{};
  PackedFormat packed_ = PackedFormat::kYuy2;
  int width_ = 0;
  int height_ = 0;
  int preparedWidth_ = 0;
  int preparedHeight_ = 0;
  Buffer input_, y_, u_, v_, rgb_, yuy2_;
  BitmapInfoHeader rgbHeader_;
  BitmapInfoHeader yuy2Header_;
};

}  // namespace imgproc
