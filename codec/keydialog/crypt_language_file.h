// Which language file the password dialogs read their texts from, and where.
#pragma once
#include <functional>
#include <string>

namespace keydialog {

// The file name for a language value, compared as a whole with the value as
// the caller passed it (1031 is not reduced to 7): "crypt_en.bin" for any
// value without a file of its own.
const char* CryptLanguageFile(int languageId);

// "<hostFolder>\Cryption\<file>" when that file exists, else the same file
// in the fixed fallback folder "C:\Pellmon\Cryption\".
std::string CryptLanguagePath(const std::string& hostFolder, int languageId,
                              const std::function<bool(const std::string&)>& fileExists);

}  // namespace keydialog
