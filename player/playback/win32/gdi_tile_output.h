// Tile drawing through GDI: DrawDib, or StretchDIBits when no DrawDib handle
// could be opened. The event dialog's preview player draws this way; it
// draws no selection frame (Windows build only).
#pragma once

#include <windows.h>
#include <vfw.h>

#include <vector>

#include "player/playback/playback_seams.h"
#include "storage/yuy2_converter.h"

namespace player {

class GdiTileOutput : public ITileOutput {
 public:
  explicit GdiTileOutput(HWND window) : window_(window) {}
  ~GdiTileOutput() override;
  bool GetClientSize(int& width, int& height) override;
  bool GetWindowSize(int& width, int& height) override;
  bool DrawTile(const TileDraw& tile) override;
  bool UsesDrawDib() const { return drawDib_ != nullptr; }
  // For tests: behave as if DrawDib could not be opened.
  void DisableDrawDib() { drawDibTried_ = true; }

 private:
  HWND window_;
  HDRAWDIB drawDib_ = nullptr;
  bool drawDibTried_ = false;
  storage::CYuy2Converter converter_;
  std::vector<uint8_t> rgb_;
};

}  // namespace player
