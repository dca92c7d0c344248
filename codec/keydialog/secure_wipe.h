// Overwrites secrets (passwords, clear key pairs) before their memory is
// released or reused, in a way the optimiser cannot drop.
#pragma once
#include <cstddef>
#include <string>

namespace keydialog {

void SecureWipe(void* data, std::size_t size);
// Wipes the characters and empties the string.
void SecureWipe(std::string& text);

}  // namespace keydialog
