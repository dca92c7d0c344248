// CPlaybackApp: the player program. One instance at a time; it makes the
// main window, switches the display to 1024 x 768 and runs the message loop.
#pragma once

#include <memory>

#include "framework/win_app.h"
#include "player/app/win32/main_frame.h"

namespace player {

class CPlaybackApp : public framework::CWinApp {
 public:
  CPlaybackApp() : framework::CWinApp("Lumeno") {}
  BOOL InitInstance() override;
  int ExitInstance() override;

 private:
  std::unique_ptr<CMainFrame> frame_;
};

}  // namespace player
