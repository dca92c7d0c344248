#pragma once
// The verifier's texts: the language id from the registry picks a language
// file; its three message texts are read once at start-up, dialog texts on
// demand.
#include <string>

namespace verifier {

class CVerifierStrings {
 public:
  static constexpr int kMessageCount = 3;
  static constexpr size_t kMessageLength = 511;
  static constexpr size_t kDialogTextLength = 255;

  // Reads the language id and the message texts; without the registry key
  // nothing is loaded and every text stays the built-in one.
  void Load(const std::string& programFolder);
  void Free();

  // The loaded message (0..2), empty when absent.
  const std::string& Message(int index) const;
  // The language file's value of section/key, empty when absent or there is no file.
  std::string DialogText(const std::string& section, const std::string& key) const;

  const std::string& LanguageFilePath() const { return languageFile_; }
  unsigned long LanguageId() const { return languageId_; }

 private:
  std::string messages_[kMessageCount];
  bool loaded_[kMessageCount] = {};
  std::string languageFile_;
  unsigned long languageId_ = 0;
};

}  // namespace verifier
