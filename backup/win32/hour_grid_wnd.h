// CHourGridWnd: the grid of 16 channels by 24 hours of the shown day. A cell
// is coloured when its channel has video in an event starting in its hour:
// blue when none of the hour's events is ticked, red when all are, green
// when some are; the row under the mouse is drawn in lighter colours.
// Dragging over hour rows ticks them (the dialog does the ticking).
#pragma once
#include <array>
#include <cstdint>
#include <functional>

#include "framework/wnd.h"

namespace backup {

enum class HourState { kNone, kPartly, kAll };

class CHourGridWnd : public framework::CWnd {
 public:
  // The dialog's answer for an hour, and what a finished drag does.
  std::function<HourState(int hour)> hourState;
  std::function<void(int fromHour, int toHour)> onDrag;
  std::function<bool()> enabled;  // false while a backup runs

  void SetCells(const std::array<uint16_t, 24>& cells);
  // Hour row under a point of the client area; -1 outside the hour rows.
  int HourAt(POINT p) const;

 protected:
  void OnPaint();
  void OnLButtonDown(UINT flags, POINT p);
  void OnLButtonUp(UINT flags, POINT p);
  void OnMouseMove(UINT flags, POINT p);
  BOOL OnEraseBkgnd(HDC) { return TRUE; }
  LRESULT OnMouseLeave(WPARAM, LPARAM);

  DECLARE_MESSAGE_MAP()

 private:
  void Geometry(int& columnWidth, int& rowHeight) const;
  void Paint(HDC dc, const RECT& client);
  bool Hovered(int hour) const;

  std::array<uint16_t, 24> cells_{};
  int pressed_ = -1;  // hour row where a drag started
  int current_ = -1;  // hour row under the mouse during a drag
  int hovered_ = -1;  // hour row under the mouse, no drag
  bool capturing_ = false;
};

}  // namespace backup
