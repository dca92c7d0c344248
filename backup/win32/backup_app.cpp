/*
 * Starts the program, lets one instance run and shows the main dialog. InitInstance creates the
 * named mutex; if it already existed, it finds the other instance's dialog by its window property,
 * brings that forward and ends. Otherwise it runs CBackupDlg modally, so the whole session passes
 * inside InitInstance, and ExitInstance closes the mutex handle afterwards.
 */
#include "backup/win32/backup_app.h"

#include <commctrl.h>

#include <string>

#include "backup/win32/backup_dlg.h"
#include "storage/dvr_record_file.h"

namespace backup {

namespace {

CBackupApp theApp;

const char kInstanceMutex[] = "Drovek.Backup.SingleInstance";

BOOL CALLBACK FindMainDialog(HWND hwnd, LPARAM lp) {
  if (::GetPropA(hwnd, "Drovek.Main")) {
    *reinterpret_cast<HWND*>(lp) = hwnd;
    return FALSE;
  }
  return TRUE;
}

}  // namespace

CBackupApp::CBackupApp() : framework::CWinApp("Drovek") {}

BOOL CBackupApp::InitInstance() {
  INITCOMMONCONTROLSEX controls{sizeof controls,
                                ICC_LISTVIEW_CLASSES | ICC_DATE_CLASSES | ICC_PROGRESS_CLASS | ICC_BAR_CLASSES};
  ::InitCommonControlsEx(&controls);

  // One instance: a second start brings the first one's dialog to the front.
  instanceMutex_ = ::CreateMutexA(nullptr, FALSE, kInstanceMutex);
  if (instanceMutex_ && ::GetLastError() == ERROR_ALREADY_EXISTS) {
    HWND first = nullptr;
    // The first instance can hold the mutex before its dialog has set the property, so the search
    // is repeated up to 50 times, 100 ms apart, about five seconds.
    for (int i = 0; i < 50 && !first; ++i) {
      ::EnumWindows(FindMainDialog, reinterpret_cast<LPARAM>(&first));
      if (!first) ::Sleep(100);
    }
    if (first) {
      ::ShowWindow(first, SW_RESTORE);
      ::SetForegroundWindow(first);
    }
    return FALSE;
  }
  // Texts that records carry are logged beside the program.
  storage::CDvrRecordFile::SetTextLogPath(GetProgramFolder() + "\\Drovek.log");

  CBackupDlg dialog;
  mainWnd_ = &dialog;
  dialog.DoModal();
  mainWnd_ = nullptr;
  return FALSE;
}

int CBackupApp::ExitInstance() {
  if (instanceMutex_) ::CloseHandle(instanceMutex_);
  instanceMutex_ = nullptr;
  return framework::CWinApp::ExitInstance();
}

}  // namespace backup
