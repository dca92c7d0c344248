/*
 * Settles the language file's path once, when the object is built, and then looks each text up in
 * that file, starting from the caller's default.
 */
#include "codec/keydialog/win32/dialog_texts.h"

#include <windows.h>

#include <cstring>
#include <vector>

#include "codec/keydialog/crypt_language_file.h"
#include "codec/keydialog/crypt_text_reader.h"
#include "codec/keydialog/win32/host_paths.h"

namespace keydialog {
namespace {

bool FileExists(const std::string& path) {
  const DWORD attributes = ::GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

DialogTexts::DialogTexts(int languageId) : path_(CryptLanguagePath(HostFolder(), languageId, FileExists)) {}

std::string DialogTexts::Lookup(const char* section, const char* key, const std::string& defaultText,
                                std::size_t capacity) const {
  std::vector<char> text(capacity, '\0');
  // At most capacity - 1 characters go into the zero-filled buffer, 127 for a capacity of 128, so
  // the default stays terminated; capacity must be at least 1.
  std::strncpy(text.data(), defaultText.c_str(), capacity - 1);
  LookupCryptTextInFile(path_.c_str(), section, key, text.data(), capacity);
  return text.data();
}

}  // namespace keydialog
