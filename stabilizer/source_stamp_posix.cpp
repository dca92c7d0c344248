/*
 * Fills the stamp from stat for regular files only, and leaves the output untouched on failure.
 */
#include <sys/stat.h>

#include "stabilizer/source_stamp.h"

namespace stabilizer {

bool ReadSourceStamp(const std::string& path, SourceStamp* stamp) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  constexpr uint64_t kEpochSeconds = 11644473600ULL;  // 1601-01-01 to 1970-01-01
  stamp->size = uint64_t(st.st_size);
  // The Unix epoch itself gives 11644473600 * 10000000 = 116444736000000000; nanoseconds are cut
  // to whole 100 ns units.
  stamp->modified = (uint64_t(st.st_mtim.tv_sec) + kEpochSeconds) * 10000000ULL + uint64_t(st.st_mtim.tv_nsec) / 100;
  return true;
}

}  // namespace stabilizer
