#pragma once
// "Video Encryption": asks for a new password twice (unless "Show Password"
// shows it in plain characters) and turns it into two key words.
#include "codec/keydialog/win32/dialog_texts.h"
#include "codec/keydialog/win32/key_function_binding.h"
#include "framework/dialog.h"

namespace keydialog {

class EncryptDlg : public framework::CDialog {
 public:
  EncryptDlg(framework::CWnd* parent, int languageId, GenCrypKeyFn genCrypKey);

  // Valid after the dialog ended with IDOK.
  int word1_ = 0;
  int word2_ = 0;

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnShowPassword();
  // 1 when the entries make a key (key words set), else 0 after telling the user why.
  int PasswordMatches();

  DECLARE_MESSAGE_MAP()

 private:
  void Warn(const char* key, const char* defaultText);

  DialogTexts texts_;
  GenCrypKeyFn genCrypKey_;
};

}  // namespace keydialog
