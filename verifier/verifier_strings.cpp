#include "verifier/verifier_strings.h"

#include <windows.h>

#include <vector>

#include "verifier/language_files.h"

namespace {

const char kLanguageKey[] = "SOFTWARE\\HSK\\DVR\\System";
const char kLanguageValue[] = "Language";
const char* const kMessageKeys[CVerifierStrings::kMessageCount] = {"IDS_NoImageSaved", "IDS_InvalidImageSize",
                                                                   "IDS_VerifyError"};

std::string ReadProfileString(const std::string& path, const char* section, const char* key, size_t maxLength) {
  std::vector<char> buffer(maxLength + 1, '\0');
  ::GetPrivateProfileStringA(section, key, "", buffer.data(), static_cast<DWORD>(buffer.size()), path.c_str());
  return buffer.data();
}

}  // namespace

void CVerifierStrings::Load(const std::string& programFolder) {
  Free();
  HKEY key = nullptr;
  if (::RegOpenKeyExA(HKEY_LOCAL_MACHINE, kLanguageKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return;
  DWORD type = 0;
  DWORD value = 0;
  DWORD size = sizeof value;
  if (::RegQueryValueExA(key, kLanguageValue, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) ==
          ERROR_SUCCESS &&
      type == REG_DWORD && size == sizeof value) {
    m_languageId = value;
  }
  ::RegCloseKey(key);

  m_languageFile = verifier::LanguageFilePath(programFolder, m_languageId);
  for (int i = 0; i < kMessageCount; ++i) {
    m_messages[i] = ReadProfileString(m_languageFile, "StringTable", kMessageKeys[i], kMessageLength);
    m_loaded[i] = !m_messages[i].empty();
  }
}

void CVerifierStrings::Free() {
  for (int i = 0; i < kMessageCount; ++i) {
    m_messages[i].clear();
    m_loaded[i] = false;
  }
}

const std::string& CVerifierStrings::Message(int index) const {
  static const std::string kEmpty;
  if (index < 0 || index >= kMessageCount || !m_loaded[index]) return kEmpty;
  return m_messages[index];
}

std::string CVerifierStrings::DialogText(const std::string& section, const std::string& key) const {
  if (m_languageFile.empty()) return {};
  return ReadProfileString(m_languageFile, section.c_str(), key.c_str(), kDialogTextLength);
}
