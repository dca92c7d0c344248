// CBackupApp: Drovek.exe. One instance at a time (a named mutex); the
// program is its main dialog.
#pragma once
#include "framework/win_app.h"

namespace backup {

class CBackupApp : public framework::CWinApp {
 public:
  CBackupApp();
  BOOL InitInstance() override;
  int ExitInstance() override;

 private:
  HANDLE instanceMutex_ = nullptr;
};

}  // namespace backup
