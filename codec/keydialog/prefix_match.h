#pragma once

namespace keydialog {

// True when every character of prefix equals the character of line at the
// same position, both upper-cased; the empty prefix matches.
inline bool PrefixMatchNoCase(const char* line, const char* prefix) {
  for (; *prefix; ++line, ++prefix) {
    if (*line == '\0') return false;
    const unsigned char a = static_cast<unsigned char>(*line);
    const unsigned char b = static_cast<unsigned char>(*prefix);
    const unsigned char ua = (a >= 'a' && a <= 'z') ? a - 'a' + 'A' : a;
    const unsigned char ub = (b >= 'a' && b <= 'z') ? b - 'a' + 'A' : b;
    if (ua != ub) return false;
  }
  return true;
}

}  // namespace keydialog
