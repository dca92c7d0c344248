#include "framework/private_profile_ini.h"

#include <windows.h>

namespace framework {

std::string PrivateProfileIni::GetString(const std::string& section, const std::string& key,
                                         const std::string& fallback) const {
  // A value that fills the buffer (size - 1 characters) may have been cut: grow and retry.
  for (DWORD size = 512; size <= (1u << 24); size *= 4) {
    std::string buffer(size, '\0');
    const DWORD n =
        GetPrivateProfileStringA(section.c_str(), key.c_str(), fallback.c_str(), &buffer[0], size, path_.c_str());
    if (n < size - 1) {
      buffer.resize(n);
      return buffer;
    }
  }
  return fallback;
}

bool PrivateProfileIni::WriteString(const std::string& section, const std::string& key, const std::string& value) {
  return WritePrivateProfileStringA(section.c_str(), key.c_str(), value.c_str(), path_.c_str()) != 0;
}

bool PrivateProfileIni::DeleteKey(const std::string& section, const std::string& key) {
  return WritePrivateProfileStringA(section.c_str(), key.c_str(), nullptr, path_.c_str()) != 0;
}

std::vector<std::string> PrivateProfileIni::GetKeys(const std::string& section) const {
  // With a null key the function returns every key, each ended by a NUL,
  // the list ended by a second NUL; it reports size - 2 when cut.
  for (DWORD size = 4096; size <= (1u << 24); size *= 4) {
    std::string buffer(size, '\0');
    const DWORD n = GetPrivateProfileStringA(section.c_str(), nullptr, "", &buffer[0], size, path_.c_str());
    if (n < size - 2) {
      std::vector<std::string> keys;
      for (size_t pos = 0; pos < n;) {
        const size_t end = buffer.find('\0', pos);
        if (end == pos || end == std::string::npos) break;
        keys.push_back(buffer.substr(pos, end - pos));
        pos = end + 1;
      }
      return keys;
    }
  }
  return {};
}

}  // namespace framework
