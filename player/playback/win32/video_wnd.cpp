/*
 * Paints the video area and hands mouse clicks to VideoWindowLogic. The active engine is asked for
 * anew at each paint or left click, so no engine pointer is kept between messages. A double click
 * that changes something is reported to the parent by a posted message, and a right click ends
 * full screen.
 */
#include "player/playback/win32/video_wnd.h"

#include "framework/gdi.h"

namespace player {

BEGIN_MESSAGE_MAP(CVideoWnd, framework::CWnd)
ON_WM_PAINT()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONDBLCLK()
ON_WM_RBUTTONUP()
END_MESSAGE_MAP()

CVideoWnd::CVideoWnd(std::function<IVideoEngine*()> activeEngine, std::atomic<bool>& fullScreen,
                     std::function<void()> leaveFullScreen)
    : activeEngine_(std::move(activeEngine)), fullScreen_(fullScreen), leaveFullScreen_(std::move(leaveFullScreen)) {}

BOOL CVideoWnd::Create(framework::CWnd* parent, const RECT& rect, UINT id) {
  // Without CS_DBLCLKS Windows would send no WM_LBUTTONDBLCLK, and zooming by double click would
  // stop working.
  RegisterWindowClass(kClassName, CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW, GetSysColorBrush(COLOR_WINDOW), nullptr,
                      LoadCursor(nullptr, IDC_ARROW));
  return CreateEx(WS_EX_CLIENTEDGE, kClassName, "", WS_CHILD | WS_VISIBLE, rect, parent, id);
}

void CVideoWnd::OnPaint() {
  IVideoEngine* engine = activeEngine_ ? activeEngine_() : nullptr;
  // With no engine, a closed one or one busy exporting, the window fills itself with a plain dark
  // colour instead.
  const bool engineDraws = engine && engine->IsOpened() && !engine->IsExporting();
  {
    // The engine draws through its own output, after the paint has ended.
    const framework::PaintDc dc(hwnd_);
    if (!engineDraws) {
      RECT client;
      ::GetClientRect(hwnd_, &client);
      FillRect(dc, &client, framework::Brush::Solid(RGB(30, 0, 0)));
    }
  }
  if (engineDraws) engine->Repaint();
}

void CVideoWnd::OnLButtonDown(UINT, POINT point) {
  logic_.LeftButtonDown(activeEngine_ ? activeEngine_() : nullptr, point.x, point.y);
}

void CVideoWnd::OnLButtonDblClk(UINT, POINT point) {
  if (logic_.LeftDoubleClick(activeEngine_ ? activeEngine_() : nullptr, point.x, point.y)) {
    if (HWND parent = ::GetParent(hwnd_)) ::PostMessageA(parent, WM_UPDATE_CHANNELS, 0, 0);
  }
}

void CVideoWnd::OnRButtonUp(UINT, POINT) {
  // The exchange reads and clears the flag in one step, so the layout is restored once for each
  // time it was set.
  if (fullScreen_.exchange(false) && leaveFullScreen_) leaveFullScreen_();
}

}  // namespace player
