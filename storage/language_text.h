// Language-text files: the visible texts of the player ("VYL_QV.bin") and
// the backup tool ("HD_QV.bin"), found as "<program folder>\Language\<file>".
// Lines "[SECTION]" open a section; lines KEY="text" give a text; names are
// compared without regard to case; "\n" in a text is a line break.
#pragma once
#include <cstddef>
#include <string>

namespace storage {

constexpr size_t kLanguageTextSize = 128;  // what every caller passes, terminator included
constexpr const char* kPlayerLanguageFile = "VYL_QV.bin";
constexpr const char* kBackupLanguageFile = "HD_QV.bin";

// True when every character of prefix equals the one of line at the same
// place, ignoring case; the empty prefix matches.
bool PrefixMatchNoCase(const char* line, const char* prefix);

// The caller fills dest (destSize bytes) with the built-in text first; a text
// found for section and key replaces it (cut to destSize - 1 characters).
// A missing file, section or key leaves dest as it was. Returns dest.
char* LoadLanguageText(const char* section, const char* key, char* dest, size_t destSize,
                       const std::string& programFolder, const char* fileName);

// The path "<programFolder>\Language\<fileName>" with the platform separator.
std::string LanguageFilePath(const std::string& programFolder, const char* fileName);

}  // namespace storage
