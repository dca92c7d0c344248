/*
 * Converts between the recorder's six-byte dates, its seconds since 2000, calendar times and file
 * times. The functions keep no state; the calendar arithmetic works on whole days first and adds
 * the time of day afterwards.
 */
#include "storage/recorder_time.h"

namespace storage {

namespace {
// Counts for a common year; the leap day is added separately for months after February.
const uint16_t kDaysBeforeMonth[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
// The recorder counts every fourth year from 2000 as a leap year.
bool IsLeapYear(unsigned year) { return year % 4 == 0; }
}  // namespace

uint32_t RecorderDateToSeconds(const uint8_t date[6]) {
  const unsigned second = date[0], minute = date[1], hour = date[2];
  const unsigned day = date[3], month = date[4], y = date[5];
  if (day == 0 || month == 0 || month > 12) return 0;
  // (y + 3) / 4 counts the leap years before year y. For 2001-03-01 this gives 1 + 59 + 1 + 365 =
  // 426, and the next line makes it 425.
  uint32_t days = day + kDaysBeforeMonth[month - 1] + (y + 3) / 4 + 365 * y;
  // Days count from 1, so one is taken off. After February of a leap year the leap day cancels
  // that out.
  if (y % 4 != 0 || month <= 2) days -= 1;
  return ((days * 24 + hour) * 60 + minute) * 60 + second;
}

SystemTime SecondsToSystemTime(uint32_t seconds) {
  static const uint8_t kMonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const uint32_t dayNumber = seconds / 86400;
  const uint32_t cycle = seconds / 126230400;  // 1,461 days: 366 + 3 x 365
  // Day within the four-year cycle, whose first year is the leap year: 365 is 31 December of it,
  // 366 is 1 January of the next.
  const uint32_t a = dayNumber % 1461;
  unsigned year, dayOfYear;  // dayOfYear from 1
  if (a < 366) {
    year = 2000 + 4 * cycle;
    dayOfYear = a + 1;
  } else {
    year = 2000 + 4 * cycle + 1 + (a - 366) / 365;
    dayOfYear = (a - 366) % 365 + 1;
  }
  const bool leap = (year % 4) == 0;  // every fourth year from 2000 within this range
  unsigned month = 0;
  // Stopping at index 11 leaves whatever remains to December.
  while (month < 11) {
    const unsigned len = kMonthDays[month] + ((month == 1 && leap) ? 1 : 0);
    if (dayOfYear <= len) break;
    dayOfYear -= len;
    ++month;
  }
  SystemTime st;
  st.wYear = uint16_t(year);
  st.wMonth = uint16_t(month + 1);
  st.wDay = uint16_t(dayOfYear);
  st.wHour = uint16_t((seconds / 3600) % 24);
  st.wMinute = uint16_t((seconds / 60) % 60);
  st.wSecond = uint16_t(seconds % 60);
  st.wDayOfWeek = uint16_t((dayNumber + 6) % 7);  // 2000-01-01 was a Saturday
  return st;
}

FileTime SecondsToFileTime(uint32_t seconds) {
  FileTime epoch;
  SystemTimeToFileTime(MakeSystemTime(2000, 1, 1), epoch);
  // Widened before multiplying, since the milliseconds soon exceed 32 bits.
  return AddMs(epoch, int64_t(seconds) * 1000);
}

uint32_t SystemTimeToSeconds(const SystemTime& st) {
  if (st.wYear < 2000 || st.wMonth < 1 || st.wMonth > 12) return 0;
  uint64_t days = 0;
  for (unsigned y = 2000; y < st.wYear; ++y) days += IsLeapYear(y) ? 366 : 365;
  days += kDaysBeforeMonth[st.wMonth - 1] + ((st.wMonth > 2 && IsLeapYear(st.wYear)) ? 1 : 0);
  // A day of 0 counts as the first of the month.
  days += st.wDay ? st.wDay - 1 : 0;
  const uint64_t s = ((days * 24 + st.wHour) * 60 + st.wMinute) * 60 + st.wSecond;
  // Times beyond the 32-bit range are held at the largest value instead of wrapping round.
  return s > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(s);
}

}  // namespace storage
