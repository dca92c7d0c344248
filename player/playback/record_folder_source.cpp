#include "player/playback/record_folder_source.h"

#include "player/playback/tile_layout.h"
#include "storage/dvr_paths.h"

namespace player {

namespace {
constexpr size_t kMaxPathChars = 259;  // MAX_PATH less the terminating zero
}

std::string BuildChannelHourPath(const std::string& root, int year, int month, int day, int hour, int channel) {
  if (root.empty() || channel < 0 || channel >= kChannelCount || year < 0 || year > 9999 || month < 1 || month > 12 ||
      day < 1 || day > 31 || hour < 0 || hour > 23)
    return {};
  std::string base = root;
  if (base.size() > 1 && (base.back() == '\\' || base.back() == '/')) base.pop_back();
  // A root that leaves no room for the rest is refused rather than cut.
  std::string path = storage::BuildDvrFilePath(base, channel, year, month, day, hour);
  if (path.size() > kMaxPathChars) return {};
  return path;
}

}  // namespace player
