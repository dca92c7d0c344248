// The player's dialogs take their caption and control texts from the
// language file "Language\VYL_QV.bin" at start; what the file lacks keeps
// the text of the dialog resource.
#pragma once

#include <windows.h>

#include <initializer_list>
#include <string>

namespace player {

struct DialogTextKey {
  const char* key;
  int controlId;  // 0: the dialog's caption
};

// Replaces the caption and control texts of `dialog` from `section`.
void ApplyDialogTexts(HWND dialog, const char* section, std::initializer_list<DialogTextKey> keys,
                      const std::string& programFolder);
// One text of `section`, or `fallback` when the file has none.
std::string LanguageText(const char* section, const char* key, const std::string& fallback,
                         const std::string& programFolder);
// The program folder of the running player.
std::string PlayerProgramFolder();

}  // namespace player
