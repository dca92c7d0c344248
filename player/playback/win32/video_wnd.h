// CVideoWnd: the child window that shows the tiles of the active engine and
// turns clicks into channel selection and zoom (Windows build only).
#pragma once

#include <windows.h>

#include <atomic>
#include <functional>

#include "framework/wnd.h"
#include "player/playback/video_window_logic.h"

namespace player {

// Posted to the parent after a double click changed the layout.
constexpr UINT WM_UPDATE_CHANNELS = WM_USER + 2;

class CVideoWnd : public framework::CWnd {
 public:
  static constexpr const char* kClassName = "LumenoVideoWnd";

  // activeEngine: the engine the main window drives (null when none).
  // fullScreen: the player's full-screen flag; leaveFullScreen restores
  // the normal window layout.
  CVideoWnd(std::function<IVideoEngine*()> activeEngine, std::atomic<bool>& fullScreen,
            std::function<void()> leaveFullScreen);

  BOOL Create(framework::CWnd* parent, const RECT& rect, UINT id);
  VideoWindowLogic& Logic() { return logic_; }

  void OnPaint();
  void OnLButtonDown(UINT flags, POINT point);
  void OnLButtonDblClk(UINT flags, POINT point);
  void OnRButtonUp(UINT flags, POINT point);

  DECLARE_MESSAGE_MAP()

 private:
  std::function<IVideoEngine*()> activeEngine_;
  std::atomic<bool>& fullScreen_;
  std::function<void()> leaveFullScreen_;
  VideoWindowLogic logic_;
};

}  // namespace player
