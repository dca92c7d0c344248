/*
 * Asks for the kind of source with radio buttons, whose click handlers store the answer in choice_
 * at once, so it can still be read when the dialog's controls are gone.
 */
#include "player/app/win32/select_file_type_dlg.h"

#include "player/app/player_resources.h"
#include "player/app/win32/dialog_texts.h"

namespace player {

BEGIN_MESSAGE_MAP(CSelectFileTypeDlg, framework::CDialog)
ON_BN_CLICKED(IDC_HD_RADIO, OnDiskRadio)
ON_BN_CLICKED(IDC_DVR_RADIO, OnFolderRadio)
END_MESSAGE_MAP()

CSelectFileTypeDlg::CSelectFileTypeDlg(int initial, framework::CWnd* parent)
    : framework::CDialog(IDD_SELECT_DIALOG, parent), choice_(initial == 0 || initial == 2 ? initial : -1) {}

BOOL CSelectFileTypeDlg::OnInitDialog() {
  ApplyDialogTexts(hwnd_, "IDD_SELECT_DIALOG",
                   {{"IDD_SELECT_DIALOG", 0},
                    {"IDOK", IDOK},
                    {"IDC_STATIC_FILETYPE", IDC_STATIC_FILETYPE},
                    {"IDC_HD_RADIO", IDC_HD_RADIO},
                    {"IDC_DVR_RADIO", IDC_DVR_RADIO},
                    {"IDC_QDF_RADIO", IDC_QDF_RADIO},
                    {"IDCANCEL", IDCANCEL}},
                   PlayerProgramFolder());
  // The third kind of backup file cannot be played.
  ::EnableWindow(GetDlgItem(IDC_QDF_RADIO), FALSE);
  // The constructor has reduced other starting values to -1, so an initial 1 matches neither test
  // and no button is checked here. CheckRadioButton clears the whole id range first, so the folder
  // button's id must lie between the other two.
  if (choice_ == 0) ::CheckRadioButton(hwnd_, IDC_HD_RADIO, IDC_QDF_RADIO, IDC_HD_RADIO);
  if (choice_ == 2) ::CheckRadioButton(hwnd_, IDC_HD_RADIO, IDC_QDF_RADIO, IDC_DVR_RADIO);
  return TRUE;
}

}  // namespace player
