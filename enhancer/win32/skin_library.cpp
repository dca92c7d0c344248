/*
 * Loads a skin library by full path and, on failure, builds the message that names the missing
 * file.
 */
#include "enhancer/win32/skin_library.h"

#include "enhancer/win32/lang_table_win32.h"

namespace enhancer {

std::string FillPlaceholder(const std::string& text, const std::string& value) {
  const size_t at = text.find("%s");
  if (at == std::string::npos) return text;
  // The 2 skips "%s" itself: "%s is not found!" with "QNRes.dll" gives "QNRes.dll is not found!".
  // A second "%s" would stay.
  return text.substr(0, at) + value + text.substr(at + 2);
}

HMODULE LoadSkinLibrary(const char* name, CLangTable& lang, unsigned resourceId, std::string* message,
                        const std::string& folder) {
  const std::string path = (folder.empty() ? RunningProgramFolder() : folder) + name;
  HMODULE module = ::LoadLibraryA(path.c_str());
  if (module == nullptr && message != nullptr) {
    std::string text = lang.GetText("Message", "IDS_MSG_FILENOTFOUND", resourceId);
    if (text.empty()) text = "%s is not found!";
    *message = FillPlaceholder(text, name);
  }
  return module;
}

}  // namespace enhancer
