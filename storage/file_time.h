// Time vocabulary of the suite: one instant type, FileTime (the Windows
// FILETIME count), with millisecond arithmetic under one convention, and its
// calendar form SystemTime (the fields of the Windows SYSTEMTIME record, so
// Win32 code converts member by member).
//
//   DiffMs(a, b) = a - b        AddMs(t, ms) returns t moved by ms
//
// Every frame time, clock and segment mark of the storage library, the
// players, the fixtures and the tests is a FileTime.
#pragma once
#include <cstdint>

namespace storage {

constexpr uint64_t kFileTimeTicksPerMs = 10000;

// 100-nanosecond intervals since 1601-01-01 00:00:00 UTC. FileTime() is
// 1601-01-01 itself, the earliest time and the "no time" value.
class FileTime {
 public:
  constexpr FileTime() = default;
  static constexpr FileTime FromTicks(uint64_t ticks) {
    FileTime t;
    t.ticks_ = ticks;
    return t;
  }
  // The latest representable time.
  static constexpr FileTime Latest() { return FromTicks(~uint64_t{0}); }
  constexpr uint64_t Ticks() const { return ticks_; }

  friend constexpr bool operator==(FileTime a, FileTime b) { return a.ticks_ == b.ticks_; }
  friend constexpr bool operator!=(FileTime a, FileTime b) { return a.ticks_ != b.ticks_; }
  friend constexpr bool operator<(FileTime a, FileTime b) { return a.ticks_ < b.ticks_; }
  friend constexpr bool operator>(FileTime a, FileTime b) { return a.ticks_ > b.ticks_; }
  friend constexpr bool operator<=(FileTime a, FileTime b) { return a.ticks_ <= b.ticks_; }
  friend constexpr bool operator>=(FileTime a, FileTime b) { return a.ticks_ >= b.ticks_; }

 private:
  uint64_t ticks_ = 0;
};

// a - b in whole milliseconds, truncated toward zero: negative when a is the
// earlier time.
int64_t DiffMs(FileTime a, FileTime b);
// t moved by ms milliseconds (ms may be negative); stops at FileTime() and at
// FileTime::Latest().
FileTime AddMs(FileTime t, int64_t ms);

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

// The calendar fields of a date and time, day of the week left 0. Fields are
// taken as given (cut to 16 bits); SystemTimeToFileTime checks them.
SystemTime MakeSystemTime(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
                          int millisecond = 0);

// Calendar conversions (proleptic Gregorian, years 1601..30827).
// SystemTimeToFileTime returns false, leaving `out` alone, for a field out of
// range.
bool SystemTimeToFileTime(const SystemTime& st, FileTime& out);
SystemTime FileTimeToSystemTime(FileTime t);

}  // namespace storage
