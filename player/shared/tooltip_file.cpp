/*
 * Reads a text file into a fixed table of lines and serves them by number; Load clears the table
 * first, so a failed or shorter reload leaves no old text.
 */
#include "player/shared/tooltip_file.h"

#include <fstream>

#include "storage/dvr_paths.h"

namespace player {

bool TooltipFile::Load(const std::string& folder) {
  lines_.fill(std::string());
  loaded_ = false;
  std::string path = folder;
  if (!path.empty() && path.back() != '\\' && path.back() != '/') path += storage::kPathSeparator;
  path += kTooltipFileName;
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::string line;
  for (int n = 0; n < kTooltipLineCount && std::getline(in, line); ++n) {
    // Binary mode keeps the carriage return of CRLF line ends.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines_[n] = line;
  }
  loaded_ = true;
  return true;
}

const std::string& TooltipFile::Line(int n) const {
  static const std::string kEmpty;
  return n >= 0 && n < kTooltipLineCount ? lines_[n] : kEmpty;
}

}  // namespace player
