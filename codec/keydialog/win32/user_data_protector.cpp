/*
 * Turns a secret string into an encrypted blob and back through the Windows data-protection calls.
 * Both directions copy the system-allocated result into the caller's container, free it, and leave
 * that container untouched when the call fails.
 */
#include "codec/keydialog/win32/user_data_protector.h"

#include <windows.h>
#include <wincrypt.h>

#include "codec/keydialog/secure_wipe.h"

namespace keydialog {

bool UserDataProtector::Protect(const std::string& secret, std::vector<uint8_t>& blob) {
  DATA_BLOB in;
  in.cbData = static_cast<DWORD>(secret.size());
  in.pbData = reinterpret_cast<BYTE*>(const_cast<char*>(secret.data()));
  DATA_BLOB out = {0, nullptr};
  // With UI forbidden the call fails instead of prompting, so it cannot block on a window.
  if (!::CryptProtectData(&in, L"cryption", nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out)) {
    return false;
  }
  blob.assign(out.pbData, out.pbData + out.cbData);
  ::LocalFree(out.pbData);
  return true;
}

bool UserDataProtector::Unprotect(const std::vector<uint8_t>& blob, std::string& secret) {
  if (blob.empty()) return false;
  DATA_BLOB in;
  in.cbData = static_cast<DWORD>(blob.size());
  in.pbData = const_cast<BYTE*>(blob.data());
  DATA_BLOB out = {0, nullptr};
  if (!::CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out)) {
    return false;
  }
  secret.assign(reinterpret_cast<const char*>(out.pbData), out.cbData);
  // LocalFree does not clear memory, so the plain secret is wiped first.
  SecureWipe(out.pbData, out.cbData);
  ::LocalFree(out.pbData);
  return true;
}

}  // namespace keydialog
