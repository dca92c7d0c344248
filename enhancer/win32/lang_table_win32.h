// The language table's Windows side: the user's default language, the
// program's folder, private-profile reads and the string resources of the
// module that links this code (the program, or the plug-in's own library).
#pragma once
#include <windows.h>

#include <string>

#include "enhancer/lang_table.h"

namespace enhancer {

class Win32LangTableHost : public LangTableHost {
 public:
  // folder: where "QN\" lies, ending in a backslash; empty: the folder of the
  // running program (for the plug-in, of the program that loaded it).
  explicit Win32LangTableHost(HMODULE resourceModule, std::string folder = {});
  uint16_t UserDefaultLanguageId() const override;
  std::string ProgramFolder() const override;
  std::string ReadProfileString(const std::string& path, const char* section, const char* key) const override;
  std::string LoadResourceString(unsigned resourceId) const override;

 private:
  HMODULE resourceModule_;
  std::string folder_;
};

// The folder of the running program's file, ending in a backslash.
std::string RunningProgramFolder();

// The program-wide table of the module that links this code, made on first use.
CLangTable& ProgramLangTable();

}  // namespace enhancer
