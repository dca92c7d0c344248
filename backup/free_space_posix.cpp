/*
 * Asks statvfs for a folder's free space and turns a failure into readable text.
 */
#include <sys/statvfs.h>

#include <cerrno>
#include <cstring>

#include "backup/space_check.h"

namespace backup {

bool GetFreeSpaceMB(const std::string& folder, uint64_t& freeMB, std::string& reason) {
  struct statvfs st;
  if (::statvfs(folder.c_str(), &st) != 0) {
    reason = "Cannot read the free space of " + folder + " (" + std::strerror(errno) + ")";
    return false;
  }
  // f_bavail counts units of f_frsize and excludes blocks reserved for root.
  freeMB = uint64_t(st.f_bavail) * uint64_t(st.f_frsize) / 1024 / 1024;
  return true;
}

}  // namespace backup
