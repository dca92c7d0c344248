// CPaintedArea: a dialog control whose painting its owner does (the
// preview area: a dark fill while nothing is shown or a backup runs,
// DirectDraw tiles otherwise).
#pragma once
#include <functional>

#include "framework/gdi.h"
#include "framework/wnd.h"

namespace backup {

class CPaintedArea : public framework::CWnd {
 public:
  std::function<void(HDC dc, const RECT& client)> paint;

 protected:
  void OnPaint() {
    framework::PaintDc dc(hwnd_);
    RECT client{};
    GetClientRect(&client);
    if (paint) paint(dc, client);
  }
  BOOL OnEraseBkgnd(HDC) { return TRUE; }

  DECLARE_MESSAGE_MAP()
};

}  // namespace backup
