/*
 * Runs the program from inside InitInstance: start-up checks, the skin library, the command line
 * and then the dialog, which is modal. InitInstance therefore returns FALSE even after a normal
 * run. The skin handle and the mutex are kept as members until ExitInstance lets them go, because
 * the dialog uses the skin while it runs.
 */
#include "stabilizer/app/win32/stabilizer_app.h"

#include <commctrl.h>
#include <objbase.h>

#include "enhancer/win32/lang_table_win32.h"
#include "enhancer/win32/skin_library.h"
#include "framework/message_box_seam.h"
#include "stabilizer/app/export_rules.h"
#include "stabilizer/app/launch_params.h"
#include "stabilizer/app/win32/brolvin_resources.h"
#include "stabilizer/app/win32/stabilizer_dlg.h"

namespace stabilizer {

BOOL CStabilizerApp::InitInstance() {
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_WIN95_CLASSES | ICC_PROGRESS_CLASS};
  InitCommonControlsEx(&controls);
  SetRegistryKey("TKR");
  comStarted_ = SUCCEEDED(CoInitialize(nullptr));
  enhancer::CLangTable& lang = enhancer::ProgramLangTable();
  auto message = [&lang](int id, const char* key) {
    return ExpandMessageText(lang.GetText("Message", key, unsigned(id)), "Vessary", "Brolvin");
  };

  // One instance: the running one is brought to the front.
  char title[64] = {};
  LoadStringA(instance_, IDS_PROGRAM, title, sizeof title);
  if (HWND running = FindWindowA(nullptr, title)) {
    ShowWindow(running, SW_RESTORE);
    SetForegroundWindow(running);
    return FALSE;
  }
  if (FindWindowA("DVR", nullptr) != nullptr || FindWindowA("TKR_QX_V4_0", nullptr) != nullptr) {
    framework::ShowMessageBox(nullptr, message(IDS_MSG_DVRDETECTED, "IDS_MSG_DVRDETECTED"), "", MB_ICONWARNING);
    return FALSE;
  }
  // The named mutex also catches a running instance that the title search misses, such as one with
  // a file path added to its title.
  if (HANDLE other = OpenMutexA(MUTEX_ALL_ACCESS, FALSE, "Brolvin")) {
    CloseHandle(other);
    return FALSE;
  }
  // Held until ExitInstance; while it exists, a second start finds it above.
  mutex_ = CreateMutexA(nullptr, FALSE, "Brolvin");
  if (GetSystemMetrics(SM_CXSCREEN) < 1024 || GetSystemMetrics(SM_CYSCREEN) < 768) {
    framework::ShowMessageBox(nullptr, message(IDS_MSG_BELOW1024X768, "IDS_MSG_BELOW1024x768"), "", MB_ICONERROR);
    return FALSE;
  }
  folder_ = enhancer::RunningProgramFolder();
  std::string problem;
  skin_ = enhancer::LoadSkinLibrary(enhancer::kStabilizerSkinLibrary, lang, IDS_MSG_FILENOTFOUND, &problem, folder_);
  if (skin_ == nullptr) {
    framework::ShowMessageBox(nullptr, problem, "", MB_ICONERROR);
    return FALSE;
  }

  const LaunchParams params = ParseLaunchParams(cmdLine_);
  // The owner must be a window; any other number is ignored.
  HWND owner = reinterpret_cast<HWND>(uintptr_t(params.owner));
  if (owner != nullptr && !IsWindow(owner)) owner = nullptr;
  // Only a warning: the dialog still opens.
  if (params.pathTooLong) {
    framework::ShowMessageBox(nullptr, "The file path given after /f is longer than 259 characters.", "",
                              MB_ICONWARNING);
  }
  // The enhancer's window owns the dialog (it is only borrowed here).
  framework::CWnd ownerWnd;
  ownerWnd.hwnd_ = owner;
  CStabilizerDlg dialog(owner != nullptr ? &ownerWnd : nullptr, folder_, skin_, lang);
  dialog.SetLaunchParams(owner, params.path, params.branding);
  mainWnd_ = &dialog;
  dialog.DoModal();
  mainWnd_ = nullptr;
  // The borrowed handle is taken out again before the wrapper goes out of scope.
  ownerWnd.hwnd_ = nullptr;
  if (!dialog.ThreadsEnded()) {
    // A worker thread did not stop in time: the process ends around it
    // rather than freeing what it still uses.
    ExitInstance();
    // ExitProcess does not unwind the stack, so the dialog's destructor never runs under a
    // detached thread. ExitInstance is called by hand first because this call does not return.
    ExitProcess(0);
  }
  return FALSE;
}

// Each handle is cleared once released, so a second call finds nothing to release twice.
int CStabilizerApp::ExitInstance() {
  if (comStarted_) CoUninitialize();
  comStarted_ = false;
  if (skin_ != nullptr) FreeLibrary(skin_);
  skin_ = nullptr;
  if (mutex_ != nullptr) CloseHandle(mutex_);
  mutex_ = nullptr;
  return framework::CWinApp::ExitInstance();
}

}  // namespace stabilizer
