// Protection of secrets for the current user (the platform's data-protection
// service on Windows; a fake in tests).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace keydialog {

class IDataProtector {
 public:
  virtual ~IDataProtector() = default;
  // False when the secret could not be protected.
  virtual bool Protect(const std::string& secret, std::vector<uint8_t>& blob) = 0;
  // False when the blob is not valid for this user (damaged, foreign, forged).
  virtual bool Unprotect(const std::vector<uint8_t>& blob, std::string& secret) = 0;
};

}  // namespace keydialog
