/*
 * Builds each output picture in two buffers: DrawTile stretches pictures into composition_, which
 * lasts from frame to frame, and Finish copies it to output_ and completes it there. Without a
 * successful Init, or after Free, both do nothing.
 */
#include "player/playback/export_frame.h"

#include <cstring>
#include <new>

#include "player/playback/compose_view.h"
#include "storage/picture_flip.h"

namespace player {

TileRect ExportLayout::TileAt(int t) const {
  if (layout == LayoutKind::One) return TileRect{0, 0, width, height};
  return t >= 0 && t < kChannelCount ? tiles[t] : TileRect{};
}

bool ExportFrame::Init(const ExportLayout& layout, IStampPainter* painter) {
  Free();
  if (layout.width <= 0 || layout.height <= 0 || layout.width > 8192 || layout.height > 8192) return false;
  layout_ = layout;
  painter_ = painter;
  // The cast makes the whole product size_t: 704 x 480 x 3 is 1013760 bytes.
  const size_t bytes = static_cast<size_t>(layout.width) * layout.height * 3;
  try {
    composition_.assign(bytes, 0);
    output_.assign(bytes, 0);
  } catch (const std::bad_alloc&) {
    Free();
    return false;
  }
  FillBgr(composition_.data(), layout.width, layout.height, kBackground);
  return true;
}

void ExportFrame::Free() {
  // Swapping with an empty vector gives the memory back; clear() would keep it.
  std::vector<uint8_t>().swap(composition_);
  std::vector<uint8_t>().swap(output_);
}

bool ExportFrame::DrawTile(int t, const uint8_t* yuy2, int width, int height) {
  if (composition_.empty()) return false;
  return DrawYuy2Tile(composition_.data(), layout_.width, layout_.height, layout_.TileAt(t), yuy2, width, height);
}

void ExportFrame::Finish(const std::string& stamp) {
  if (composition_.empty()) return;
  // The stamp goes on the output only, so the next frame's stamp never
  // lands on an old one where a tile was not redrawn.
  std::memcpy(output_.data(), composition_.data(), output_.size());
  if (painter_) painter_->Paint(output_.data(), layout_.width, layout_.height, stamp);
  // Flipped after stamping, because the painter expects the top row first.
  storage::FlipRowsVertically(output_.data(), 24, layout_.height, layout_.width);
}

}  // namespace player
