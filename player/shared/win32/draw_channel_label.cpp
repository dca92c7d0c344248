/*
 * Draws a tile's label by painting the text in black one pixel above, left, right and below, then
 * in white on top; channel 0 reads "CH1".
 */
#include "player/shared/win32/draw_channel_label.h"

#include <cstdio>

namespace player {

void DrawChannelLabel(HDC dc, int x, int y, int channel) {
  char text[16];
  const int n = std::snprintf(text, sizeof text, "CH%d", channel + 1);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, RGB(0, 0, 0));
  TextOutA(dc, x + 5, y + 6, text, n);
  TextOutA(dc, x + 4, y + 7, text, n);
  TextOutA(dc, x + 6, y + 7, text, n);
  TextOutA(dc, x + 5, y + 8, text, n);
  SetTextColor(dc, RGB(255, 255, 255));
  TextOutA(dc, x + 5, y + 7, text, n);
}

}  // namespace player
