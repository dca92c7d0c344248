/*
 * Asks what the power button should do. Minimising ends the dialog with the same IDCANCEL as
 * staying, so the caller must also ask MinimizeChosen.
 */
#include "player/app/win32/exit_dlg.h"

#include "player/app/player_resources.h"
#include "player/app/win32/dialog_texts.h"

namespace player {

BEGIN_MESSAGE_MAP(CExitDlg, framework::CDialog)
ON_BN_CLICKED(IDC_MINIMIZE_BUTTON, OnMinimize)
ON_BN_CLICKED(ID_APP_ABOUT, OnAbout)
END_MESSAGE_MAP()

CExitDlg::CExitDlg(framework::CWnd* parent) : framework::CDialog(IDD_EXIT_DIALOG, parent) {}

BOOL CExitDlg::OnInitDialog() {
  ApplyDialogTexts(hwnd_, "IDD_EXIT_DIALOG",
                   {{"IDD_EXIT_DIALOG", 0},
                    {"IDOK", IDOK},
                    {"IDC_MINIMIZE_BUTTON", IDC_MINIMIZE_BUTTON},
                    {"IDCANCEL", IDCANCEL},
                    {"ID_APP_ABOUT", ID_APP_ABOUT}},
                   PlayerProgramFolder());
  return TRUE;
}

void CExitDlg::OnMinimize() {
  EndDialog(IDCANCEL);
  minimize_ = 1;
}

// SendMessage returns once the owner has handled the command, so this dialog stays open behind the
// About box.
void CExitDlg::OnAbout() {
  HWND owner = ::GetWindow(hwnd_, GW_OWNER);
  if (owner) ::SendMessageA(owner, WM_COMMAND, MAKEWPARAM(ID_APP_ABOUT, 0), 0);
}

}  // namespace player
