#pragma once
// Protects secrets for the current user with the platform's data-protection
// service (CryptProtectData / CryptUnprotectData).
#include "codec/keydialog/data_protector.h"

namespace keydialog {

class UserDataProtector : public IDataProtector {
 public:
  bool Protect(const std::string& secret, std::vector<uint8_t>& blob) override;
  bool Unprotect(const std::vector<uint8_t>& blob, std::string& secret) override;
};

}  // namespace keydialog
