// Size and last-write time of a source file: what tells a replaced file from
// the one that was analysed under the same name.
#pragma once
#include <cstdint>
#include <string>

namespace stabilizer {

struct SourceStamp {
  uint64_t size = 0;
  uint64_t modified = 0;  // 100-nanosecond units since 1601-01-01

  friend bool operator==(const SourceStamp& a, const SourceStamp& b) {
    return a.size == b.size && a.modified == b.modified;
  }
  friend bool operator!=(const SourceStamp& a, const SourceStamp& b) { return !(a == b); }
};

// False when the file cannot be examined (missing, a folder, no access).
bool ReadSourceStamp(const std::string& path, SourceStamp* stamp);

}  // namespace stabilizer
