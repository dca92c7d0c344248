// CStabilizerApp: the stabiliser's application object: the checks made
// before anything is shown, the command line, the main dialog's modal run
// and the tidy-up at exit.
#pragma once
#include <windows.h>

#include <string>

#include "framework/win_app.h"

namespace stabilizer {

class CStabilizerApp : public framework::CWinApp {
 public:
  CStabilizerApp() : framework::CWinApp("Brolvin") {}
  BOOL InitInstance() override;
  int ExitInstance() override;

 private:
  HMODULE skin_ = nullptr;
  std::string folder_;  // ends in a backslash
  HANDLE mutex_ = nullptr;
  bool comStarted_ = false;
};

}  // namespace stabilizer
