/*
 * Scans forward once, first to the section line, then to the key before the next '[' line, and
 * copies the quoted value into the caller's buffer. The stream is not rewound, so a later lookup
 * on it continues from where this one stopped.
 */
#include "codec/keydialog/crypt_text_reader.h"

#include <cstring>
#include <string>

#include "storage/language_text.h"

namespace keydialog {
namespace {

// Longest line piece read at once, without the terminating zero.
constexpr int kLinePiece = 254;

// Two characters replace two, so the text keeps its length and fits its buffer.
void ReplaceFirstNewlineEscape(char* text) {
  char* escape = std::strstr(text, "\\n");
  if (escape) {
    escape[0] = ' ';
    escape[1] = '\n';
  }
}

}  // namespace

char* LookupCryptText(std::FILE* file, const char* section, const char* key, char* text, std::size_t capacity) {
  if (!file || !text || capacity == 0) return text;

  char line[kLinePiece + 1];
  const std::string sectionPrefix = std::string("[") + section + "]";
  bool inSection = false;
  while (std::fgets(line, sizeof line, file)) {
    if (storage::PrefixMatchNoCase(line, sectionPrefix.c_str())) {
      inSection = true;
      break;
    }
  }
  if (!inSection) return text;

  while (std::fgets(line, sizeof line, file)) {
    if (line[0] == '[') return text;  // next section: nothing found, nothing replaced
    if (!storage::PrefixMatchNoCase(line, key)) continue;
    const char* first = std::strchr(line, '"');
    const char* last = std::strrchr(line, '"');
    // The outermost quotes delimit the value, so inner quotes are kept. A line with fewer than two
    // is skipped and the search goes on.
    if (!first || first == last) continue;
    // An empty pair "" gives length 0 and clears the default text.
    std::size_t length = static_cast<std::size_t>(last - first - 1);
    if (length > capacity - 1) length = capacity - 1;
    std::memcpy(text, first + 1, length);
    text[length] = '\0';
    break;
  }
  ReplaceFirstNewlineEscape(text);
  return text;
}

char* LookupCryptTextInFile(const char* path, const char* section, const char* key, char* text, std::size_t capacity) {
  std::FILE* file = std::fopen(path, "r");
  if (!file) return text;
  LookupCryptText(file, section, key, text, capacity);
  std::fclose(file);
  return text;
}

}  // namespace keydialog
