/*
 * Keeps one line of text in a popup that sizes itself to fit and hides when the mouse moves over
 * it. ShowAt stores the text and corner, lets Layout measure and place the window, then shows it
 * and paints at once; OnPaint draws from the stored text. Create has to come first: without a
 * window ShowAt and Hide do nothing.
 */
#include "player/app/win32/tooltip_wnd.h"

#include <algorithm>

#include "framework/gdi.h"

namespace player {

BEGIN_MESSAGE_MAP(CToolTipWnd, framework::CWnd)
ON_WM_PAINT()
ON_WM_MOUSEMOVE()
END_MESSAGE_MAP()

bool CToolTipWnd::Create(framework::CWnd* owner) {
  // No cursor of its own: the arrow of the window below stays.
  if (!RegisterWindowClass(kClassName, CS_DBLCLKS, ::GetSysColorBrush(COLOR_BTNFACE), nullptr,
                           ::LoadCursor(nullptr, IDC_ARROW)))
    return false;
  const RECT rect{0, 0, 10, 10};
  return CreateEx(0, kClassName, "ToolTip", WS_POPUP | WS_CLIPCHILDREN, rect, owner, 0) != FALSE;
}

void CToolTipWnd::ShowAt(const std::string& text, int x, int y) {
  if (!hwnd_) return;
  text_ = text.substr(0, kTextLimit);
  x_ = std::max(0, x);
  y_ = std::max(0, y);
  Layout();
  ::ShowWindow(hwnd_, SW_SHOWNOACTIVATE);
  ::UpdateWindow(hwnd_);
}

void CToolTipWnd::Hide() {
  if (hwnd_ && ::IsWindowVisible(hwnd_)) ::ShowWindow(hwnd_, SW_HIDE);
}

// A text measuring 60 by 13 gives a window of 68 by 21, which leaves 4 pixels on each side of the
// centred line. The move itself repaints nothing, so the whole client area is invalidated
// afterwards.
void CToolTipWnd::Layout() {
  framework::ClientDc dc(hwnd_);
  SIZE extent{};
  if (dc) ::GetTextExtentPoint32A(dc, text_.c_str(), static_cast<int>(text_.size()), &extent);
  ::SetWindowPos(hwnd_, HWND_TOP, x_, y_, extent.cx + 8, extent.cy + 8, SWP_NOACTIVATE | SWP_NOREDRAW);
  ::InvalidateRect(hwnd_, nullptr, TRUE);
}

void CToolTipWnd::Draw(HDC dc) {
  RECT client;
  ::GetClientRect(hwnd_, &client);
  ::FillRect(dc, &client, ::GetSysColorBrush(COLOR_BTNFACE));
  ::FrameRect(dc, &client, framework::Brush::Solid(RGB(5, 5, 5)));
  ::SetBkMode(dc, TRANSPARENT);
  ::SetTextColor(dc, ::GetSysColor(COLOR_BTNTEXT));
  ::DrawTextA(dc, text_.c_str(), static_cast<int>(text_.size()), &client, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
}

void CToolTipWnd::OnPaint() {
  const framework::PaintDc dc(hwnd_);
  if (dc) Draw(dc);
}

void CToolTipWnd::OnMouseMove(UINT, POINT) { Hide(); }

}  // namespace player
