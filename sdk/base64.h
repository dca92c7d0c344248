// Base64 with the standard alphabet. The recorder protocol sends passwords
// without "=" padding; HTTP Basic credentials carry the padding.
#pragma once

#include <string>

namespace sdk {

enum class Base64Padding { kNone, kPadded };

std::string Base64Encode(const std::string& bytes, Base64Padding padding);

}  // namespace sdk
