/*
 * Turns plain values such as channel numbers, slider offsets, times and paths into what the window
 * shows or acts on, and back again. The functions keep no state between calls, so they can be
 * called in any order. Several share a helper: both file-name builders go through Format and
 * CameraTail, both format choosers through LowerExtension, and the selection states end in
 * WindowButtonStates. Input that has no answer yields a marker such as -1, Unknown or false, while
 * page requests are clamped instead.
 */
#include "player/app/main_frame_rules.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>

namespace player {

ChannelButtonStates WindowButtonStates(int start, int cells, const ChannelFlags& presence) {
  ChannelButtonStates states{};
  for (int ch = 0; ch < kChannelCount; ++ch) states[ch] = presence[ch] ? 0 : 3;
  if (cells <= 0) return states;
  if (cells >= kChannelCount) {
    // With a full window even absent channels become 1, so the 3 set above does not survive here.
    states.fill(1);
    return states;
  }
  // Adding the channel count after the first remainder keeps a negative start in range: with 16
  // channels, -1 becomes 15. Start 14 with 4 cells marks channels 14, 15, 0 and 1.
  for (int k = 0; k < cells; ++k) states[((start % kChannelCount) + kChannelCount + k) % kChannelCount] = 1;
  return states;
}

ChannelButtonStates SelectionButtonStates(int cells, int selected, const ChannelFlags& presence) {
  if (cells <= 0) cells = 1;
  // Integer division finds the group's first channel: channel 6 in a 4-cell layout gives 4 * (6 /
  // 4) = 4, so 4 to 7 are shown. In a 9-cell layout channel 10 starts at 9 and the window wraps
  // past the last channel.
  const int start = (cells == 1 || cells == 8 || cells == 13) ? selected : cells * (selected / cells);
  return WindowButtonStates(start, cells, presence);
}

namespace {

std::string Format(const char* pattern, const storage::SystemTime& t, const char* tail) {
  char text[96];
  std::snprintf(text, sizeof text, pattern, t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond);
  return std::string(text) + tail;
}

std::string CameraTail(bool layoutOne, int selectedChannel) {
  if (!layoutOne) return "_Quad";
  char text[24];
  // Channels count from 0 inside the program and from 1 in file names.
  std::snprintf(text, sizeof text, "_Camera%02d", selectedChannel + 1);
  return text;
}

std::string LowerExtension(const std::string& path) {
  const size_t dot = path.find_last_of('.');
  const size_t slash = path.find_last_of("\\/");
  // A dot before the last separator belongs to a folder name, so "C:\a.b\clip" has no extension.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  std::string ext = path.substr(dot + 1);
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}

}  // namespace

std::string SnapshotFileName(const storage::SystemTime& t, bool layoutOne, int selectedChannel) {
  return Format("%d_%02d_%02d_%02d_%02d_%02d", t, CameraTail(layoutOne, selectedChannel).c_str());
}

std::string ExportFileName(const storage::SystemTime& t, bool layoutOne, int selectedChannel) {
  return Format("%d%02d%02d_%02d%02d%02d", t, CameraTail(layoutOne, selectedChannel).c_str());
}

SnapshotFormat SnapshotFormatOf(const std::string& path) {
  const std::string ext = LowerExtension(path);
  if (ext == "jpg") return SnapshotFormat::Jpeg;
  if (ext == "bmp") return SnapshotFormat::Bmp;
  return SnapshotFormat::Unknown;
}

ExportFormat ExportFormatOf(const std::string& path) {
  const std::string ext = LowerExtension(path);
  if (ext == "avi") return ExportFormat::Avi;
  if (ext == "mpg") return ExportFormat::Mpeg1;
  return ExportFormat::Unknown;
}

int64_t DiskSecondAtOffset(int offset, int range, int64_t eventLength) {
  if (range <= 0) return -1;
  // The product is formed before dividing, which keeps the precision: offset 50 of 200 over 86400
  // seconds gives 21600. Dividing first would give 0.
  return static_cast<int64_t>(offset) * eventLength / range;
}

int64_t FolderMsAtOffset(int offset, int range, int64_t durationMs) {
  if (range <= 0) return -1;
  return static_cast<int64_t>(offset) * durationMs / range;
}

int VolumePercentAt(int x, int minimum, int maximum) {
  if (maximum <= minimum) return -1;
  // Widened before the multiplication, then truncated: a knob 50 pixels into a 200-pixel range
  // gives 25.
  const int64_t v = static_cast<int64_t>(x - minimum) * 100 / (maximum - minimum);
  return v >= 0 && v <= 100 ? static_cast<int>(v) : -1;
}

int VolumeOffsetForPercent(int percent, int range) { return range > 0 ? percent * range / 100 : 0; }

int EventPageCount(int eventCount) {
  if (eventCount <= 0) return 1;
  // Rounds up, so 100 events fill one page and 101 need two.
  return (eventCount + kEventsPerPage - 1) / kEventsPerPage;
}

int RequestedEventPage(const std::string& editText, int pageCount, bool* rewrite) {
  *rewrite = false;
  if (pageCount < 1) pageCount = 1;
  // The edit's number as the user typed it; no number reads as 0.
  char* end = nullptr;
  const long n = std::strtol(editText.c_str(), &end, 10);
  // Compared as long before the cast to int, so a huge typed number ends at the last page instead
  // of wrapping.
  if (n > pageCount) {
    *rewrite = true;
    return pageCount;
  }
  if (n >= 1) return static_cast<int>(n);
  *rewrite = true;
  return 1;
}

const char* EventTypeLetter(int typeCode, int diskKind) {
  switch (typeCode) {
    case 1:
      return "A";
    case 2:
      return diskKind == 3 ? "M" : "S";
    case 3:
      return diskKind == 3 ? "S" : "M";
    default:
      return "B";
  }
}

std::string EventRowTime(const storage::SystemTime& t) {
  char text[64];
  std::snprintf(text, sizeof text, "%d/%02d/%02d %02d:%02d:%02d", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute,
                t.wSecond);
  return text;
}

int DaysInMonth(int year, int month) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  // Century years are leap only when divisible by 400: 2000 has 29 days in February, 1900 has 28.
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

bool ParseDatedFolder(const std::string& folder, DatedFolder* out) {
  const size_t slash = folder.find_last_of('\\');
  if (slash == std::string::npos) return false;  // no folder above it to use as the root
  const std::string last = folder.substr(slash + 1);
  // Exactly "YYYY_MM_DD" with digits where the pattern has them.
  if (last.size() != 10 || last[4] != '_' || last[7] != '_') return false;
  // Checking the digits first matters because atoi would accept signs and spaces. The size test
  // above keeps these indexes in range.
  for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9}) {
    if (!std::isdigit(static_cast<unsigned char>(last[i]))) return false;
  }
  const int year = std::atoi(last.substr(0, 4).c_str());
  const int month = std::atoi(last.substr(5, 2).c_str());
  const int day = std::atoi(last.substr(8, 2).c_str());
  // The output is written only after this test, so a rejected folder leaves the caller's values
  // unchanged.
  if (year == 0 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month)) return false;
  out->year = year;
  out->month = month;
  out->day = day;
  out->root = folder.substr(0, slash + 1);
  return true;
}

GridRect HourCell(int channel, int hour) {
  // Cells are 24 by 19 pixels. Hour 0 of channel 0 starts at (40, 249), one label column and one
  // row inside the grid's corner at (16, 230); hour 23 ends at x = 616.
  return {40 + 24 * hour, 249 + 19 * channel, 64 + 24 * hour, 268 + 19 * channel};
}

int HourAtGridPoint(int x, int y) {
  if (!(kGridArea.left < x && x < kGridArea.right && kGridArea.top < y && y < kGridArea.bottom)) return -1;
  // Column 0 holds the labels, hence the minus 1: x = 39 gives -1, x = 40 gives hour 0, and x =
  // 617 gives 24, which the next line rejects.
  const int hour = (x - kGridArea.left) / 24 - 1;
  return hour >= 0 && hour < 24 ? hour : -1;
}

std::string QuotedCommandLine(const std::string& programPath) { return "\"" + programPath + "\""; }

}  // namespace player
