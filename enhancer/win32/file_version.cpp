/*
 * Fetches the fixed version record from a file's version resource and formats it as four dotted
 * numbers.
 */
#include "enhancer/win32/file_version.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace enhancer {

bool ReadFixedFileInfo(VS_FIXEDFILEINFO* out, const std::string& path) {
  std::memset(out, 0, sizeof *out);
  DWORD handle = 0;
  const DWORD size = ::GetFileVersionInfoSizeA(path.c_str(), &handle);
  if (size == 0) return false;
  std::vector<char> block(size);
  if (!::GetFileVersionInfoA(path.c_str(), 0, size, block.data())) return false;
  void* root = nullptr;
  UINT length = 0;
  // root points into block, which goes at the end of this function, so the record is copied out
  // below.
  if (!::VerQueryValueA(block.data(), "\\", &root, &length) || root == nullptr || length < sizeof *out) return false;
  std::memcpy(out, root, sizeof *out);
  return true;
}

std::string VersionText(const VS_FIXEDFILEINFO& info) {
  char text[64];
  std::snprintf(text, sizeof text, "%d.%d.%d.%d", int(info.dwFileVersionMS >> 16), int(info.dwFileVersionMS & 0xFFFF),
                int(info.dwFileVersionLS >> 16), int(info.dwFileVersionLS & 0xFFFF));
  return text;
}

}  // namespace enhancer
