/*
 * Maps the 16 channels onto the tiles of the video window. A layout fixes the grid and the number
 * of cells, and the rectangles follow from these and the window size. A page start says which
 * channel sits in tile 0; the next ones follow and wrap from 15 to 0. The paging functions choose
 * that start or a new selection, and TileOfChannel and HitTestTile lead back to a tile.
 */
#include "player/playback/tile_layout.h"

namespace player {

int CellCount(LayoutKind kind) {
  switch (kind) {
    case LayoutKind::Four:
      return 4;
    case LayoutKind::Sixteen:
      return 16;
    case LayoutKind::Eight:
      return 8;
    case LayoutKind::Nine:
      return 9;
    case LayoutKind::Thirteen:
      return 13;
    default:
      return 1;
  }
}

// Eight and Thirteen lie on a 4 x 4 grid with one big tile: 16 - 9 + 1 = 8 and 16 - 4 + 1 = 13.
int GridSize(LayoutKind kind) {
  switch (kind) {
    case LayoutKind::Four:
      return 2;
    case LayoutKind::Nine:
      return 3;
    case LayoutKind::Sixteen:
    case LayoutKind::Eight:
    case LayoutKind::Thirteen:
      return 4;
    default:
      return 1;
  }
}

LayoutKind LayoutFromInt(int value) {
  if (value < 0 || value > 5) return LayoutKind::One;
  return static_cast<LayoutKind>(value);
}

TileRects ComputeTileRects(LayoutKind kind, int width, int height) {
  TileRects rects{};
  const int n = GridSize(kind);
  if (width <= 0 || height <= 0) return rects;
  // Whole pixels only: a width of 722 in four columns gives 180 each and leaves 2 at the right
  // edge uncovered.
  const int c = width / n;
  const int d = height / n;
  if (kind == LayoutKind::Eight || kind == LayoutKind::Thirteen) {
    const int e = kind == LayoutKind::Eight ? 3 : 2;
    int index = 0;
    for (int r = 0; r < 4; ++r) {
      for (int k = 0; k < 4; ++k) {
        if (r == 0 && k == 0) {
          rects[index++] = {0, 0, e * c, e * d};
        } else if (r < e && k < e) {
          continue;  // covered by the big tile 0
        } else {
          rects[index++] = {k * c, r * d, (k + 1) * c, (r + 1) * d};
        }
      }
    }
    return rects;
  }
  for (int r = 0; r < n; ++r)
    for (int k = 0; k < n; ++k) rects[r * n + k] = {k * c, r * d, (k + 1) * c, r * d + d};
  return rects;
}

static int ClampChannel(int ch) { return ch < 0 ? 0 : (ch >= kChannelCount ? kChannelCount - 1 : ch); }

// The big-tile layouts start at the selected channel to show it large. The others start at a
// multiple of the cell count: Nine with channel 12 starts at 9.
int PageStartForLayout(LayoutKind kind, int selected) {
  selected = ClampChannel(selected);
  switch (kind) {
    case LayoutKind::Eight:
    case LayoutKind::Thirteen:
      return selected;
    case LayoutKind::Sixteen:
      return 0;
    default: {
      const int cells = CellCount(kind);
      return cells * (selected / cells);
    }
  }
}

// Aligns the big-tile layouts too, and moves the selection to the page start: Eight with channel
// 14 gives 8 for both.
PageAndSelection ResetLayoutPage(LayoutKind kind, int selected) {
  selected = ClampChannel(selected);
  if (kind == LayoutKind::Sixteen) return {0, 0};
  const int cells = CellCount(kind);
  const int start = cells * (selected / cells);
  return {start, start};
}

// Skips pages without a present channel. In Four with channel 5 selected and only 13 present, 8 to
// 11 is passed over and 13 is returned.
int NextPageSelection(LayoutKind kind, int selected, const ChannelFlags& presence) {
  const int step = (kind == LayoutKind::Eight || kind == LayoutKind::Thirteen) ? 1 : CellCount(kind);
  int start = step * (ClampChannel(selected) / step);
  // One full turn of 16 channels at most.
  for (int looked = 0; looked < kChannelCount; looked += step) {
    bool any = false;
    for (int i = 0; i < step; ++i) any = any || presence[(start + step + i) % kChannelCount];
    if (any) {
      for (int i = 0; i < kChannelCount; ++i) {
        const int ch = (start + step + i) % kChannelCount;
        if (presence[ch]) return ch;
      }
    }
    start = (start + step) % kChannelCount;
  }
  return selected;
}

int TileOfChannel(int channel, int pageStart, int cells) {
  if (channel < 0 || channel >= kChannelCount || cells <= 0) return -1;
  // The remainder of a negative number is negative, hence the second step: channel 1 from page
  // start 14 gives -13 + 16 = tile 3.
  const int t = ((channel - pageStart) % kChannelCount + kChannelCount) % kChannelCount;
  return t < cells ? t : -1;
}

int HitTestTile(const TileRects& rects, int cells, int pageStart, const ChannelFlags& presence, int x, int y) {
  for (int t = 0; t < cells && t < kChannelCount; ++t) {
    // Tiles of absent channels cannot be hit, so a click there ends in -1.
    if (presence[ChannelOfTile(t, pageStart)] && rects[t].StrictlyContains(x, y)) return t;
  }
  return -1;
}

}  // namespace player
