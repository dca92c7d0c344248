// Tile drawing of a playback engine through the player's one shared
// DirectDraw renderer (Windows build only).
#pragma once

#include <windows.h>

#include <memory>
#include <mutex>

#include "player/shared/win32/ddraw_renderer.h"
#include "player/playback/playback_seams.h"

namespace player {

// The renderer both engines draw with, and the lock that guards it.
struct SharedRenderer {
  std::mutex lock;
  std::unique_ptr<CDDrawRenderer> renderer;
};

class DDrawTileOutput : public ITileOutput {
 public:
  DDrawTileOutput(SharedRenderer& shared, HWND window) : shared_(shared), window_(window) {}
  void SetWindow(HWND window) { window_ = window; }
  bool GetClientSize(int& width, int& height) override;
  bool GetWindowSize(int& width, int& height) override;
  bool DrawTile(const TileDraw& tile) override;

 private:
  SharedRenderer& shared_;
  HWND window_;
  // The window this engine last created the shared renderer for.
  HWND rendererWindow_ = nullptr;
};

}  // namespace player
