/*
 * Reads the language id from the registry, derives the language file's path from it and serves
 * texts out of that INI file. The three messages are read once by Load and kept, while dialog
 * texts are read from the file on each request. Missing texts come back empty, which callers take
 * as the sign to use their own.
 */
#include "verifier/verifier_strings.h"

#include <windows.h>

#include <vector>

#include "verifier/language_files.h"

namespace verifier {

namespace {

const char kLanguageKey[] = "SOFTWARE\\HSK\\DVR\\System";
const char kLanguageValue[] = "Language";
// The position is the message index that callers pass, so the order must not change.
const char* const kMessageKeys[CVerifierStrings::kMessageCount] = {"IDS_NoImageSaved", "IDS_InvalidImageSize",
                                                                   "IDS_VerifyError"};

std::string ReadProfileString(const std::string& path, const char* section, const char* key, size_t maxLength) {
  // The extra byte holds the terminator; longer values are cut at maxLength.
  std::vector<char> buffer(maxLength + 1, '\0');
  ::GetPrivateProfileStringA(section, key, "", buffer.data(), static_cast<DWORD>(buffer.size()), path.c_str());
  return buffer.data();
}

}  // namespace

void CVerifierStrings::Load(const std::string& programFolder) {
  Free();
  HKEY key = nullptr;
  // If the key cannot be opened, no file is selected, not even the English one.
  if (::RegOpenKeyExA(HKEY_LOCAL_MACHINE, kLanguageKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return;
  DWORD type = 0;
  DWORD value = 0;
  DWORD size = sizeof value;
  // A value of another type or size is ignored and languageId_ stays as it was.
  if (::RegQueryValueExA(key, kLanguageValue, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) ==
          ERROR_SUCCESS &&
      type == REG_DWORD && size == sizeof value) {
    languageId_ = value;
  }
  ::RegCloseKey(key);

  languageFile_ = verifier::LanguageFilePath(programFolder, languageId_);
  for (int i = 0; i < kMessageCount; ++i) {
    messages_[i] = ReadProfileString(languageFile_, "StringTable", kMessageKeys[i], kMessageLength);
    loaded_[i] = !messages_[i].empty();
  }
}

void CVerifierStrings::Free() {
  for (int i = 0; i < kMessageCount; ++i) {
    messages_[i].clear();
    loaded_[i] = false;
  }
}

const std::string& CVerifierStrings::Message(int index) const {
  static const std::string kEmpty;
  // The range test comes first so that a bad index never reaches the arrays. The static string
  // gives the returned reference something lasting to refer to.
  if (index < 0 || index >= kMessageCount || !loaded_[index]) return kEmpty;
  return messages_[index];
}

std::string CVerifierStrings::DialogText(const std::string& section, const std::string& key) const {
  if (languageFile_.empty()) return {};
  return ReadProfileString(languageFile_, section.c_str(), key.c_str(), kDialogTextLength);
}

}  // namespace verifier
