// TileView: what both playback engines keep about the video window's tiles
// (the layout and its cell count, the page start, the selected channel, the
// tile rectangles and the window size they were cut from) and the drawing of
// one tile and of the whole page, which both engines do the same way.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>

#include "player/playback/playback_seams.h"
#include "player/playback/tile_layout.h"

namespace player {

// What a tile shows: a YUY2 picture of width x height, or nothing.
struct TilePicture {
  const uint8_t* frame = nullptr;
  int width = 0;
  int height = 0;
};

class TileView {
 public:
  // `output` may be null (nothing is drawn); `emptyColour` fills a tile
  // without a picture (0x00RRGGBB).
  TileView(ITileOutput* output, uint32_t emptyColour) : output_(output), emptyColour_(emptyColour) {}
  TileView(const TileView&) = delete;
  TileView& operator=(const TileView&) = delete;

  LayoutKind Layout() const { return layout_; }
  int Cells() const { return cells_; }
  int PageStart() const { return pageStart_; }
  int Selected() const { return selected_; }
  const TileRects& Tiles() const { return tiles_; }
  // Client size of the video window when the tiles were last cut.
  int WindowWidth() const { return windowWidth_; }
  int WindowHeight() const { return windowHeight_; }
  // A composed picture of the view (snapshot, print, export) has the video
  // window's outer size, cut into tiles by the same layout.
  int ComposedWidth() const { return composedWidth_; }
  int ComposedHeight() const { return composedHeight_; }
  const TileRects& ComposedTiles() const { return composedTiles_; }
  uint32_t EmptyColour() const { return emptyColour_; }
  void SetEmptyColour(uint32_t rgb) { emptyColour_ = rgb; }

  // The channel in position p = 0 .. cells - 1 of the page.
  int ChannelAt(int position) const { return (pageStart_ + position) % kChannelCount; }
  bool OnPage(int channel) const { return TileOfChannel(channel, pageStart_, cells_) >= 0; }

  // The page rules. None of them takes a lock: each engine guards them with
  // its own.
  // Sets everything at once (an engine opening its source).
  void Place(LayoutKind kind, int pageStart, int selected);
  // A channel becomes the selected one; the page starts at it, except in
  // Sixteen, where it starts at 0. False for a channel out of range.
  bool SelectChannel(int channel);
  // A channel shown on the page becomes the selected one; the page stays
  // where it is. False for a channel that is not on the page.
  bool SelectOnPage(int channel);
  // A new layout; the page goes to the selected channel's group.
  void SetLayout(LayoutKind kind);
  // A new layout after a source was opened: page and selection both go to
  // the start of the selected channel's group (0 in Sixteen).
  void ResetLayout(LayoutKind kind);
  // Cuts the output's window into the layout's tiles. Without an output (or
  // when it cannot tell the size) the last size is kept.
  void ComputeTileRects();

  // Draws one channel's tile under the draw lock: nothing when the channel is
  // not on the page, an empty tile without a playable picture. Returns 0 when
  // the output could not draw, 1 otherwise.
  int DrawTile(int channel, const uint8_t* frame, int width, int height);
  int DrawTile(int channel, const TilePicture& picture) {
    return DrawTile(channel, picture.frame, picture.width, picture.height);
  }
  // Redraws the page: the selected channel in One, every position otherwise.
  void Repaint(const std::function<TilePicture(int channel)>& pictureOf);

  // Held while a tile is drawn.
  std::recursive_mutex& DrawLock() { return drawLock_; }

 private:
  ITileOutput* output_;
  uint32_t emptyColour_;
  std::recursive_mutex drawLock_;
  LayoutKind layout_ = LayoutKind::Four;
  int cells_ = 4;
  int pageStart_ = 0;
  int selected_ = 0;
  TileRects tiles_{};
  int windowWidth_ = 0;
  int windowHeight_ = 0;
  TileRects composedTiles_{};
  int composedWidth_ = 0;
  int composedHeight_ = 0;
};

}  // namespace player
