// CEnhancerApp: Vessary's application object. Before anything is shown it
// refuses a second instance, a running recorder program, a screen smaller
// than 1024 x 768 and a missing skin library; then it runs the main dialog
// modally and tidies up.
#pragma once
#include <windows.h>

#include <string>

#include "framework/win_app.h"

namespace enhancer {

class CEnhancerApp : public framework::CWinApp {
 public:
  CEnhancerApp();

  BOOL InitInstance() override;
  int ExitInstance() override;

  // The program's folder, ending in a backslash.
  const std::string& ProgramFolder() const { return programFolder_; }
  HMODULE SkinModule() const { return skinModule_; }

 private:
  // Step 3: true when another instance runs (it was brought to the front).
  bool AnotherInstanceRuns();

  HMODULE skinModule_ = nullptr;
  HANDLE instanceMutex_ = nullptr;
  bool comStarted_ = false;
  bool codecsStarted_ = false;
  std::string programFolder_;
  std::string skinLibraryPath_;
};

CEnhancerApp& EnhancerApp();

// A text of the program's language file with its string resource as fallback.
std::string LangText(const char* section, const char* key, unsigned resourceId);
// A message box of the program: no caption.
int ShowEnhancerMessage(HWND owner, const std::string& text, UINT type);

}  // namespace enhancer
