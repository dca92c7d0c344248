// Recorder time encodings and the FILETIME millisecond helpers.
#include <gtest/gtest.h>

#include "storage/file_time.h"
#include "storage/recorder_time.h"

namespace storage {

namespace {

// A date that SystemTimeToFileTime refuses marks the test as failed, but the helper still returns
// t and the caller runs on.
FileTime Make(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
  FileTime t;
  EXPECT_TRUE(SystemTimeToFileTime(MakeSystemTime(y, mo, d, h, mi, s, ms), t));
  return t;
}

}  // namespace

// One convention for every caller: DiffMs(a, b) = a - b, truncated toward
// zero; AddMs returns the moved time and stops at both ends.
TEST(FileTimeMs, DiffIsAMinusBAndTruncatesTowardZero) {
  const FileTime a = Make(2009, 3, 5, 7, 0, 0, 0);
  const FileTime b = AddMs(a, 1500);
  // A millisecond is 10,000 ticks. With 9,999 the difference is 0 in both directions, where
  // rounding down would give -1 for a - c.
  const FileTime c = FileTime::FromTicks(a.Ticks() + 9999);  // just under 1 ms later
  const FileTime d = FileTime::FromTicks(a.Ticks() + 10001);
  struct Case {
    FileTime x, y;
    int64_t ms;
  } cases[] = {
      {b, a, 1500}, {a, b, -1500},
      {a, a, 0},    {c, a, 0},
      {a, c, 0},    {d, a, 1},
      {a, d, -1},   {FileTime::Latest(), FileTime(), int64_t(~uint64_t{0} / kFileTimeTicksPerMs)},
  };
  for (const Case& k : cases) EXPECT_EQ(DiffMs(k.x, k.y), k.ms) << k.x.Ticks() << " - " << k.y.Ticks();
}

TEST(FileTimeMs, AddMovesBothWaysAndStopsAtTheEnds) {
  const FileTime a = Make(2009, 3, 5, 7, 0, 0, 0);
  EXPECT_EQ(AddMs(AddMs(a, 1500), -1500), a);
  // 366 days after 5 March 2009 is 6 March 2010. The LL suffix matters because the product, about
  // 31.6 billion, does not fit 32 bits.
  EXPECT_EQ(FileTimeToSystemTime(AddMs(a, 3600LL * 1000 * 24 * 366)).wYear, 2010);
  EXPECT_EQ(AddMs(a, -1).Ticks(), a.Ticks() - kFileTimeTicksPerMs);
  // Three milliseconds and 5 ticks above the start: going back 3 ms leaves 5 ticks, and a fourth
  // would pass zero, so the result stays at zero.
  const FileTime nearStart = FileTime::FromTicks(3 * kFileTimeTicksPerMs + 5);
  EXPECT_EQ(AddMs(nearStart, -3).Ticks(), 5u);
  EXPECT_EQ(AddMs(nearStart, -4), FileTime());
  // Neither extreme survives conversion to ticks in 64 bits, so AddMs has to limit the value
  // instead of multiplying blindly.
  EXPECT_EQ(AddMs(a, INT64_MIN), FileTime());
  EXPECT_EQ(AddMs(a, INT64_MAX), FileTime::Latest());
  EXPECT_EQ(AddMs(FileTime::FromTicks(FileTime::Latest().Ticks() - 5), 1), FileTime::Latest());
}

TEST(FileTimeCalendar, RoundTripsAndRejectsBadFields) {
  const FileTime t = Make(2008, 2, 29, 23, 59, 58, 123);
  const SystemTime st = FileTimeToSystemTime(t);
  EXPECT_EQ(st.wYear, 2008);
  EXPECT_EQ(st.wMonth, 2);
  EXPECT_EQ(st.wDay, 29);
  EXPECT_EQ(st.wHour, 23);
  EXPECT_EQ(st.wSecond, 58);
  EXPECT_EQ(st.wMilliseconds, 123);
  SystemTime bad = st;
  bad.wYear = 2009;  // no 29 February
  FileTime out;
  EXPECT_FALSE(SystemTimeToFileTime(bad, out));
}

// The bytes run second, minute, hour, day, month, year since 2000. An impossible day or month
// yields 0, the same result as 2000-01-01.
struct DateCase {
  uint8_t date[6];
  uint32_t seconds;
};

TEST(RecorderDate, SixByteStartTimes) {
  const DateCase cases[] = {
      {{0, 0, 0, 1, 1, 0}, 0},             // 2000-01-01
      {{0, 0, 0, 1, 3, 0}, 60u * 86400},   // 2000-03-01
      {{0, 0, 0, 1, 1, 1}, 366u * 86400},  // 2001-01-01
      {{5, 4, 3, 1, 3, 1}, 425u * 86400 + 3 * 3600 + 4 * 60 + 5},
      {{9, 9, 9, 0, 5, 9}, 0},   // day 0
      {{9, 9, 9, 5, 0, 9}, 0},   // month 0
      {{9, 9, 9, 5, 13, 9}, 0},  // month 13 would index past the table
      {{9, 9, 9, 5, 255, 9}, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(RecorderDateToSeconds(c.date), c.seconds);
}

TEST(RecorderDate, SecondsToCalendar) {
  struct Case {
    uint32_t day;
    int year, month, dayOfMonth;
  } cases[] = {
      {0, 2000, 1, 1},      {59, 2000, 2, 29},  {365, 2000, 12, 31},
      {1460, 2003, 12, 31}, {1461, 2004, 1, 1}, {1461 + 59, 2004, 2, 29},
  };
  for (const auto& c : cases) {
    // 3723 seconds is 01:02:03. Day numbers count from 0, so 59 is 29 February 2000, and 1461 (366
    // + 3 x 365) opens 2004.
    const SystemTime st = SecondsToSystemTime(c.day * 86400 + 3723);
    EXPECT_EQ(st.wYear, c.year) << c.day;
    EXPECT_EQ(st.wMonth, c.month) << c.day;
    EXPECT_EQ(st.wDay, c.dayOfMonth) << c.day;
    EXPECT_EQ(st.wHour, 1);
    EXPECT_EQ(st.wMinute, 2);
    EXPECT_EQ(st.wSecond, 3);
    EXPECT_EQ(SystemTimeToSeconds(st), c.day * 86400 + 3723);
    EXPECT_EQ(FileTimeToSystemTime(SecondsToFileTime(c.day * 86400)).wDay, c.dayOfMonth);
  }
}

}  // namespace storage
