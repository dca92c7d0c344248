/*
 * Compares a new password with its confirmation, when that is shown, before testing for emptiness,
 * so an empty password beside a filled confirmation gives Mismatch.
 */
#include "codec/keydialog/new_password_check.h"

#include <cstring>

namespace keydialog {

NewPasswordVerdict CheckNewPassword(const char* password, const char* confirmation, bool confirmationShown) {
  if (confirmationShown && std::strcmp(password, confirmation) != 0) {
    return NewPasswordVerdict::Mismatch;
  }
  if (password[0] == '\0') return NewPasswordVerdict::Empty;
  return NewPasswordVerdict::Accepted;
}

}  // namespace keydialog
