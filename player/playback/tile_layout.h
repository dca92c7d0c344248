// Tile layouts of the video window and the paging rules both playback
// engines and the main window share.
#pragma once

#include <array>
#include <cstdint>

#include "storage/channel_count.h"

namespace player {

enum class LayoutKind : int32_t { One = 0, Four = 1, Sixteen = 2, Eight = 3, Nine = 4, Thirteen = 5 };

enum class ActiveSource : int32_t { None = -1, RecorderDisk = 0, Reserved = 1, RecordFolder = 2 };

// The recorder's channel count, spelt in the player's namespace.
using storage::kChannelCount;

struct TileRect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  int32_t Width() const { return right - left; }
  int32_t Height() const { return bottom - top; }
  // Strict containment: a click exactly on a border selects nothing.
  bool StrictlyContains(int x, int y) const { return left < x && x < right && top < y && y < bottom; }
  bool operator==(const TileRect& o) const {
    return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
  }
};

using TileRects = std::array<TileRect, kChannelCount>;
using ChannelFlags = std::array<bool, kChannelCount>;

// Cells shown at once (1, 4, 16, 8, 9, 13); unknown values count as One.
int CellCount(LayoutKind kind);
// The window is cut into n x n equal cells.
int GridSize(LayoutKind kind);
LayoutKind LayoutFromInt(int value);

// Cuts a window of width x height into the tiles of the layout; tiles beyond
// the cell count stay zero.
TileRects ComputeTileRects(LayoutKind kind, int width, int height);

// Page start when an engine switches to `kind` (the selected channel is kept).
int PageStartForLayout(LayoutKind kind, int selected);

// After a source is opened: page start and selected channel for `kind`.
struct PageAndSelection {
  int pageStart;
  int selected;
};
PageAndSelection ResetLayoutPage(LayoutKind kind, int selected);

// The layout button pressed again: the channel to select next, paging past
// groups that have neither video nor audio. Returns `selected` unchanged when
// no channel has anything.
int NextPageSelection(LayoutKind kind, int selected, const ChannelFlags& presence);

// Tile index of channel on a page, or -1 when the channel is not on it.
int TileOfChannel(int channel, int pageStart, int cells);
// Channel shown in tile t of a page.
inline int ChannelOfTile(int tile, int pageStart) { return (pageStart + tile) % kChannelCount; }

// First tile (in page order) whose channel is present and whose rectangle
// strictly contains the point; -1 when none.
int HitTestTile(const TileRects& rects, int cells, int pageStart, const ChannelFlags& presence, int x, int y);

}  // namespace player
