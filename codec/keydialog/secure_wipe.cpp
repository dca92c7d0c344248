/*
 * Writes zeros through a volatile pointer, which obliges the compiler to keep stores to memory
 * that is not read again.
 */
#include "codec/keydialog/secure_wipe.h"

namespace keydialog {

void SecureWipe(void* data, std::size_t size) {
  volatile unsigned char* bytes = static_cast<volatile unsigned char*>(data);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = 0;
}

void SecureWipe(std::string& text) {
  if (!text.empty()) SecureWipe(&text[0], text.size());
  text.clear();
}

}  // namespace keydialog
