/*
 * Runs CheckNewPassword over a table of passwords, confirmations and whether the confirmation is
 * shown, and compares each verdict with the expected one.
 */
#include "codec/keydialog/new_password_check.h"

#include <gtest/gtest.h>

namespace keydialog {
namespace {

struct PasswordCase {
  const char* password;
  const char* confirmation;
  bool confirmationShown;
  NewPasswordVerdict verdict;
};

class NewPasswordCheckTest : public ::testing::TestWithParam<PasswordCase> {};

TEST_P(NewPasswordCheckTest, Judges) {
  const PasswordCase& c = GetParam();
  EXPECT_EQ(CheckNewPassword(c.password, c.confirmation, c.confirmationShown), c.verdict);
}

// The rows also fix the order of the checks: an empty password against x is a Mismatch, since a
// shown confirmation is compared first, and Empty is given only when that comparison passes or is
// skipped. The comparison is case-sensitive and covers the full length, so secret matches neither
// Secret nor secret2.
INSTANTIATE_TEST_SUITE_P(Table, NewPasswordCheckTest,
                         ::testing::Values(PasswordCase{"secret", "secret", true, NewPasswordVerdict::Accepted},
                                           PasswordCase{"secret", "Secret", true, NewPasswordVerdict::Mismatch},
                                           PasswordCase{"secret", "secret2", true, NewPasswordVerdict::Mismatch},
                                           PasswordCase{"", "x", true, NewPasswordVerdict::Mismatch},
                                           // With the confirmation hidden ("Show Password"), it is not compared.
                                           PasswordCase{"secret", "other", false, NewPasswordVerdict::Accepted},
                                           // An empty password never becomes a key.
                                           PasswordCase{"", "", true, NewPasswordVerdict::Empty},
                                           PasswordCase{"", "ignored", false, NewPasswordVerdict::Empty}));

}  // namespace
}  // namespace keydialog
