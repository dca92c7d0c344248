#pragma once
// A stand-in for the user's data-protection service: a blob is a tag, the
// secret with every byte flipped, and a check byte. Anything else (a foreign
// or damaged blob) fails to unprotect.
#include <cstdint>
#include <string>
#include <vector>

#include "codec/keydialog/data_protector.h"

namespace keydialog {

class FakeDataProtector : public IDataProtector {
 public:
  bool failProtect = false;

  bool Protect(const std::string& secret, std::vector<uint8_t>& blob) override {
    if (failProtect) return false;
    blob.assign({'F', 'K'});
    uint8_t check = 0;
    for (char c : secret) {
      blob.push_back(static_cast<uint8_t>(~c));
      check = static_cast<uint8_t>(check + c);
    }
    blob.push_back(check);
    return true;
  }

  bool Unprotect(const std::vector<uint8_t>& blob, std::string& secret) override {
    if (blob.size() < 3 || blob[0] != 'F' || blob[1] != 'K') return false;
    std::string clear;
    uint8_t check = 0;
    for (std::size_t i = 2; i + 1 < blob.size(); ++i) {
      clear += static_cast<char>(~blob[i]);
      check = static_cast<uint8_t>(check + clear.back());
    }
    if (check != blob.back()) return false;
    secret = clear;
    return true;
  }
};

}  // namespace keydialog
