// The player's "Tooltip.ini": 128 numbered text lines in the program folder
// that hold every tooltip, menu text and message of the player. Line n
// (from 0) is the n-th line of the file without its line end; lines past the
// end of the file are empty.
#pragma once

#include <array>
#include <string>

namespace player {

constexpr int kTooltipLineCount = 128;
constexpr const char* kTooltipFileName = "Tooltip.ini";
// Shown when the file cannot be opened.
constexpr const char* kTooltipFileMissingText = "Can't Open Setting file";

class TooltipFile {
 public:
  // Reads "<folder>\Tooltip.ini"; false (all lines empty) when it cannot be opened.
  bool Load(const std::string& folder);
  // Empty for numbers outside 0..127.
  const std::string& Line(int n) const;
  bool Loaded() const { return loaded_; }

 private:
  std::array<std::string, kTooltipLineCount> lines_{};
  bool loaded_ = false;
};

}  // namespace player
