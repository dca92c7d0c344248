/*
 * Converts a tile's YUY2 picture to 24-bit RGB and stretches it straight onto the window's DC.
 * DrawDib is opened on the first draw and kept until destruction. The RGB buffer is a member too,
 * so later draws can reuse its memory. A tile without a usable picture is filled with the empty
 * colour, and the channel label goes on last in both cases.
 */
#include "player/playback/win32/gdi_tile_output.h"

#include <algorithm>
#include <cstring>

#include "framework/gdi.h"
#include "player/shared/dib_info_win32.h"
#include "player/shared/win32/draw_channel_label.h"

namespace player {

GdiTileOutput::~GdiTileOutput() {
  if (drawDib_) DrawDibClose(drawDib_);
}

bool GdiTileOutput::GetClientSize(int& width, int& height) {
  RECT r;
  if (!window_ || !GetClientRect(window_, &r)) return false;
  width = r.right - r.left;
  height = r.bottom - r.top;
  return true;
}

bool GdiTileOutput::GetWindowSize(int& width, int& height) {
  RECT r;
  if (!window_ || !GetWindowRect(window_, &r)) return false;
  width = r.right - r.left;
  height = r.bottom - r.top;
  return true;
}

bool GdiTileOutput::DrawTile(const TileDraw& tile) {
  // Opening is tried once; after a failure the handle stays null and later draws use
  // StretchDIBits.
  if (!drawDibTried_) {
    drawDib_ = DrawDibOpen();
    drawDibTried_ = true;
  }
  RECT client;
  GetClientRect(window_, &client);
  // A tile reaching past the client area gets a smaller target, and the whole picture is squeezed
  // into it instead of being cropped.
  RECT dest{tile.rect.left, tile.rect.top, std::min<LONG>(tile.rect.right, client.right),
            std::min<LONG>(tile.rect.bottom, client.bottom)};
  if (dest.right <= dest.left || dest.bottom <= dest.top) return true;
  const framework::ClientDc dc(window_);
  if (!dc) return false;
  // YUY2 stores pixels in pairs, so a width of 353 becomes 352, and a width of 1 becomes 0 and
  // takes the empty branch.
  const int w = tile.width & ~1, h = tile.height;
  if (tile.frame && w > 0 && h > 0) {
    // Bottom-up 24-bit rows, padded to four bytes as a DIB needs.
    const size_t packed = static_cast<size_t>(w) * 3, stride = static_cast<size_t>(DibStride(w, 24));
    rgb_.resize(stride * h);
    converter_.ToRgb24(tile.frame, rgb_.data(), w, h);
    // Rows are spread in place from the last one back, so none is overwritten before it moves. At
    // width 2, row 1 goes from byte 6 to byte 8.
    if (stride != packed)
      for (int r = h - 1; r >= 0; --r) std::memmove(rgb_.data() + stride * r, rgb_.data() + packed * r, packed);
    BITMAPINFO info = GdiBitmapInfoOf(w, h, 24);
    BITMAPINFOHEADER& header = info.bmiHeader;
    const int dw = dest.right - dest.left, dh = dest.bottom - dest.top;
    bool drawn = false;
    if (drawDib_)
      drawn = DrawDibDraw(drawDib_, dc, dest.left, dest.top, dw, dh, &header, rgb_.data(), 0, 0, w, h, 0) != FALSE;
    if (!drawn) StretchDIBits(dc, dest.left, dest.top, dw, dh, 0, 0, w, h, rgb_.data(), &info, DIB_RGB_COLORS, SRCCOPY);
  } else {
    const framework::Brush brush = framework::Brush::Solid(
        RGB((tile.emptyColour >> 16) & 0xFF, (tile.emptyColour >> 8) & 0xFF, tile.emptyColour & 0xFF));
    FillRect(dc, &dest, brush);
  }
  DrawChannelLabel(dc, dest.left, dest.top, tile.channel);
  return true;
}

}  // namespace player
