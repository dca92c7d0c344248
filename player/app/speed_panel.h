// The time and speed panel under the video window: "bmp\back_panel.bmp"
// with the engine's time and speed in blue, copied to the main window at
// (457, 632) (Windows build only). Each engine keeps one.
#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "framework/gdi.h"
#include "player/shared/tbitmap.h"
#include "player/playback/player_time.h"

namespace player {

class SpeedPanelPainter {
 public:
  SpeedPanelPainter() = default;
  SpeedPanelPainter(const SpeedPanelPainter&) = delete;
  SpeedPanelPainter& operator=(const SpeedPanelPainter&) = delete;

  // Loads the panel bitmap once from the program folder.
  bool Load(const std::string& programFolder);
  // Draws nothing without the bitmap.
  void Draw(HWND mainWindow, const storage::SystemTime& time, float speed);

  static constexpr int kLeft = 457;
  static constexpr int kTop = 632;

 private:
  TBitmap panel_;
  bool loaded_ = false;
  // The panel is composed here, created on first use with the panel's size.
  std::unique_ptr<framework::MemoryDc> memory_;
};

}  // namespace player
