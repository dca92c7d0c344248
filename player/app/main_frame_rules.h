// The rules of the player's main window and source dialogs that need no
// window: channel-button states, file names of snapshots and exports, the
// file kinds chosen by extension, slider arithmetic, event-list pages and
// rows, dated backup folders and the hour grid, and command lines of the
// programs the player starts.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "player/playback/tile_layout.h"
#include "storage/file_time.h"

namespace player {

// Channel buttons: 0 normal (present), 1 shown, 3 disabled (no video or audio).
using ChannelButtonStates = std::array<int, kChannelCount>;
// Present channels 0, absent 3, then 1 for the channels of the window
// [start, start + cells) taken cyclically (all 16 when cells is 16).
ChannelButtonStates WindowButtonStates(int start, int cells, const ChannelFlags& presence);
// After a channel change or a double click: the window starts at the
// selected channel in One, Eight and Thirteen, else at its group's start.
ChannelButtonStates SelectionButtonStates(int cells, int selected, const ChannelFlags& presence);

// "2009_03_05_07_00_01_Camera03" in layout One (selected channel 2), else
// "2009_03_05_07_00_01_Quad".
std::string SnapshotFileName(const storage::SystemTime& t, bool layoutOne, int selectedChannel);
// "20090305_070001_Camera03" or "20090305_070001_Quad".
std::string ExportFileName(const storage::SystemTime& t, bool layoutOne, int selectedChannel);

// What a chosen file name asks for, by its extension, whatever its case.
enum class SnapshotFormat { Jpeg, Bmp, Unknown };
SnapshotFormat SnapshotFormatOf(const std::string& path);
enum class ExportFormat { Avi = 0, Mpeg1 = 1, Unknown = -1 };
ExportFormat ExportFormatOf(const std::string& path);

// Position slider dragged to offset p of `range` pixels: the recorder-disk
// second p x length / range and the record-folder time p x duration / range
// in milliseconds, both in 64 bits; -1 when the slider has no range.
int64_t DiskSecondAtOffset(int offset, int range, int64_t eventLength);
int64_t FolderMsAtOffset(int offset, int range, int64_t durationMs);
// Volume slider: percent for a knob at x; -1 outside 0..100 or without range.
int VolumePercentAt(int x, int minimum, int maximum);
// Knob offset of a volume percentage.
int VolumeOffsetForPercent(int percent, int range);

// Event list: pages of 100 events; an empty directory still has one page.
constexpr int kEventsPerPage = 100;
int EventPageCount(int eventCount);
// The page (1-based) the page edit asks for, clamped to 1..pageCount;
// *rewrite is set when the edit must show the clamped number instead.
int RequestedEventPage(const std::string& editText, int pageCount, bool* rewrite);
// The type letter of an event row: "A", "S", "M" or "B" (kinds 1 and 2), with
// "S" and "M" swapped on kind 3 disks.
const char* EventTypeLetter(int typeCode, int diskKind);
// "%d/%02d/%02d %02d:%02d:%02d".
std::string EventRowTime(const storage::SystemTime& t);

// A backup folder whose last part names a day ("2011_01_31"): that date and
// the folder above it (with its trailing backslash). False for any other
// folder, and for dates that do not exist (month 1..12, the month's days).
struct DatedFolder {
  int year = 0, month = 0, day = 0;
  std::string root;
};
bool ParseDatedFolder(const std::string& folder, DatedFolder* out);
int DaysInMonth(int year, int month);

// The date dialog's hour grid: 16 channel rows and 24 hour columns.
struct GridRect {
  int left, top, right, bottom;
};
constexpr GridRect kGridArea{16, 230, 618, 556};
constexpr int kGridLabelWidth = 24;  // the row labels' column, left of hour 0
GridRect HourCell(int channel, int hour);
// The hour under a click inside the grid; -1 outside it, on the labels or
// right of the last hour.
int HourAtGridPoint(int x, int y);

// A program's command line: its path in double quotes, so that a folder
// with spaces cannot start another program.
std::string QuotedCommandLine(const std::string& programPath);

}  // namespace player
