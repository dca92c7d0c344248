/*
 * Formats the panel's texts in local buffers and returns them as strings.
 */
#include "player/playback/player_time.h"

#include <cstdio>

namespace player {

std::string FormatPanelTime(const storage::SystemTime& t) {
  char text[64];
  std::snprintf(text, sizeof text, "%d/%02d/%02d %02d:%02d:%02d", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute,
                t.wSecond);
  return text;
}

std::string FormatPanelSpeed(float speed) {
  char text[32];
  // Both branches cut to whole numbers: 2.5 gives "x 2", 0.25 gives "x1/4". Zero or less shows
  // "x1/0" without dividing.
  if (speed >= 1.0f)
    std::snprintf(text, sizeof text, "Speed x %d", static_cast<int>(speed));
  else
    std::snprintf(text, sizeof text, "Speed x1/%d", speed > 0.0f ? static_cast<int>(1.0f / speed) : 0);
  return text;
}

}  // namespace player
