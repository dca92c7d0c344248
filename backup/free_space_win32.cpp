#include <windows.h>

#include <cstdio>

#include "backup/space_check.h"

namespace backup {

bool GetFreeSpaceMB(const std::string& folder, uint64_t& freeMB, std::string& reason) {
  // The folder needs a trailing backslash when it names a UNC share root.
  std::string path = folder;
  if (!path.empty() && path.back() != '\\' && path.back() != '/') path += '\\';
  ULARGE_INTEGER available, total, totalFree;
  if (!GetDiskFreeSpaceExA(path.c_str(), &available, &total, &totalFree)) {
    char text[64];
    std::snprintf(text, sizeof text, " (error %lu)", static_cast<unsigned long>(GetLastError()));
    reason = "Cannot read the free space of " + folder + text;
    return false;
  }
  freeMB = uint64_t(available.QuadPart) / 1024 / 1024;
  return true;
}

}  // namespace backup
