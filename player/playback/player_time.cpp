#include "player/playback/player_time.h"

#include "storage/file_time.h"

#include <cstdio>
#include <limits>

namespace player {

int64_t FileTimeDiffMs64(FileTime64 a, FileTime64 b) {
  if (a >= b) return static_cast<int64_t>((a - b) / kFileTimeTicksPerMs);
  return -static_cast<int64_t>((b - a) / kFileTimeTicksPerMs);
}

FileTime64 FileTimeAddMs64(FileTime64 t, int64_t ms) {
  if (ms >= 0) {
    const uint64_t add = static_cast<uint64_t>(ms) * kFileTimeTicksPerMs;
    return add > std::numeric_limits<FileTime64>::max() - t ? std::numeric_limits<FileTime64>::max() : t + add;
  }
  const uint64_t sub = static_cast<uint64_t>(-(ms + 1)) * kFileTimeTicksPerMs + kFileTimeTicksPerMs;
  return sub > t ? 0 : t - sub;
}

// Calendar conversions go through the storage library's FILETIME/SYSTEMTIME
// forms, so the player and the record files agree on every date.
CivilTime CivilFromSystemTime(const storage::SystemTime& st) {
  CivilTime c;
  c.year = st.wYear;
  c.month = st.wMonth;
  c.day = st.wDay;
  c.hour = st.wHour;
  c.minute = st.wMinute;
  c.second = st.wSecond;
  c.millisecond = st.wMilliseconds;
  return c;
}

FileTime64 FileTimeFromCivil(const CivilTime& c) {
  for (int field : {c.year, c.month, c.day, c.hour, c.minute, c.second, c.millisecond}) {
    if (field < 0 || field > 0xFFFF) return 0;  // not representable: no valid time
  }
  storage::SystemTime st;
  st.wYear = static_cast<uint16_t>(c.year);
  st.wMonth = static_cast<uint16_t>(c.month);
  st.wDay = static_cast<uint16_t>(c.day);
  st.wHour = static_cast<uint16_t>(c.hour);
  st.wMinute = static_cast<uint16_t>(c.minute);
  st.wSecond = static_cast<uint16_t>(c.second);
  st.wMilliseconds = static_cast<uint16_t>(c.millisecond);
  storage::FileTime ft;
  return storage::SystemTimeToFileTime(st, ft) ? ft.Ticks() : 0;
}

CivilTime CivilFromFileTime(FileTime64 t) {
  return CivilFromSystemTime(storage::FileTimeToSystemTime(storage::FileTime::FromTicks(t)));
}

std::string FormatPanelTime(const CivilTime& c) {
  char text[64];
  std::snprintf(text, sizeof text, "%d/%02d/%02d %02d:%02d:%02d", c.year, c.month, c.day, c.hour, c.minute, c.second);
  return text;
}

std::string FormatPanelSpeed(float speed) {
  char text[32];
  if (speed >= 1.0f)
    std::snprintf(text, sizeof text, "Speed x %d", static_cast<int>(speed));
  else
    std::snprintf(text, sizeof text, "Speed x1/%d", speed > 0.0f ? static_cast<int>(1.0f / speed) : 0);
  return text;
}

}  // namespace player
