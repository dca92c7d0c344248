/*
 * Keeps the page state and turns it into tile draws. Changing the layout, page start or selection
 * does not cut new rectangles, so ComputeTileRects has to run after a layout or size change before
 * DrawTile uses them. Repaint walks the page and asks its callback for the pictures, while
 * DrawTile maps the channel to its tile and hands the result to the output.
 */
#include "player/playback/tile_view.h"

namespace player {

void TileView::Place(LayoutKind kind, int pageStart, int selected) {
  layout_ = kind;
  cells_ = CellCount(kind);
  pageStart_ = pageStart;
  selected_ = selected;
}

bool TileView::SelectChannel(int channel) {
  if (channel < 0 || channel >= kChannelCount) return false;
  // In Four, selecting channel 5 gives a page of 5, 6, 7 and 8; a page that starts near the last
  // channel wraps round to channel 0.
  pageStart_ = layout_ == LayoutKind::Sixteen ? 0 : channel;
  selected_ = channel;
  return true;
}

bool TileView::SelectOnPage(int channel) {
  if (!OnPage(channel)) return false;
  selected_ = channel;
  return true;
}

void TileView::SetLayout(LayoutKind kind) { Place(kind, PageStartForLayout(kind, selected_), selected_); }

void TileView::ResetLayout(LayoutKind kind) {
  const PageAndSelection ps = ResetLayoutPage(kind, selected_);
  Place(kind, ps.pageStart, ps.selected);
}

void TileView::ComputeTileRects() {
  int w = 0, h = 0;
  if (output_ && output_->GetClientSize(w, h)) {
    windowWidth_ = w;
    windowHeight_ = h;
  }
  if (output_ && output_->GetWindowSize(w, h)) {
    composedWidth_ = w;
    composedHeight_ = h;
  }
  // The qualifier is needed because this member hides the free function of the same name.
  tiles_ = player::ComputeTileRects(layout_, windowWidth_, windowHeight_);
  composedTiles_ = player::ComputeTileRects(layout_, composedWidth_, composedHeight_);
}

int TileView::DrawTile(int channel, const uint8_t* frame, int width, int height) {
  if (!output_) return 0;
  std::lock_guard<std::recursive_mutex> guard(drawLock_);
  // A channel that is not on the page is not drawn at all.
  const int t =
      layout_ == LayoutKind::One ? (channel == selected_ ? 0 : -1) : TileOfChannel(channel, pageStart_, cells_);
  if (t < 0) return 1;
  TileDraw tile;
  tile.channel = channel;
  tile.rect = layout_ == LayoutKind::One ? TileRect{0, 0, windowWidth_, windowHeight_} : tiles_[t];
  // Sizes come from the recording: a picture larger than the buffers is drawn empty.
  if (frame && IsPlayableFrameSize(width, height)) {
    // For a rejected size the frame pointer stays null, which is what tells the output to paint
    // the empty colour.
    tile.frame = frame;
    tile.width = width;
    tile.height = height;
  }
  tile.selected = channel == selected_;
  tile.emptyColour = emptyColour_;
  return output_->DrawTile(tile) ? 1 : 0;
}

void TileView::Repaint(const std::function<TilePicture(int channel)>& pictureOf) {
  if (layout_ == LayoutKind::One) {
    DrawTile(selected_, pictureOf(selected_));
    return;
  }
  for (int p = 0; p < cells_; ++p) {
    const int ch = ChannelAt(p);
    DrawTile(ch, pictureOf(ch));
  }
}

}  // namespace player
