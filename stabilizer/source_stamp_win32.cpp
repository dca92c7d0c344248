/*
 * Fills the stamp from a Win32 attribute query, so the file is never opened; on failure the output
 * stays untouched.
 */
#include <windows.h>

#include "stabilizer/source_stamp.h"

namespace stabilizer {

bool ReadSourceStamp(const std::string& path, SourceStamp* stamp) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return false;
  if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return false;
  // Widened before the shift, since a 32-bit value cannot be shifted by 32; high 1 and low 5 give
  // 4294967301.
  stamp->size = (uint64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  stamp->modified = (uint64_t(data.ftLastWriteTime.dwHighDateTime) << 32) | data.ftLastWriteTime.dwLowDateTime;
  return true;
}

}  // namespace stabilizer
