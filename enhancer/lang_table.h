// CLangTable: the user-interface texts of the enhancer, the plug-in and the
// stabiliser. One INI-style language file per language,
// "<program folder>QN\QN_<code>.bin", chosen once from the user's default
// language id; a key that is missing or empty there falls back to the
// program's string resource.
//
// The id is matched as a whole: German (Austria) 3079 has no row of its own
// and gets English, not the German file of its primary language.
//
// Lookups are safe from any thread: the form without a caller's buffer uses
// a buffer of the calling thread, so export threads that show messages do not
// overwrite the user-interface thread's text.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace enhancer {

constexpr size_t kLangTextSize = 260;

// The code after "QN_" for a language id; "en" for every id without a row.
const char* LanguageCode(uint16_t languageId);
// "<folder>QN\QN_<code>.bin"; folder ends in a backslash.
std::string LanguageFilePath(const std::string& folder, uint16_t languageId);

// What the table needs from the platform.
class LangTableHost {
 public:
  virtual ~LangTableHost() = default;
  virtual uint16_t UserDefaultLanguageId() const = 0;
  // The running program's folder, ending in a backslash.
  virtual std::string ProgramFolder() const = 0;
  // The key's value in the section of the INI file at path; empty when the
  // file, the section or the key is missing.
  virtual std::string ReadProfileString(const std::string& path, const char* section, const char* key) const = 0;
  // String resource id of the program's resource module; empty when missing.
  virtual std::string LoadResourceString(unsigned resourceId) const = 0;
};

class CLangTable {
 public:
  explicit CLangTable(std::unique_ptr<LangTableHost> host);
  CLangTable(const CLangTable&) = delete;
  CLangTable& operator=(const CLangTable&) = delete;

  // Chooses the file for a language id (0: the user's default language).
  void SelectLanguageFile(uint16_t languageId);
  // The chosen id (the file is chosen on first use); what the password
  // dialogs are given as the language.
  uint16_t LanguageId();
  std::string FilePath();

  // The text of key in section, else string resource resourceId (0: none).
  std::string GetText(const char* section, const char* key, unsigned resourceId = 0);
  // The same into buffer (cut to size - 1 characters); a null buffer or size 0
  // means the calling thread's own kLangTextSize buffer. Returns the buffer.
  const char* GetText(const char* section, const char* key, unsigned resourceId, char* buffer, size_t size);

 private:
  void EnsureSelected();

  std::unique_ptr<LangTableHost> host_;
  std::mutex lock_;
  uint16_t languageId_ = 0;
  bool selected_ = false;
  std::string path_;
};

}  // namespace enhancer
