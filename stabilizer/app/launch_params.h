// The stabiliser's command line "/h%d /OEM%d /f%s": the owner window, the
// branding flag and the record file to open, as the enhancer passes them.
#pragma once
#include <cstdint>
#include <string>

namespace stabilizer {

// The longest path the program opens (the system's MAX_PATH less its
// terminating zero).
constexpr size_t kMaxLaunchPath = 259;

struct LaunchParams {
  uint32_t owner = 0;  // window handle after "/h"; 0 when none
  int branding = 0;    // 1 when the number after "/OEM" is above 0
  std::string path;    // everything after "/f"; empty when none
  // Set when "/f" named a path longer than kMaxLaunchPath: the path is not
  // opened, and the program says so.
  bool pathTooLong = false;
};

// Reads the switches in order from the start of the arguments: "/h" and
// "/OEM" each take the decimal number that follows them; "/f" takes the rest
// of the line as the path (spaces and any "/h" inside it included; quotes,
// which no file name holds, and trailing blanks removed). Anything else up
// to the next blank is skipped; quotes around the whole line, as a shell
// adds them, separate like blanks. A switch that is repeated takes its last
// value.
LaunchParams ParseLaunchParams(const std::string& arguments);

// The name without its extension: everything from the last '.' of the last
// path component on is cut ("D:\my.videos\a.avi" -> "D:\my.videos\a").
std::string StripExtension(const std::string& path);

// The extension after the last '.' of the last path component, lower case.
std::string LowerExtension(const std::string& path);

}  // namespace stabilizer
