/*
 * Asks for a new password and turns it into two key words. OnInitDialog sets limits, masks and
 * texts; OnShowPassword switches between masked entry with a confirmation and plain entry without
 * one. OnOK goes through PasswordMatches, which reads the fields, has CheckNewPassword judge them
 * and then either warns or computes the words. OnOK ends the dialog only after the words are
 * stored, so a refused password keeps it open for another try.
 */
#include "codec/keydialog/win32/encrypt_dialog.h"

#include "codec/keydialog/new_password_check.h"
#include "codec/keydialog/win32/password_field.h"
#include "codec/keydialog/win32/resource.h"
#include "framework/message_box_seam.h"

namespace keydialog {
namespace {

// The encryption dialog reads its texts through a 256-byte buffer.
constexpr std::size_t kTextCapacity = 256;
constexpr char kSection[] = "IDD_CRYPTION_DIALOG";

void SetMask(HWND dialog, int controlId, char mask) {
  ::SendDlgItemMessageA(dialog, controlId, EM_SETPASSWORDCHAR, static_cast<unsigned char>(mask), 0);
}

}  // namespace

BEGIN_MESSAGE_MAP(EncryptDlg, framework::CDialog)
ON_BN_CLICKED(IDC_CHECK_SHOWPASSWORD, OnShowPassword)
END_MESSAGE_MAP()

EncryptDlg::EncryptDlg(framework::CWnd* parent, int languageId, GenCrypKeyFn genCrypKey)
    : framework::CDialog(IDD_CRYPTION_DIALOG, parent), texts_(languageId), genCrypKey_(genCrypKey) {}

BOOL EncryptDlg::OnInitDialog() {
  ::CheckDlgButton(hwnd_, IDC_CHECK_SHOWPASSWORD, BST_UNCHECKED);
  for (int field : {IDC_EDIT_PASSWORD, IDC_EDIT_CONFIRM}) {
    LimitPasswordField(hwnd_, field);
    SetMask(hwnd_, field, '*');
  }
  SetWindowText(texts_.Lookup(kSection, "IDD_CRYPTION_DIALOG", GetWindowText(), kTextCapacity));
  const struct {
    int id;
    const char* key;
  } controls[] = {{IDC_ENTER_PASSWORD, "IDC_ENTER_PASSWORD"},
                  {IDC_CONFIRM_PASSWORD, "IDC_CONFIRM_PASSWORD"},
                  {IDC_CHECK_SHOWPASSWORD, "IDC_CHECK_SHOWPASSWORD"},
                  {IDC_ENCRYPTION_NOTE, "IDC_ENCRYPTION_NOTE"},
                  {IDOK, "IDOK"},
                  {IDCANCEL, "IDCANCEL"}};
  for (const auto& control : controls) {
    SetDlgItemText(control.id, texts_.Lookup(kSection, control.key, GetDlgItemText(control.id), kTextCapacity));
  }
  ::SetFocus(GetDlgItem(IDC_EDIT_PASSWORD));
  return FALSE;  // focus placed
}

void EncryptDlg::OnOK() {
  if (PasswordMatches() == 1) EndDialog(IDOK);
}

void EncryptDlg::OnShowPassword() {
  // Hiding the confirmation here and skipping it in PasswordMatches both follow this check box, so
  // the two must keep reading its state the same way.
  const bool show = ::IsDlgButtonChecked(hwnd_, IDC_CHECK_SHOWPASSWORD) == BST_CHECKED;
  ::ShowWindow(GetDlgItem(IDC_EDIT_CONFIRM), show ? SW_HIDE : SW_SHOW);
  ::ShowWindow(GetDlgItem(IDC_CONFIRM_PASSWORD), show ? SW_HIDE : SW_SHOW);
  // A null mask character makes the edit show its text.
  SetMask(hwnd_, IDC_EDIT_PASSWORD, show ? '\0' : '*');
  ::InvalidateRect(GetDlgItem(IDC_EDIT_PASSWORD), nullptr, TRUE);
}

// Returns 1 when the password is accepted and the words are set, 0 after a warning; on 0 word1_
// and word2_ keep their values.
int EncryptDlg::PasswordMatches() {
  PasswordText password;
  PasswordText confirmation;
  ReadPasswordField(hwnd_, IDC_EDIT_PASSWORD, password);
  // With "Show Password" the confirmation is hidden and not compared.
  const bool confirmationShown = ::IsDlgButtonChecked(hwnd_, IDC_CHECK_SHOWPASSWORD) != BST_CHECKED;
  if (confirmationShown) ReadPasswordField(hwnd_, IDC_EDIT_CONFIRM, confirmation);

  switch (CheckNewPassword(password.text, confirmation.text, confirmationShown)) {
    case NewPasswordVerdict::Mismatch:
      Warn("IDD_PASSWORD_NotMatch", "Password not match!");
      return 0;
    case NewPasswordVerdict::Empty:
      Warn("IDD_PASSWORD_Empty", "Please enter a password.");
      return 0;
    case NewPasswordVerdict::Accepted:
      break;
  }
  // The key function gets word 1 by address and returns word 2, so word 1 has a defined start of
  // 0.
  word1_ = 0;
  word2_ = genCrypKey_(password.text, &word1_);
  return 1;
}

// Message texts are looked up in the section IDD_MESSAGE, not in kSection; defaultText is what the
// user sees when the file has no entry for key.
void EncryptDlg::Warn(const char* key, const char* defaultText) {
  const std::string text = texts_.Lookup("IDD_MESSAGE", key, defaultText, kTextCapacity);
  framework::ShowMessageBox(hwnd_, text, "DVR", MB_OK | MB_ICONWARNING);
}

}  // namespace keydialog
