/*
 * Draws a tile off screen and then copies it to its place on the primary surface. The picture is
 * stretched into the back surface first, and the label and selection frame go over it through GDI,
 * so the screen receives the finished tile in one blit. The shared lock is held for the whole of
 * DrawTile, because the engines use the same renderer and surfaces.
 */
#include "player/playback/win32/ddraw_tile_output.h"

#include "framework/gdi.h"
#include "player/shared/win32/draw_channel_label.h"

namespace player {

bool DDrawTileOutput::GetClientSize(int& width, int& height) {
  RECT r;
  if (!window_ || !GetClientRect(window_, &r)) return false;
  width = r.right - r.left;
  height = r.bottom - r.top;
  return true;
}

bool DDrawTileOutput::GetWindowSize(int& width, int& height) {
  RECT r;
  if (!window_ || !GetWindowRect(window_, &r)) return false;
  width = r.right - r.left;
  height = r.bottom - r.top;
  return true;
}

bool DDrawTileOutput::DrawTile(const TileDraw& tile) {
  std::lock_guard<std::mutex> guard(shared_.lock);
  if (!shared_.renderer || rendererWindow_ != window_) {
    shared_.renderer = std::make_unique<CDDrawRenderer>();
    shared_.renderer->Create(window_, 720, 576, true, CDDrawRenderer::kRgb565);
    rendererWindow_ = window_;
  }
  CDDrawRenderer& r = *shared_.renderer;
  if (!r.HasSurfaces()) return false;
  r.RestoreIfLost();

  const int tw = tile.rect.Width(), th = tile.rect.Height();
  // A tile without area counts as drawn, not as a failure.
  if (tw <= 0 || th <= 0) return true;
  // Tiles are in client coordinates: the window's edge is not drawn over.
  POINT origin{0, 0};
  // The primary surface uses screen coordinates: with the client origin at (100, 50), a tile at
  // left 320, top 0 lands at (420, 50).
  ClientToScreen(window_, &origin);
  RECT target{origin.x + tile.rect.left, origin.y + tile.rect.top, origin.x + tile.rect.right,
              origin.y + tile.rect.bottom};
  RECT back{0, 0, tw, th};

  if (tile.frame) {
    r.UploadYuy2(tile.frame, tile.width, tile.height);
    RECT src{0, 0, std::min(tile.width, r.SourceWidth()), std::min(tile.height, r.SourceHeight())};
    r.Back()->Blt(&back, r.Source(), &src, DDBLT_WAIT, nullptr);
  }
  HDC dc = nullptr;
  if (SUCCEEDED(r.Back()->GetDC(&dc))) {
    if (!tile.frame) {
      const COLORREF colour =
          RGB((tile.emptyColour >> 16) & 0xFF, (tile.emptyColour >> 8) & 0xFF, tile.emptyColour & 0xFF);
      // COLORREF keeps red in the low byte, so 0x00RRGGBB has to be taken apart and rebuilt.
      FillRect(dc, &back, framework::Brush::Solid(colour));
    }
    DrawChannelLabel(dc, 0, 0, tile.channel);
    if (tile.selected) {
      const framework::Brush red = framework::Brush::Solid(RGB(255, 0, 0));
      RECT frame{1, 1, tw - 1, th - 1};
      FrameRect(dc, &frame, red);
      InflateRect(&frame, -1, -1);
      FrameRect(dc, &frame, red);
    }
    // The surface is locked while its DC is out, so the DC must be released before the blit below.
    r.Back()->ReleaseDC(dc);
  }
  r.Primary()->Blt(&target, r.Back(), &back, DDBLT_WAIT, nullptr);
  return true;
}

}  // namespace player
