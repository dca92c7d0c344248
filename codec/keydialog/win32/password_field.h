#pragma once
// A password read from a dialog's edit field, wiped when it goes out of scope.
// The field accepts 100 characters but only the first 99 are read: streams
// keyed with longer passwords were keyed from those 99, and must keep opening.
#include <windows.h>

#include "codec/keydialog/secure_wipe.h"

namespace keydialog {

// Characters the password fields accept, and the characters read from them.
constexpr int kPasswordFieldLimit = 100;
constexpr int kPasswordReadChars = 99;

struct PasswordText {
  char text[kPasswordReadChars + 1] = {};
  ~PasswordText() { SecureWipe(text, sizeof text); }
};

inline void ReadPasswordField(HWND dialog, int controlId, PasswordText& password) {
  ::GetDlgItemTextA(dialog, controlId, password.text, sizeof password.text);
}

inline void LimitPasswordField(HWND dialog, int controlId) {
  ::SendDlgItemMessageA(dialog, controlId, EM_LIMITTEXT, kPasswordFieldLimit, 0);
}

}  // namespace keydialog
