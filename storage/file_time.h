// Portable forms of the Windows FILETIME and SYSTEMTIME records and the
// millisecond arithmetic on frame times. Same field names and meaning as the
// Win32 records, so the Windows code converts member by member.
#pragma once
#include <cstdint>

namespace storage {

// 100-nanosecond intervals since 1601-01-01 00:00:00 UTC.
struct FileTime {
  uint32_t dwLowDateTime = 0;
  uint32_t dwHighDateTime = 0;

  uint64_t Ticks() const { return (uint64_t(dwHighDateTime) << 32) | dwLowDateTime; }
  static FileTime FromTicks(uint64_t ticks) {
    FileTime t;
    t.dwLowDateTime = uint32_t(ticks);
    t.dwHighDateTime = uint32_t(ticks >> 32);
    return t;
  }
  friend bool operator==(const FileTime& a, const FileTime& b) { return a.Ticks() == b.Ticks(); }
  friend bool operator!=(const FileTime& a, const FileTime& b) { return !(a == b); }
  friend bool operator<(const FileTime& a, const FileTime& b) { return a.Ticks() < b.Ticks(); }
};

struct SystemTime {
  uint16_t wYear = 0;
  uint16_t wMonth = 0;
  uint16_t wDayOfWeek = 0;
  uint16_t wDay = 0;
  uint16_t wHour = 0;
  uint16_t wMinute = 0;
  uint16_t wSecond = 0;
  uint16_t wMilliseconds = 0;
};

// (b - a) in whole milliseconds, truncated; 0 when a is later than b.
int64_t FileTimeDiffMs(const FileTime& a, const FileTime& b);
// t += ms milliseconds (ms may be negative; the result stops at 0).
void FileTimeAddMs(FileTime& t, int32_t ms);
void FileTimeAddMs64(FileTime& t, int64_t ms);

// Calendar conversions (proleptic Gregorian, years 1601..30827).
// SystemTimeToFileTime returns false for a field out of range.
bool SystemTimeToFileTime(const SystemTime& st, FileTime& out);
SystemTime FileTimeToSystemTime(const FileTime& t);

}  // namespace storage
