// CXSliderCtrl: a small child window that paints a bitmap thumb over the
// track its owner paints, and reports dragging as WM_HSCROLL: wParam =
// (position << 16) + SB_THUMBTRACK while pressed and moving, + SB_ENDSCROLL
// at the release; lParam = the slider window.
//
// Positions may exceed 16 bits (milliseconds of an hour's file), so the
// owner reads the position with GetPos (or PositionOf the window in lParam)
// instead of from wParam's high word.
#pragma once
#include <windows.h>

#include <string>

#include "enhancer/slider_geometry.h"
#include "enhancer/win32/skin_paint.h"
#include "framework/wnd.h"

namespace enhancer {

class CXSliderCtrl : public framework::CWnd {
 public:
  static constexpr const char* kClassName = "CXSliderCtrl";

  CXSliderCtrl() = default;

  BOOL Create(DWORD style, const RECT& rect, framework::CWnd* parent, UINT id, BOOL enabled);
  // Thumb bitmaps (enabled, disabled), the thumb's rectangle in client
  // coordinates (its size is the bitmap's drawing size) and the module they
  // come from (nullptr: the program's own).
  void SetBitmaps(const std::string& enabledThumb, const std::string& disabledThumb, const RECT& thumb, HMODULE module);
  void SetRange(int minimum, int maximum, BOOL redraw = FALSE);
  void SetPos(int position);
  int GetPos() const { return position_; }
  int GetRangeMin() const { return range_.minimum; }
  int GetRangeMax() const { return range_.maximum; }
  BOOL IsDragging() const { return dragging_; }
  const RECT& ThumbRect() const { return thumb_; }
  const RECT& TrackRect() const { return track_; }
  void EnableSlider(BOOL enable);
  // A press while already dragging is ignored (the stabiliser's form).
  void SetIgnorePressWhileDragging(BOOL ignore) { ignorePressWhileDragging_ = ignore; }

  // The position of the slider window hwnd (0 when it is not a CXSliderCtrl).
  static int PositionOf(HWND hwnd);

 protected:
  LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override;

 private:
  void OnPaint();
  void OnLButtonDown(int x, int y);
  void OnMouseMove(int x);
  void OnLButtonUp();
  void PostScroll(int code);
  void MoveTo(int x);

  DWORD style_ = 0;
  BOOL enabled_ = TRUE;
  std::string enabledThumb_, disabledThumb_;
  HMODULE module_ = nullptr;
  RECT thumb_{};
  RECT track_{};
  SliderRange range_;
  int position_ = 0;
  BOOL dragging_ = FALSE;
  BOOL redrawGuard_ = TRUE;
  BOOL ignorePressWhileDragging_ = FALSE;
};

}  // namespace enhancer
