/*
 * Draws a skinned button into its parent and turns the parent's mouse messages into clicks. Each
 * handler hit-tests the point, lets SkinButtonState decide, and passes the resulting Effect to
 * Apply, which carries out capture, cursor, repaint and command. Create must come first, as the
 * parent, module and rectangle are used throughout.
 */
#include "enhancer/win32/skin_button.h"

namespace enhancer {

BOOL CSkinButton::Create(HWND parent, HMODULE module, const RECT& rect, const RECT& secondRect, UINT commandId) {
  parent_ = parent;
  module_ = module;
  rect_ = rect;
  secondRect_ = secondRect;
  commandId_ = commandId;
  return TRUE;
}

BOOL CSkinButton::SetBitmaps(const std::string& up, const std::string& down, const std::string& over,
                             const std::string& unavailable) {
  state_.SetBitmaps(up, down, over, unavailable);
  return TRUE;
}

BOOL CSkinButton::SetBitmapStem(const std::string& stem) {
  return SetBitmaps(stem + "_UP", stem + "_DW", stem + "_ON", stem + "_UN");
}

const SkinBitmap& CSkinButton::Current() const {
  // The bitmap is reloaded just when the state names another one, because hit tests on mouse moves
  // ask for it often.
  if (bitmapName_ != state_.Current()) {
    bitmap_ = SkinBitmap(module_, state_.Current());
    bitmapName_ = state_.Current();
  }
  return bitmap_;
}

void CSkinButton::Draw(HDC dc) {
  state_.NameToDraw();
  Paint(dc);
}

void CSkinButton::Paint(HDC dc) { DrawSkinBitmap(dc, rect_, Current()); }

BOOL CSkinButton::HitTest(int x, int y) const {
  const POINT p{x, y};
  if (!::PtInRect(&rect_, p)) return FALSE;
  // Client coordinates become bitmap coordinates: with rect_.left at 40, x = 45 reads column 5. A
  // bitmap that is smaller than the rectangle or did not load gives CLR_INVALID, which counts as a
  // miss.
  const COLORREF colour = Current().PixelAt(x - rect_.left, y - rect_.top);
  return colour != RGB(0, 0, 0) && colour != CLR_INVALID;
}

void CSkinButton::Apply(const SkinButtonState::Effect& effect) {
  if (effect.capture) ::SetCapture(parent_);
  if (effect.arrowCursor) ::SetCursor(::LoadCursor(nullptr, IDC_ARROW));
  if (effect.repaint) Invalidate();
  // Posted, not sent, so the command runs after this mouse message has been dealt with.
  if (effect.command) ::PostMessageA(parent_, WM_COMMAND, MAKEWPARAM(commandId_, 0), 0);
  // Capture that has meanwhile passed to another window is left alone.
  if (effect.releaseCapture && ::GetCapture() == parent_) ::ReleaseCapture();
}

void CSkinButton::OnLButtonDown(UINT, int x, int y) { Apply(state_.OnLButtonDown(HitTest(x, y) != FALSE)); }

void CSkinButton::OnLButtonUp(UINT, int x, int y) {
  // The hit is judged on the bitmap shown while pressed.
  const bool hit = HitTest(x, y) != FALSE;
  Apply(state_.OnLButtonUp(hit));
}

void CSkinButton::OnMouseMove(UINT flags, int x, int y) {
  Apply(state_.OnMouseMove(HitTest(x, y) != FALSE, flags == MK_LBUTTON));
}

void CSkinButton::Enable(BOOL enable) {
  POINT cursor{};
  ::GetCursorPos(&cursor);
  ::ScreenToClient(parent_, &cursor);
  // Here the cursor counts as over the button anywhere in the rectangle, black pixels included.
  Apply(state_.Enable(enable != FALSE, ::PtInRect(&rect_, cursor) != FALSE));
}

void CSkinButton::SetLatched(BOOL latched) { Apply(state_.SetLatched(latched != FALSE)); }

void CSkinButton::Invalidate() {
  if (parent_) ::InvalidateRect(parent_, &rect_, FALSE);
}

}  // namespace enhancer
