/*
 * Finds one quoted text by section and key, reading the file from the top on every call and
 * caching nothing. LoadLanguageText gets the path from LanguageFilePath, uses PrefixMatchNoCase to
 * find first the section and then the key, and unescapes the value into the caller's buffer. That
 * buffer is written only once a quoted value has been found.
 */
#include "storage/language_text.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "storage/dvr_paths.h"

namespace storage {

bool PrefixMatchNoCase(const char* line, const char* prefix) {
  for (size_t i = 0; prefix[i] != 0; ++i) {
    if (line[i] == 0) return false;
    // toupper is undefined for negative values, so bytes above 127 must be made unsigned first.
    if (std::toupper(static_cast<unsigned char>(line[i])) != std::toupper(static_cast<unsigned char>(prefix[i])))
      return false;
  }
  return true;
}

std::string LanguageFilePath(const std::string& programFolder, const char* fileName) {
  return programFolder + kPathSeparator + "Language" + kPathSeparator + fileName;
}

char* LoadLanguageText(const char* section, const char* key, char* dest, size_t destSize,
                       const std::string& programFolder, const char* fileName) {
  if (!section || !key || !dest || destSize == 0 || !fileName) return dest;
  FILE* file = std::fopen(LanguageFilePath(programFolder, fileName).c_str(), "r");
  if (!file) return dest;
  // The closing bracket and the equals sign are part of the prefixes, so that a name does not
  // match a longer one that starts with it: ID= does not match IDOK=.
  const std::string sectionPrefix = std::string("[") + section + "]";
  const std::string keyPrefix = std::string(key) + "=";
  char line[512];  // lines are read up to 510 characters; longer ones as several lines
  bool inSection = false;
  while (std::fgets(line, int(sizeof line) - 1, file)) {
    if (!inSection) {
      inSection = PrefixMatchNoCase(line, sectionPrefix.c_str());
      continue;
    }
    // The next section header ends the search, so a second section of the same name is not looked
    // at.
    if (line[0] == '[') break;
    if (!PrefixMatchNoCase(line, keyPrefix.c_str())) continue;
    // Taking the outermost quotes keeps quotes inside the text. A line with fewer than two is
    // passed over and the search goes on.
    const char* first = std::strchr(line, '"');
    const char* last = std::strrchr(line, '"');
    if (!first || last == first) continue;
    std::string value(first + 1, last);
    if (value.size() > destSize - 1) value.resize(destSize - 1);
    // "\n" becomes a line break; the result is cut again to fit.
    std::string text;
    for (size_t i = 0; i < value.size(); ++i) {
      // Escape and replacement are both two characters long, so the length does not change. If the
      // cut above split an escape, its lone backslash is kept as an ordinary character.
      if (value[i] == '\\' && i + 1 < value.size() && value[i + 1] == 'n') {
        text += "\r\n";
        ++i;
      } else {
        text += value[i];
      }
    }
    if (text.size() > destSize - 1) text.resize(destSize - 1);
    std::memcpy(dest, text.c_str(), text.size() + 1);
    break;
  }
  std::fclose(file);
  return dest;
}

}  // namespace storage
