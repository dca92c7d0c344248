// Time encodings of the recorder disk: six-byte start times and big-endian
// counts of seconds since 2000-01-01 00:00:00.
#pragma once
#include <cstdint>

#include "storage/file_time.h"

namespace storage {

// Six bytes (second, minute, hour, day, month, year - 2000) to seconds since
// 2000-01-01 00:00:00. A day or month of 0, or a month above 12, gives 0.
uint32_t RecorderDateToSeconds(const uint8_t date[6]);

// Seconds since 2000-01-01 00:00:00 to a calendar time (milliseconds 0).
SystemTime SecondsToSystemTime(uint32_t seconds);
FileTime SecondsToFileTime(uint32_t seconds);

// Calendar time (year 2000 or later) to seconds since 2000-01-01; 0 before it.
uint32_t SystemTimeToSeconds(const SystemTime& st);

}  // namespace storage
