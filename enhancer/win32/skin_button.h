// CSkinButton: a windowless button drawn from four named bitmaps of the skin
// library (UP, DW, ON, UN) into its parent. The parent forwards its paint and
// mouse messages; a click (press and release on the button) posts WM_COMMAND
// with the button's id. Black pixels of the bitmap take no click, magenta
// pixels show the parent's background.
#pragma once
#include <windows.h>

#include <string>

#include "enhancer/skin_button_state.h"
#include "enhancer/win32/skin_paint.h"

namespace enhancer {

class CSkinButton {
 public:
  CSkinButton() = default;
  CSkinButton(const CSkinButton&) = delete;
  CSkinButton& operator=(const CSkinButton&) = delete;

  // rect and second rect: parent client coordinates (callers pass the same twice).
  BOOL Create(HWND parent, HMODULE module, const RECT& rect, const RECT& secondRect, UINT commandId);
  BOOL SetBitmaps(const std::string& up, const std::string& down, const std::string& over,
                  const std::string& unavailable);
  // Four names from one stem: stem + "_UP", "_DW", "_ON", "_UN".
  BOOL SetBitmapStem(const std::string& stem);

  // Draws the button as a whole (its rest or unavailable bitmap).
  void Draw(HDC dc);
  // Draws the current bitmap; nothing when it does not load.
  void Paint(HDC dc);
  // On the button and not on a black pixel of its current bitmap.
  BOOL HitTest(int x, int y) const;

  void OnLButtonDown(UINT flags, int x, int y);
  void OnLButtonUp(UINT flags, int x, int y);
  void OnMouseMove(UINT flags, int x, int y);
  void Enable(BOOL enable);
  void SetLatched(BOOL latched);
  void Invalidate();

  BOOL IsEnabled() const { return state_.IsEnabled(); }
  const std::string& CurrentBitmap() const { return state_.Current(); }
  int GetState() const { return state_.GetState(); }
  const RECT& Rect() const { return rect_; }
  UINT CommandId() const { return commandId_; }

 private:
  void Apply(const SkinButtonState::Effect& effect);
  const SkinBitmap& Current() const;

  HWND parent_ = nullptr;
  HMODULE module_ = nullptr;
  RECT rect_{};
  RECT secondRect_{};
  UINT commandId_ = 0;
  SkinButtonState state_;
  // The current bitmap, kept while its name stays the same.
  mutable SkinBitmap bitmap_;
  mutable std::string bitmapName_;
};

}  // namespace enhancer
