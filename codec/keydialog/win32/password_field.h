#pragma once
// A password read from a dialog's edit field: as many characters as the
// field accepts, wiped when it goes out of scope.
#include <windows.h>

#include "codec/keydialog/secure_wipe.h"

namespace keydialog {

// Characters the password fields accept.
constexpr int kPasswordLimit = 100;

struct PasswordText {
  char text[kPasswordLimit + 1] = {};
  ~PasswordText() { SecureWipe(text, sizeof text); }
};

inline void ReadPasswordField(HWND dialog, int controlId, PasswordText& password) {
  ::GetDlgItemTextA(dialog, controlId, password.text, sizeof password.text);
}

inline void LimitPasswordField(HWND dialog, int controlId) {
  ::SendDlgItemMessageA(dialog, controlId, EM_LIMITTEXT, kPasswordLimit, 0);
}

}  // namespace keydialog
