/*
 * Paints a table of hour rows and channel columns and turns mouse drags over it into an hour
 * range. SetCells stores one bit mask per hour, while the tick state of a row is asked from
 * hourState during painting, so changed ticks show only after the window is invalidated. Button
 * down, move and up share pressed_, current_ and capturing_; hovered_ gives the highlight when no
 * drag runs. Painting and hit testing both measure through Geometry, so the row drawn is the row
 * hit.
 */
#include "backup/win32/hour_grid_wnd.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "framework/gdi.h"

namespace backup {

namespace {
const COLORREF kBackground = RGB(255, 255, 255);
const COLORREF kHeader = RGB(197, 197, 197);
const COLORREF kRecorded = RGB(0, 0, 150);
const COLORREF kAllTicked = RGB(150, 0, 0);
const COLORREF kPartlyTicked = RGB(0, 200, 0);
const COLORREF kHoverEmpty = RGB(0, 255, 255);
const COLORREF kHoverRecorded = RGB(0, 150, 150);
const COLORREF kHoverAll = RGB(255, 150, 150);
const COLORREF kHoverPartly = RGB(150, 255, 150);
}  // namespace

BEGIN_MESSAGE_MAP(CHourGridWnd, framework::CWnd)
ON_WM_PAINT()
ON_WM_ERASEBKGND()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_WM_MOUSEMOVE()
ON_MESSAGE(WM_MOUSELEAVE, OnMouseLeave)
END_MESSAGE_MAP()

LRESULT CHourGridWnd::OnMouseLeave(WPARAM, LPARAM) {
  // A drag keeps its own highlight, so leaving the window clears only the plain hover row.
  if (!capturing_ && hovered_ >= 0) {
    hovered_ = -1;
    Invalidate(FALSE);
  }
  return 0;
}

void CHourGridWnd::SetCells(const std::array<uint16_t, 24>& cells) {
  cells_ = cells;
  // Before the window exists the masks are only stored, and the first paint picks them up.
  if (hwnd_) Invalidate(FALSE);
}

void CHourGridWnd::Geometry(int& columnWidth, int& rowHeight) const {
  RECT r{};
  GetClientRect(&r);
  // The width holds a header and 16 channels, the height a header and 24 hours (0.04 is 1/25). A
  // client of 415 by 507 gives columns of 24 and rows of 20.
  columnWidth = int(std::lround(double(r.right - 7) / 17.0));
  rowHeight = int(std::lround(double(r.bottom - 7) * 0.04));
  // At least one pixel each, because the hit tests divide by the row height.
  columnWidth = std::max(columnWidth, 1);
  rowHeight = std::max(rowHeight, 1);
}

int CHourGridWnd::HourAt(POINT p) const {
  int cw = 0, rh = 0;
  Geometry(cw, rh);
  RECT r{};
  GetClientRect(&r);
  if (p.x < cw + 7 || p.x >= r.right || p.y < rh) return -1;
  // Row 0 is the header, hence the minus one: with rows of 20, y = 65 gives 3 - 1 = hour 2.
  const int hour = p.y / rh - 1;
  return hour >= 0 && hour < 24 ? hour : -1;
}

bool CHourGridWnd::Hovered(int hour) const {
  // The drag may run upwards, so the ends are ordered first: pressed 9 and current 5 highlight
  // hours 5 to 9.
  if (capturing_ && pressed_ >= 0 && current_ >= 0)
    return hour >= std::min(pressed_, current_) && hour <= std::max(pressed_, current_);
  return hour == hovered_;
}

void CHourGridWnd::Paint(HDC dc, const RECT& client) {
  int cw = 0, rh = 0;
  Geometry(cw, rh);
  ::FillRect(dc, &client, framework::Brush::Solid(kBackground));
  RECT headerRow{0, 0, client.right, rh};
  RECT headerColumn{0, 0, cw + 7, client.bottom};
  const framework::Brush header = framework::Brush::Solid(kHeader);
  ::FillRect(dc, &headerRow, header);
  ::FillRect(dc, &headerColumn, header);

  HFONT font = ::CreateFontA(-15, 0, 0, 0, FW_BOLD, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, "Times New Roman");
  {
    // The inner block ends this selection before DeleteObject, as a font must not be deleted while
    // a DC still holds it.
    const framework::SelectedObject selectFont(dc, font);
    ::SetBkMode(dc, TRANSPARENT);
    ::SetTextColor(dc, RGB(0, 0, 0));
    ::TextOutA(dc, 0, 1, " H\\CH", 5);
    char text[8];
    for (int r = 1; r <= 24; ++r) {
      ::MoveToEx(dc, 0, r * rh, nullptr);
      ::LineTo(dc, client.right, r * rh);
      const int n = std::snprintf(text, sizeof text, "%02d", r - 1);
      ::TextOutA(dc, 7, r * rh + 1, text, n);
    }
    for (int c = 1; c <= 16; ++c) {
      ::MoveToEx(dc, c * cw + 7, 0, nullptr);
      ::LineTo(dc, c * cw + 7, client.bottom);
      const int n = std::snprintf(text, sizeof text, "%02d", c);
      ::TextOutA(dc, c * cw + 12, 1, text, n);
    }
    for (int h = 0; h < 24; ++h) {
      const HourState state = hourState ? hourState(h) : HourState::kNone;
      const bool hover = Hovered(h);
      for (int c = 0; c < 16; ++c) {
        // Bit c belongs to the column headed c + 1, so a mask of 0x0005 fills channels 01 and 03.
        const bool recorded = (cells_[size_t(h)] >> c) & 1;
        COLORREF colour;
        if (!recorded) {
          if (!hover) continue;
          colour = kHoverEmpty;
        } else if (state == HourState::kAll) {
          colour = hover ? kHoverAll : kAllTicked;
        } else if (state == HourState::kPartly) {
          colour = hover ? kHoverPartly : kPartlyTicked;
        } else {
          colour = hover ? kHoverRecorded : kRecorded;
        }
        // Inset to keep the grid lines visible: with columns of 24 and rows of 20 the first cell
        // spans x 32 to 54 and y 21 to 39, between lines at 31 and 55, 20 and 40.
        RECT cell{cw * (c + 1) + 8, rh * (h + 1) + 1, cw * (c + 2) + 6, rh * (h + 2) - 1};
        ::FillRect(dc, &cell, framework::Brush::Solid(colour));
      }
    }
  }
  ::DeleteObject(font);
}

void CHourGridWnd::OnPaint() {
  framework::PaintDc paint(hwnd_);
  RECT client{};
  GetClientRect(&client);
  framework::MemoryDc memory(paint, framework::Bitmap::Compatible(paint, client.right, client.bottom));
  // Without a bitmap the grid is painted straight to the window, which may flicker but is
  // complete.
  if (!memory.HasBitmap()) {
    Paint(paint, client);
    return;
  }
  Paint(memory, client);
  ::BitBlt(paint, 0, 0, client.right, client.bottom, memory, 0, 0, SRCCOPY);
}

void CHourGridWnd::OnLButtonDown(UINT, POINT p) {
  if (enabled && !enabled()) return;
  const int hour = HourAt(p);
  if (hour < 0) return;
  ::SetCapture(hwnd_);
  capturing_ = true;
  // Both ends start on the same row, so a click without movement reports a range of one hour.
  pressed_ = current_ = hour;
  Invalidate(FALSE);
}

void CHourGridWnd::OnLButtonUp(UINT, POINT p) {
  if (!capturing_) return;
  ::ReleaseCapture();
  capturing_ = false;
  int hour = HourAt(p);
  if (hour < 0) {
    // Released outside the rows: the nearest row.
    int cw = 0, rh = 0;
    Geometry(cw, rh);
    // Rows above the grid become hour 0 and rows below it hour 23, while a release beside a row
    // keeps that row.
    hour = std::clamp(int(p.y) / rh - 1, 0, 23);
  }
  const int from = pressed_;
  pressed_ = current_ = -1;
  // The hours go out in drag order, so the first may be the larger: dragging from 9 up to 5 calls
  // onDrag(9, 5).
  if (onDrag && from >= 0) onDrag(from, hour);
  Invalidate(FALSE);
}

void CHourGridWnd::OnMouseMove(UINT, POINT p) {
  if (enabled && !enabled()) return;
  const int hour = HourAt(p);
  if (capturing_) {
    // Outside the rows the last valid row stays the end of the range.
    if (hour >= 0 && hour != current_) {
      current_ = hour;
      Invalidate(FALSE);
    }
    return;
  }
  if (hour != hovered_) {
    hovered_ = hour;
    Invalidate(FALSE);
    if (hour >= 0) {
      // Windows sends WM_MOUSELEAVE once per request, so it is asked for again whenever the mouse
      // enters another row.
      TRACKMOUSEEVENT track{sizeof track, TME_LEAVE, hwnd_, 0};
      ::TrackMouseEvent(&track);
    }
  }
}

}  // namespace backup
