// The encryption dialog's test of a new password before it becomes a key.
#pragma once

namespace keydialog {

enum class NewPasswordVerdict {
  Accepted,
  Mismatch,  // the confirmation differs from the password
  Empty,     // an empty password would give no key (words 0 and 0)
};

// confirmationShown is false while "Show Password" hides the confirmation
// field; the confirmation is then not compared.
NewPasswordVerdict CheckNewPassword(const char* password, const char* confirmation, bool confirmationShown);

}  // namespace keydialog
