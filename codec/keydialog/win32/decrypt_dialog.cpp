/*
 * Shows the password dialog for an existing stream and, on OK, turns the typed text into two key
 * words. The constructor fixes the language and the key function, OnInitDialog puts the looked-up
 * texts on the controls, and OnOK stores the words before it ends the dialog, so the caller can
 * read them afterwards.
 */
#include "codec/keydialog/win32/decrypt_dialog.h"

#include "codec/keydialog/win32/password_field.h"
#include "codec/keydialog/win32/resource.h"

namespace keydialog {
namespace {

// The decryption dialog reads its texts through a 128-byte buffer.
constexpr std::size_t kTextCapacity = 128;

}  // namespace

DecryptDlg::DecryptDlg(framework::CWnd* parent, int languageId, GenCrypKeyFn genCrypKey)
    : framework::CDialog(IDD_DECRYPTION_DLG, parent), texts_(languageId), genCrypKey_(genCrypKey) {}

BOOL DecryptDlg::OnInitDialog() {
  LimitPasswordField(hwnd_, IDC_EDIT_PASSWORD);
  // The current title is passed as the default, so a missing entry leaves the template's text.
  SetWindowText(texts_.Lookup("IDD_DECRYPTION_DLG", "IDD_DECRYPTION_DLG", GetWindowText(), kTextCapacity));
  const struct {
    int id;
    const char* key;
  } controls[] = {{IDC_ENTER_PASSWORD, "IDC_ENTER_PASSWORD"}, {IDOK, "IDOK"}, {IDCANCEL, "IDCANCEL"}};
  for (const auto& control : controls) {
    SetDlgItemText(control.id,
                   texts_.Lookup("IDD_CRYPTION_DIALOG", control.key, GetDlgItemText(control.id), kTextCapacity));
  }
  ::SetFocus(GetDlgItem(IDC_EDIT_PASSWORD));
  return FALSE;  // focus placed
}

void DecryptDlg::OnOK() {
  PasswordText password;
  ReadPasswordField(hwnd_, IDC_EDIT_PASSWORD, password);
  word1_ = 0;
  word2_ = genCrypKey_(password.text, &word1_);
  EndDialog(IDOK);
}

}  // namespace keydialog
