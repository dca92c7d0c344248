#include "stabilizer/app/launch_params.h"

#include <cctype>

namespace stabilizer {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Quotes around the arguments (as a shell adds them) separate like blanks.
bool IsSeparator(char c) { return IsBlank(c) || c == '"'; }

bool StartsWith(const std::string& text, size_t at, const char* prefix) {
  return text.compare(at, std::char_traits<char>::length(prefix), prefix) == 0;
}

// The decimal number at `at` (an optional sign, then digits); values beyond
// 32 bits give 0, like a handle no window has.
int64_t ReadNumber(const std::string& text, size_t& at) {
  bool negative = false;
  if (at < text.size() && (text[at] == '-' || text[at] == '+')) negative = text[at++] == '-';
  int64_t value = 0;
  bool overflow = false;
  while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at]))) {
    value = value * 10 + (text[at++] - '0');
    if (value > 0xFFFFFFFFll) overflow = true, value = 0xFFFFFFFFll;
  }
  if (overflow) return 0;
  return negative ? -value : value;
}

size_t LastComponentStart(const std::string& path) {
  const size_t slash = path.find_last_of("\\/:");
  return slash == std::string::npos ? 0 : slash + 1;
}

}  // namespace

LaunchParams ParseLaunchParams(const std::string& arguments) {
  LaunchParams params;
  size_t at = 0;
  while (at < arguments.size()) {
    if (IsSeparator(arguments[at])) {
      ++at;
      continue;
    }
    if (StartsWith(arguments, at, "/f")) {
      // No file name holds a quote: quotes around the path, or around the
      // whole line, are dropped.
      std::string path;
      for (char c : arguments.substr(at + 2)) {
        if (c != '"') path += c;
      }
      while (!path.empty() && IsBlank(path.back())) path.pop_back();
      size_t lead = 0;
      while (lead < path.size() && IsBlank(path[lead])) ++lead;
      path.erase(0, lead);
      if (path.size() > kMaxLaunchPath) {
        params.pathTooLong = true;
        params.path.clear();
      } else {
        params.pathTooLong = false;
        params.path = path;
      }
      break;
    }
    if (StartsWith(arguments, at, "/OEM")) {
      at += 4;
      params.branding = ReadNumber(arguments, at) > 0 ? 1 : 0;
    } else if (StartsWith(arguments, at, "/h")) {
      at += 2;
      const int64_t handle = ReadNumber(arguments, at);
      params.owner = handle > 0 ? uint32_t(handle) : 0;
    }
    // Whatever else follows up to the next blank is not ours.
    while (at < arguments.size() && !IsSeparator(arguments[at])) ++at;
  }
  return params;
}

std::string StripExtension(const std::string& path) {
  const size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || dot < LastComponentStart(path)) return path;
  return path.substr(0, dot);
}

std::string LowerExtension(const std::string& path) {
  const size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || dot < LastComponentStart(path)) return {};
  std::string ext = path.substr(dot + 1);
  for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}

}  // namespace stabilizer
