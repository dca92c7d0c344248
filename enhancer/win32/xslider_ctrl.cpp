/*
 * Keeps a position and the thumb rectangle that shows it in step. A press or drag goes through
 * MoveTo, which turns the x coordinate into a position, to SetPos, which clamps it, places the
 * thumb and repaints owner and slider. The owner learns of the drag from a posted WM_HSCROLL.
 * Create has to come before SetBitmaps, because the track is measured from the window's client
 * area.
 */
#include "enhancer/win32/xslider_ctrl.h"

#include "framework/module_info.h"

namespace enhancer {

BOOL CXSliderCtrl::Create(DWORD style, const RECT& rect, framework::CWnd* parent, UINT id, BOOL enabled) {
  style_ = style;
  enabled_ = enabled;
  // Class style 0x40, no background brush (the owner paints the track).
  if (!RegisterWindowClass(kClassName, CS_CLASSDC, nullptr, nullptr, nullptr)) return FALSE;
  return CreateEx(0, kClassName, "", WS_CHILD | WS_VISIBLE | 0x100, rect, parent, id);
}

void CXSliderCtrl::SetBitmaps(const std::string& enabledThumb, const std::string& disabledThumb, const RECT& thumb,
                              HMODULE module) {
  enabledThumb_ = enabledThumb;
  disabledThumb_ = disabledThumb;
  module_ = module ? module : framework::CurrentModule();
  thumb_ = thumb;
  RECT client{};
  if (hwnd_) GetClientRect(&client);
  // The track is inset by half a thumb at both ends, leaving room for a thumb centred on either
  // end: a client 200 wide with a thumb 20 wide gives a track from 10 to 190.
  const int half = (thumb.right - thumb.left) / 2;
  track_ = RECT{client.left + half, client.top, client.right - half, client.bottom};
  SetPos(position_);
}

void CXSliderCtrl::SetRange(int minimum, int maximum, BOOL redraw) {
  range_.minimum = minimum;
  range_.maximum = maximum;
  // Without redraw, the stored position may lie outside the new range until the next SetPos clamps
  // it.
  if (redraw) SetPos(position_);
}

void CXSliderCtrl::SetPos(int position) {
  // TRUE means free. UpdateWindow below runs the parent's paint handler before it returns, and a
  // SetPos called from there is dropped whole: its position is not stored either.
  if (!redrawGuard_) return;
  redrawGuard_ = FALSE;
  position_ = range_.Clamp(position);
  const int width = thumb_.right - thumb_.left;
  const int left = SliderThumbLeft(range_, position_, track_.left, track_.right - track_.left, width);
  if (left != thumb_.left) {
    const RECT old = thumb_;
    thumb_.left = left;
    thumb_.right = left + width;
    if (hwnd_) {
      // The owner repaints the track under the old thumb, then the new thumb is drawn.
      HWND parent = ::GetParent(hwnd_);
      RECT inParent = old;
      ::MapWindowPoints(hwnd_, parent, reinterpret_cast<POINT*>(&inParent), 2);
      ::InvalidateRect(parent, &inParent, FALSE);
      ::UpdateWindow(parent);
      ::RedrawWindow(hwnd_, &thumb_, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    }
  }
  redrawGuard_ = TRUE;
}

void CXSliderCtrl::EnableSlider(BOOL enable) {
  if (enable == enabled_) return;
  enabled_ = enable;
  if (hwnd_) ::RedrawWindow(hwnd_, &thumb_, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
}

int CXSliderCtrl::PositionOf(HWND hwnd) {
  char name[32] = {};
  ::GetClassNameA(hwnd, name, sizeof name);
  if (lstrcmpA(name, kClassName) != 0) return 0;
  auto* slider = dynamic_cast<CXSliderCtrl*>(FromHandlePermanent(hwnd));
  return slider ? slider->GetPos() : 0;
}

// The message is posted, so during a drag the owner handles it after MoveTo has run: wParam holds
// the position before the move, GetPos the one after it. The high word wraps above 65535, so
// position 70000 reads there as 4464.
void CXSliderCtrl::PostScroll(int code) {
  HWND parent = ::GetParent(hwnd_);
  const WPARAM wp = (WPARAM(unsigned(position_)) << 16) + WPARAM(code);
  ::PostMessageA(parent, WM_HSCROLL, wp, reinterpret_cast<LPARAM>(hwnd_));
}

void CXSliderCtrl::MoveTo(int x) {
  // With the mouse captured, x can lie outside the window. Such a move is ignored and the thumb
  // stays where the last accepted one put it.
  if (x < 0 || x > track_.right) return;
  SetPos(SliderPositionAt(range_, x, track_.left, track_.right - track_.left));
}

void CXSliderCtrl::OnLButtonDown(int x, int y) {
  if (!enabled_ || (ignorePressWhileDragging_ && dragging_)) return;
  // The track's right end counts as on it: a press there gives the maximum.
  const RECT track{track_.left, track_.top, track_.right + 1, track_.bottom};
  const POINT p{x, y};
  if (!::PtInRect(&track, p) && !::PtInRect(&thumb_, p)) return;
  dragging_ = TRUE;
  ::SetCapture(hwnd_);
  ::SetCursor(::LoadCursor(nullptr, IDC_HAND));
  PostScroll(SB_THUMBTRACK);  // the position before the press is applied
  MoveTo(x);
}

void CXSliderCtrl::OnMouseMove(int x) {
  if (!enabled_ || !dragging_) return;
  PostScroll(SB_THUMBTRACK);
  MoveTo(x);
}

void CXSliderCtrl::OnLButtonUp() {
  if (!enabled_ || !dragging_) return;
  dragging_ = FALSE;
  ::SetCursor(::LoadCursor(nullptr, IDC_ARROW));
  PostScroll(SB_ENDSCROLL);
  if (::GetCapture() == hwnd_) ::ReleaseCapture();
}

void CXSliderCtrl::OnPaint() {
  const framework::PaintDc dc(hwnd_);
  const SkinBitmap thumb(module_, enabled_ ? enabledThumb_ : disabledThumb_);
  if (thumb.IsLoaded()) {
    // Sized from the bitmap and not from thumb_, so the thumb is drawn unscaled.
    const RECT dest{thumb_.left, thumb_.top, thumb_.left + thumb.Width(), thumb_.top + thumb.Height()};
    DrawSkinBitmap(dc, dest, thumb);
  }
}

LRESULT CXSliderCtrl::WindowProc(UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_PAINT:
      OnPaint();
      return 0;
    case WM_ERASEBKGND:
      return 1;  // the owner's track shows through
    case WM_LBUTTONDOWN:
      // The casts keep the sign: captured coordinates are negative to the left of or above the
      // window.
      OnLButtonDown(static_cast<short>(LOWORD(lp)), static_cast<short>(HIWORD(lp)));
      return 0;
    case WM_MOUSEMOVE:
      OnMouseMove(static_cast<short>(LOWORD(lp)));
      return 0;
    case WM_LBUTTONUP:
      OnLButtonUp();
      return 0;
    case WM_SETCURSOR:
      ::SetCursor(::LoadCursor(nullptr, dragging_ ? IDC_HAND : IDC_ARROW));
      return TRUE;
    default:
      return framework::CWnd::WindowProc(msg, wp, lp);
  }
}

}  // namespace enhancer
