#include "player/app/speed_panel.h"

namespace player {

SpeedPanelPainter::~SpeedPanelPainter() {
  if (memory_) {
    SelectObject(memory_, previous_);
    DeleteDC(memory_);
  }
  if (bitmap_) DeleteObject(bitmap_);
}

bool SpeedPanelPainter::Load(const std::string& programFolder) {
  if (!loaded_) loaded_ = panel_.LoadFile(programFolder, "bmp\\back_panel.bmp");
  return loaded_;
}

void SpeedPanelPainter::Draw(HWND mainWindow, const CivilTime& time, float speed) {
  if (!loaded_ || !panel_.HasPixels() || !mainWindow) return;
  HDC windowDc = GetDC(mainWindow);
  if (!memory_) {
    memory_ = CreateCompatibleDC(windowDc);
    bitmap_ = CreateCompatibleBitmap(windowDc, panel_.Width(), panel_.Height());
    if (!memory_ || !bitmap_) {
      ReleaseDC(mainWindow, windowDc);
      return;
    }
    previous_ = SelectObject(memory_, bitmap_);
  }
  panel_.DrawAt(memory_, 0, 0);
  SetBkMode(memory_, TRANSPARENT);
  SetTextColor(memory_, 0xFF0000);  // COLORREF: blue
  const std::string timeText = FormatPanelTime(time);
  const std::string speedText = FormatPanelSpeed(speed);
  TextOutA(memory_, 8, -2, timeText.c_str(), static_cast<int>(timeText.size()));
  TextOutA(memory_, 258, -2, speedText.c_str(), static_cast<int>(speedText.size()));
  BitBlt(windowDc, kLeft, kTop, panel_.Width(), panel_.Height(), memory_, 0, 0, SRCCOPY);
  ReleaseDC(mainWindow, windowDc);
}

}  // namespace player
