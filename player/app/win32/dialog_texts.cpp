/*
 * Fetches dialog wording from the language file and puts it into live windows. ApplyDialogTexts
 * reads the text a window shows now, passes it to LanguageText as the fallback and writes the
 * answer back.
 */
#include "player/app/win32/dialog_texts.h"

#include "framework/module_info.h"
#include "framework/win_app.h"
#include "storage/language_text.h"

namespace player {

std::string LanguageText(const char* section, const char* key, const std::string& fallback,
                         const std::string& programFolder) {
  char text[storage::kLanguageTextSize];
  // Put in before the lookup, so a lookup that leaves the buffer alone returns the fallback.
  lstrcpynA(text, fallback.c_str(), sizeof text);
  storage::LoadLanguageText(section, key, text, sizeof text, programFolder, storage::kPlayerLanguageFile);
  return text;
}

void ApplyDialogTexts(HWND dialog, const char* section, std::initializer_list<DialogTextKey> keys,
                      const std::string& programFolder) {
  for (const DialogTextKey& k : keys) {
    HWND target = k.controlId == 0 ? dialog : ::GetDlgItem(dialog, k.controlId);
    if (!target) continue;
    char current[storage::kLanguageTextSize] = {};
    ::GetWindowTextA(target, current, sizeof current);
    ::SetWindowTextA(target, LanguageText(section, k.key, current, programFolder).c_str());
  }
}

std::string PlayerProgramFolder() {
  framework::CWinApp* app = framework::AfxGetApp();
  // Without an application object, or before it knows its folder, the module's own folder serves.
  if (app && !app->GetProgramFolder().empty()) return app->GetProgramFolder();
  return framework::ModuleFolder(nullptr);
}

}  // namespace player
