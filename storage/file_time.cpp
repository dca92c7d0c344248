/*
 * Converts FileTime tick counts to and from calendar fields and does millisecond arithmetic on
 * them. Both conversions split a time into whole days and a time of day; the day part goes through
 * a day number counted from 1970, which kEpoch1601 shifts to the tick origin. No time zone is
 * applied in either direction.
 */
#include "storage/file_time.h"

namespace storage {

namespace {

constexpr uint64_t kTicksPerDay = 864000000000ULL;

// Days from 1970-01-01 to a civil date (Howard Hinnant's algorithm).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  // Years are counted from March, so a leap day falls at the end. 1601-01-01 becomes year 1600
  // with doy 306, giving 4 * 146097 + 306 - 719468 = -134774.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = unsigned(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + int64_t(doe) - 719468;
}

void CivilFromDays(int64_t z, int& y, unsigned& m, unsigned& d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = unsigned(z - era * 146097);
  // The corrections take out leap days before dividing. On the last day of an era, 146096 - 100 +
  // 4 - 1 = 145999 gives year 399; without the last term it would give 400.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t yy = int64_t(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  y = int(yy + (m <= 2));
}

// 1601-01-01 relative to 1970-01-01, in days.
const int64_t kEpoch1601 = DaysFromCivil(1601, 1, 1);

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

}  // namespace

int64_t DiffMs(FileTime a, FileTime b) {
  // Ticks are unsigned, so the smaller is subtracted from the larger and the sign applied
  // afterwards.
  const uint64_t ta = a.Ticks(), tb = b.Ticks();
  if (ta >= tb) return int64_t((ta - tb) / kFileTimeTicksPerMs);
  return -int64_t((tb - ta) / kFileTimeTicksPerMs);
}

FileTime AddMs(FileTime t, int64_t ms) {
  const uint64_t ticks = t.Ticks();
  if (ms >= 0) {
    // Comparing in milliseconds before multiplying keeps the product from wrapping past 64 bits.
    const uint64_t room = FileTime::Latest().Ticks() - ticks;
    return uint64_t(ms) > room / kFileTimeTicksPerMs ? FileTime::Latest()
                                                     : FileTime::FromTicks(ticks + uint64_t(ms) * kFileTimeTicksPerMs);
  }
  const uint64_t back = uint64_t(-(ms + 1)) + 1;  // |ms| without overflow at INT64_MIN
  return back > ticks / kFileTimeTicksPerMs ? FileTime() : FileTime::FromTicks(ticks - back * kFileTimeTicksPerMs);
}

SystemTime MakeSystemTime(int year, int month, int day, int hour, int minute, int second, int millisecond) {
  SystemTime st;
  st.wYear = uint16_t(year);
  st.wMonth = uint16_t(month);
  st.wDay = uint16_t(day);
  st.wHour = uint16_t(hour);
  st.wMinute = uint16_t(minute);
  st.wSecond = uint16_t(second);
  st.wMilliseconds = uint16_t(millisecond);
  return st;
}

bool SystemTimeToFileTime(const SystemTime& st, FileTime& out) {
  static const unsigned kMonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month is checked here because the next line uses it as a table index.
  if (st.wYear < 1601 || st.wYear > 30827 || st.wMonth < 1 || st.wMonth > 12 || st.wDay < 1) return false;
  unsigned mdays = kMonthDays[st.wMonth - 1] + ((st.wMonth == 2 && IsLeap(st.wYear)) ? 1 : 0);
  if (st.wDay > mdays || st.wHour > 23 || st.wMinute > 59 || st.wSecond > 59 || st.wMilliseconds > 999) return false;
  const int64_t days = DaysFromCivil(st.wYear, st.wMonth, st.wDay) - kEpoch1601;
  const uint64_t ms = ((uint64_t(st.wHour) * 60 + st.wMinute) * 60 + st.wSecond) * 1000 + st.wMilliseconds;
  out = FileTime::FromTicks(uint64_t(days) * kTicksPerDay + ms * kFileTimeTicksPerMs);
  return true;
}

SystemTime FileTimeToSystemTime(FileTime t) {
  // Ticks below a millisecond are dropped, so a round trip can return a slightly earlier time.
  // Latest() falls near year 60056, which fits 16 bits but is refused by SystemTimeToFileTime.
  const uint64_t ticks = t.Ticks();
  const int64_t days = int64_t(ticks / kTicksPerDay);
  uint64_t msOfDay = (ticks % kTicksPerDay) / kFileTimeTicksPerMs;
  int y;
  unsigned m, d;
  CivilFromDays(days + kEpoch1601, y, m, d);
  SystemTime st;
  st.wYear = uint16_t(y);
  st.wMonth = uint16_t(m);
  st.wDay = uint16_t(d);
  st.wDayOfWeek = uint16_t((days + 1) % 7);  // 1601-01-01 was a Monday
  st.wMilliseconds = uint16_t(msOfDay % 1000);
  msOfDay /= 1000;
  st.wSecond = uint16_t(msOfDay % 60);
  msOfDay /= 60;
  st.wMinute = uint16_t(msOfDay % 60);
  st.wHour = uint16_t(msOfDay / 60);
  return st;
}

}  // namespace storage
