/*
 * Connects the language table to Windows: the user's language, private-profile text, string
 * resources and the folder used for lookups. The one shared table is built with a host bound to
 * the current module.
 */
#include "enhancer/win32/lang_table_win32.h"

#include "framework/module_info.h"

namespace enhancer {

std::string RunningProgramFolder() {
  const std::string path = framework::ModuleFileName(nullptr);
  const size_t slash = path.find_last_of('\\');
  // The backslash stays, so a file name can be appended directly: "C:\App\x.exe" gives "C:\App\".
  // A path without a backslash gives an empty string.
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

Win32LangTableHost::Win32LangTableHost(HMODULE resourceModule, std::string folder)
    : resourceModule_(resourceModule), folder_(std::move(folder)) {}

uint16_t Win32LangTableHost::UserDefaultLanguageId() const { return ::GetUserDefaultLangID(); }

std::string Win32LangTableHost::ProgramFolder() const { return folder_.empty() ? RunningProgramFolder() : folder_; }

std::string Win32LangTableHost::ReadProfileString(const std::string& path, const char* section, const char* key) const {
  char buffer[kLangTextSize * 4] = {};
  ::GetPrivateProfileStringA(section, key, "", buffer, sizeof buffer, path.c_str());
  return buffer;
}

std::string Win32LangTableHost::LoadResourceString(unsigned resourceId) const {
  char buffer[kLangTextSize * 4] = {};
  const int n = ::LoadStringA(resourceModule_, resourceId, buffer, sizeof buffer);
  // LoadStringA returns the number of characters copied, and 0 for a missing id becomes an empty
  // string.
  return n > 0 ? std::string(buffer, size_t(n)) : std::string();
}

CLangTable& ProgramLangTable() {
  static CLangTable table(std::make_unique<Win32LangTableHost>(framework::CurrentModule()));
  return table;
}

}  // namespace enhancer
