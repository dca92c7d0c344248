// The verifier's language files: one INI file per language in the "Glemto"
// subfolder of the program folder, chosen by the language id that the
// recorder software keeps in the registry.
#pragma once

#include <string>

namespace verifier {

// File name for a language id; any id not in the table selects English.
const char* LanguageFileName(unsigned long languageId);

// "<program folder>\Glemto\<file>"; the folder is given without a trailing backslash.
std::string LanguageFilePath(const std::string& programFolder, unsigned long languageId);

}  // namespace verifier
