/*
 * Composes the panel off screen and copies it to the window in one step, so the text does not
 * flicker. Load must succeed before Draw shows something; a failed load is tried again at the next
 * call.
 */
#include "player/app/speed_panel.h"

namespace player {

bool SpeedPanelPainter::Load(const std::string& programFolder) {
  if (!loaded_) loaded_ = panel_.LoadFile(programFolder, "bmp\\back_panel.bmp");
  return loaded_;
}

void SpeedPanelPainter::Draw(HWND mainWindow, const storage::SystemTime& time, float speed) {
  if (!loaded_ || !panel_.HasPixels() || !mainWindow) return;
  framework::ClientDc windowDc(mainWindow);
  if (!windowDc) return;
  if (!memory_) {
    // Kept only once it has a bitmap, so a failed creation is retried at the next draw.
    auto memory = std::make_unique<framework::MemoryDc>(
        windowDc, framework::Bitmap::Compatible(windowDc, panel_.Width(), panel_.Height()));
    if (!memory->HasBitmap()) return;
    memory_ = std::move(memory);
  }
  HDC memory = *memory_;
  // Covers the previous texts, which would otherwise show through behind the new ones.
  panel_.DrawAt(memory, 0, 0);
  SetBkMode(memory, TRANSPARENT);
  SetTextColor(memory, 0xFF0000);  // COLORREF: blue
  const std::string timeText = FormatPanelTime(time);
  const std::string speedText = FormatPanelSpeed(speed);
  TextOutA(memory, 8, -2, timeText.c_str(), static_cast<int>(timeText.size()));
  TextOutA(memory, 258, -2, speedText.c_str(), static_cast<int>(speedText.size()));
  BitBlt(windowDc, kLeft, kTop, panel_.Width(), panel_.Height(), memory, 0, 0, SRCCOPY);
}

}  // namespace player
