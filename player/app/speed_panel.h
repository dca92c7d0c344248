// The time and speed panel under the video window: "bmp\back_panel.bmp"
// with the engine's time and speed in blue, copied to the main window at
// (457, 632) (Windows build only). Each engine keeps one.
#pragma once

#include <windows.h>

#include <string>

#include "player/shared/tbitmap.h"
#include "player/playback/player_time.h"

namespace player {

class SpeedPanelPainter {
 public:
  SpeedPanelPainter() = default;
  ~SpeedPanelPainter();
  SpeedPanelPainter(const SpeedPanelPainter&) = delete;
  SpeedPanelPainter& operator=(const SpeedPanelPainter&) = delete;

  // Loads the panel bitmap once from the program folder.
  bool Load(const std::string& programFolder);
  // Draws nothing without the bitmap.
  void Draw(HWND mainWindow, const CivilTime& time, float speed);

  static constexpr int kLeft = 457;
  static constexpr int kTop = 632;

 private:
  TBitmap panel_;
  bool loaded_ = false;
  HDC memory_ = nullptr;
  HBITMAP bitmap_ = nullptr;
  HGDIOBJ previous_ = nullptr;
};

}  // namespace player
