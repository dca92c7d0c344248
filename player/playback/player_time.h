// Frame times as 64-bit FILETIME counts (100 ns since 1601-01-01) and the
// calendar fields the panels print.
#pragma once

#include <cstdint>
#include <string>

namespace storage {
struct SystemTime;
}

namespace player {

using FileTime64 = uint64_t;

struct CivilTime {
  int year = 1601, month = 1, day = 1, hour = 0, minute = 0, second = 0, millisecond = 0;
};

constexpr FileTime64 kFileTimeTicksPerMs = 10000;

// Signed difference a - b in milliseconds.
int64_t FileTimeDiffMs64(FileTime64 a, FileTime64 b);
// t + ms, saturating at 0 and at the largest value.
FileTime64 FileTimeAddMs64(FileTime64 t, int64_t ms);

CivilTime CivilFromSystemTime(const storage::SystemTime& st);
FileTime64 FileTimeFromCivil(const CivilTime& c);
CivilTime CivilFromFileTime(FileTime64 t);

// "%d/%02d/%02d %02d:%02d:%02d"
std::string FormatPanelTime(const CivilTime& c);
// "Speed x %d", or "Speed x1/%d" below 1.
std::string FormatPanelSpeed(float speed);

}  // namespace player
