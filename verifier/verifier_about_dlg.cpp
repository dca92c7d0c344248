/*
 * Opens the about box from its template and swaps in texts from the language file. Each current
 * text is handed over as the fallback, so a missing or empty entry leaves the template's wording
 * in place.
 */
#include "verifier/verifier_about_dlg.h"

#include "verifier/verifier_app.h"
#include "verifier/resource.h"

namespace verifier {

CVerifierAboutDlg::CVerifierAboutDlg() : framework::CDialog(IDD_ABOUTBOX) {}

BOOL CVerifierAboutDlg::OnInitDialog() {
  const CVerifierApp& app = VerifierApp();
  SetWindowText(app.GetDialogText("IDD_ABOUTBOX", "IDD_ABOUTBOX", GetWindowText()));
  SetDlgItemText(IDOK, app.GetDialogText("IDD_ABOUTBOX", "IDOK", GetDlgItemText(IDOK)));
  SetDlgItemText(IDC_STC_Version,
                 app.GetDialogText("IDD_ABOUTBOX", "IDC_STC_Version", GetDlgItemText(IDC_STC_Version)));
  return TRUE;
}

}  // namespace verifier
