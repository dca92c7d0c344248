// Texts of the time and speed panel. Times themselves are storage::FileTime
// and their calendar form storage::SystemTime ("storage/file_time.h").
#pragma once

#include <string>

#include "storage/file_time.h"

namespace player {

// "%d/%02d/%02d %02d:%02d:%02d"
std::string FormatPanelTime(const storage::SystemTime& t);
// "Speed x %d", or "Speed x1/%d" below 1.
std::string FormatPanelSpeed(float speed);

}  // namespace player
