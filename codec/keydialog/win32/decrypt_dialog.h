#pragma once
// "Video Decryption": asks for the password of an existing stream and turns
// it into the stream's two key words.
#include "codec/keydialog/win32/dialog_texts.h"
#include "codec/keydialog/win32/key_function_binding.h"
#include "framework/dialog.h"

namespace keydialog {

class DecryptDlg : public framework::CDialog {
 public:
  DecryptDlg(framework::CWnd* parent, int languageId, GenCrypKeyFn genCrypKey);

  // Valid after the dialog ended with IDOK.
  int word1_ = 0;
  int word2_ = 0;

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override;

 private:
  DialogTexts texts_;
  GenCrypKeyFn genCrypKey_;
};

}  // namespace keydialog
