#include "record_folder_source.h"

#include <cstdio>

namespace {
constexpr size_t kMaxPathChars = 259;  // MAX_PATH less the terminating zero
}

std::string BuildChannelHourPath(const std::string& root, int year, int month, int day, int hour, int channel) {
    if (root.empty() || channel < 0 || channel > 15 || year < 0 || year > 9999 || month < 1 || month > 12 ||
        day < 1 || day > 31 || hour < 0 || hour > 23)
        return {};
    char tail[64];
    std::snprintf(tail, sizeof tail, "\\%04d_%02d_%02d\\Channel%02d\\%04d%02d%02d-%02d.dvr", year, month, day,
                  channel + 1, year, month, day, hour);
    std::string path = root;
    if (path.back() == '\\' || path.back() == '/') path.pop_back();
    path += tail;
    if (path.size() > kMaxPathChars) return {};
    return path;
}
