#include "codec/keydialog/win32/decrypt_dialog.h"

#include "codec/keydialog/win32/password_field.h"
#include "codec/keydialog/win32/resource.h"

namespace keydialog {
namespace {

// The decryption dialog reads its texts through a 128-byte buffer.
constexpr std::size_t kTextCapacity = 128;

}  // namespace

CDecryptDlg::CDecryptDlg(CWnd* parent, int languageId, GenCrypKeyFn genCrypKey)
    : CDialog(IDD_DECRYPTION_DLG, parent), m_texts(languageId), m_genCrypKey(genCrypKey) {}

BOOL CDecryptDlg::OnInitDialog() {
  LimitPasswordField(m_hWnd, IDC_EDIT_PASSWORD);
  SetWindowText(m_texts.Lookup("IDD_DECRYPTION_DLG", "IDD_DECRYPTION_DLG", GetWindowText(), kTextCapacity));
  const struct {
    int id;
    const char* key;
  } controls[] = {{IDC_ENTER_PASSWORD, "IDC_ENTER_PASSWORD"}, {IDOK, "IDOK"}, {IDCANCEL, "IDCANCEL"}};
  for (const auto& control : controls) {
    SetDlgItemText(control.id,
                   m_texts.Lookup("IDD_CRYPTION_DIALOG", control.key, GetDlgItemText(control.id), kTextCapacity));
  }
  ::SetFocus(GetDlgItem(IDC_EDIT_PASSWORD));
  return FALSE;  // focus placed
}

void CDecryptDlg::OnOK() {
  PasswordText password;
  ReadPasswordField(m_hWnd, IDC_EDIT_PASSWORD, password);
  m_word1 = 0;
  m_word2 = m_genCrypKey(password.text, &m_word1);
  EndDialog(IDOK);
}

}  // namespace keydialog
