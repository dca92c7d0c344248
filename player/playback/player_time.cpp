#include "player_time.h"

#include <cstdio>
#include <limits>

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

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's algorithm).
static int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

static void CivilFromDays(int64_t z, int& y, int& m, int& d) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(static_cast<int64_t>(yoe) + era * 400 + (m <= 2));
}

static constexpr int64_t kDaysFrom1601To1970 = 134774;

FileTime64 FileTimeFromCivil(const CivilTime& c) {
    const int64_t days = DaysFromCivil(c.year, static_cast<unsigned>(c.month), static_cast<unsigned>(c.day)) +
                         kDaysFrom1601To1970;
    if (days < 0) return 0;
    const int64_t ms = ((days * 24 + c.hour) * 60 + c.minute) * 60000LL + c.second * 1000LL + c.millisecond;
    return ms < 0 ? 0 : static_cast<FileTime64>(ms) * kFileTimeTicksPerMs;
}

CivilTime CivilFromFileTime(FileTime64 t) {
    CivilTime c;
    const uint64_t ms = t / kFileTimeTicksPerMs;
    const int64_t days = static_cast<int64_t>(ms / 86400000ULL);
    uint64_t rest = ms % 86400000ULL;
    CivilFromDays(days - kDaysFrom1601To1970, c.year, c.month, c.day);
    c.hour = static_cast<int>(rest / 3600000);
    rest %= 3600000;
    c.minute = static_cast<int>(rest / 60000);
    rest %= 60000;
    c.second = static_cast<int>(rest / 1000);
    c.millisecond = static_cast<int>(rest % 1000);
    return c;
}

std::string FormatPanelTime(const CivilTime& c) {
    char text[64];
    std::snprintf(text, sizeof text, "%d/%02d/%02d %02d:%02d:%02d", c.year, c.month, c.day, c.hour, c.minute,
                  c.second);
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
