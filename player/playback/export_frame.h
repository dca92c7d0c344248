// The picture an exporter writes: the visible tiles of the layout composed
// into a 24-bit image, the time stamp drawn over it, and the rows turned
// bottom-up as AVI and MPEG-1 frames want them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "player/playback/tile_layout.h"

namespace player {

// Draws the time stamp onto a top-down 24-bit BGR image: the text in black
// at (9, 9) and in white at (10, 10), transparent background.
class IStampPainter {
 public:
  virtual ~IStampPainter() = default;
  virtual void Paint(uint8_t* image, int width, int height, const std::string& text) = 0;
};

// The layout the export composes, as the video window showed it when the
// export started.
struct ExportLayout {
  int width = 0;  // video-window size = output size
  int height = 0;
  LayoutKind layout = LayoutKind::Four;
  int pageStart = 0;
  int cells = 4;
  TileRects tiles{};

  // The tile rectangle of position t of the page (the whole window in One).
  TileRect TileAt(int t) const;
};

class ExportFrame {
 public:
  static constexpr uint32_t kBackground = 0x050505;

  // Allocates the composition and the output frame; false when the size is
  // unusable or the memory cannot be had.
  bool Init(const ExportLayout& layout, IStampPainter* painter);
  void Free();

  // Stretches a decoded YUY2 picture into tile t (false: not drawn).
  bool DrawTile(int t, const uint8_t* yuy2, int width, int height);
  // Makes the output frame: the composition, the stamp, rows bottom-up.
  void Finish(const std::string& stamp);

  // width x height x 3 bytes, bottom row first, no row padding.
  const uint8_t* Bits() const { return output_.data(); }
  size_t Bytes() const { return output_.size(); }
  int Width() const { return layout_.width; }
  int Height() const { return layout_.height; }

 private:
  ExportLayout layout_;
  IStampPainter* painter_ = nullptr;
  // The tiles as last drawn (no stamp), kept from frame to frame.
  std::vector<uint8_t> composition_;
  std::vector<uint8_t> output_;
};

}  // namespace player
