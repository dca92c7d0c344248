/*
 * Runs the export progress window and carries the user's wish to stop back to the worker.
 * Percentages reach the bar and label in two ways: SetPercent posts kPercentMessage, which the
 * message map routes to OnPercent on the window's own thread, while ShowNow writes to the controls
 * directly. The stop button, Escape and the close box all end in OnStopOutput, which raises the
 * flag the worker polls. That flag stays up until ClearStop, so it has to be lowered before the
 * next export begins.
 */
#include "player/app/progress_dlg.h"

#include <commctrl.h>

#include <cstdio>
#include <utility>

#include "framework/module_info.h"
#include "player/app/player_resources.h"
#include "storage/language_text.h"

namespace player {

BEGIN_MESSAGE_MAP(CProgressDlg, framework::CDialog)
ON_BN_CLICKED(IDC_BUTTON_STOP_OUTPUT, OnStopOutput)
ON_MESSAGE(CProgressDlg::kPercentMessage, OnPercent)
END_MESSAGE_MAP()

CProgressDlg::CProgressDlg() : framework::CDialog(IDD_PROGRESS_DIALOG) {}

BOOL CProgressDlg::Create(framework::CWnd* mainWindow) {
  // The progress bar's window class has to be registered before the dialog that holds the bar is
  // created.
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_PROGRESS_CLASS};
  ::InitCommonControlsEx(&controls);
  return framework::CDialog::Create(IDD_PROGRESS_DIALOG, mainWindow);
}

BOOL CProgressDlg::OnInitDialog() {
  const std::string folder = framework::ModuleFolder(nullptr);
  // Id 0 stands for the dialog itself, so its caption is translated in the same loop as the
  // button.
  for (const auto& [key, id] : {std::pair<const char*, int>{"IDD_PROGRESS_DIALOG", 0},
                                std::pair<const char*, int>{"IDC_BUTTON_STOP_OUTPUT", IDC_BUTTON_STOP_OUTPUT}}) {
    HWND target = id == 0 ? hwnd_ : ::GetDlgItem(hwnd_, id);
    // The buffer holds the control's current text when the lookup starts, and whatever it holds
    // afterwards is written back.
    char text[storage::kLanguageTextSize] = {};
    ::GetWindowTextA(target, text, sizeof text);
    storage::LoadLanguageText("IDD_PROGRESS_DIALOG", key, text, sizeof text, folder, storage::kPlayerLanguageFile);
    ::SetWindowTextA(target, text);
  }
  ::SendDlgItemMessageA(hwnd_, IDC_PROGRESS_OUTPUT, PBM_SETRANGE, 0, MAKELPARAM(0, 100));
  return TRUE;
}

void CProgressDlg::OnOK() {}

void CProgressDlg::OnCancel() { OnStopOutput(); }

// Sends instead of posting and then forces the paint, because the caller is busy on the thread
// that would otherwise handle those messages.
void CProgressDlg::ShowNow(int percent, const std::string& text) {
  if (!hwnd_) return;
  ::SendDlgItemMessageA(hwnd_, IDC_PROGRESS_OUTPUT, PBM_SETPOS, static_cast<WPARAM>(percent), 0);
  ::SetDlgItemTextA(hwnd_, IDC_STATIC_PERCENT, text.c_str());
  shownPercent_ = percent;
  ::UpdateWindow(hwnd_);
}

void CProgressDlg::ShowForExport(HWND mainWindow) {
  if (!hwnd_) return;
  RECT main{};
  // Without a main window the rectangle stays zero and the dialog lands at (120, 220).
  if (mainWindow) ::GetWindowRect(mainWindow, &main);
  ::SetWindowPos(hwnd_, HWND_NOTOPMOST, main.left + 120, main.top + 220, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
  // Called directly, so the values of an earlier export are gone before the window becomes
  // visible.
  OnPercent(0, 0);
  ::ShowWindow(hwnd_, SW_SHOW);
  ::RedrawWindow(hwnd_, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
}

void CProgressDlg::HideFromAnyThread() {
  // The asynchronous call does not wait for the window's thread, which may itself be waiting for
  // the worker to end.
  if (hwnd_) ::ShowWindowAsync(hwnd_, SW_HIDE);
}

void CProgressDlg::SetPercent(int percent) {
  if (hwnd_) ::PostMessageA(hwnd_, kPercentMessage, static_cast<WPARAM>(percent), 0);
}

LRESULT CProgressDlg::OnPercent(WPARAM percent, LPARAM) {
  const int p = static_cast<int>(percent);
  ::SendDlgItemMessageA(hwnd_, IDC_PROGRESS_OUTPUT, PBM_SETPOS, static_cast<WPARAM>(p), 0);
  // The longest result, "-2147483648 %", takes 14 characters with its terminator, so 16 are
  // enough.
  char text[16];
  std::snprintf(text, sizeof text, "%d %%", p);
  ::SetDlgItemTextA(hwnd_, IDC_STATIC_PERCENT, text);
  shownPercent_ = p;
  return 0;
}

void CProgressDlg::OnStopOutput() {
  // Only the flag is raised; the window stays up until the worker has ended and hides it.
  stopped_ = 1;
  ::Sleep(50);
}

}  // namespace player
