/*
 * Shows the program information dialog, whose texts ApplyDialogTexts sets during initialisation,
 * before it appears, using the program folder.
 */
#include "player/app/win32/about_dlg.h"

#include "player/app/player_resources.h"
#include "player/app/win32/dialog_texts.h"

namespace player {

CAboutDlg::CAboutDlg(framework::CWnd* parent) : framework::CDialog(IDD_ABOUTBOX, parent) {}

BOOL CAboutDlg::OnInitDialog() {
  ApplyDialogTexts(hwnd_, "IDD_ABOUTBOX", {{"IDD_ABOUTBOX", 0}, {"IDOK", IDOK}, {"IDC_STATIC_VYL", IDC_STATIC_VYL}},
                   PlayerProgramFolder());
  return TRUE;
}

}  // namespace player
