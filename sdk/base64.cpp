/*
 * Encodes a byte string as Base64, three bytes to four characters, with a shorter last group
 * padded on request.
 */
#include "sdk/base64.h"

#include <cstdint>

namespace sdk {

std::string Base64Encode(const std::string& bytes, Base64Padding padding) {
  static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    // The step through uint8_t keeps bytes from 0x80 up from being sign-extended into the
    // neighbouring bits.
    const uint32_t v =
        (uint32_t(uint8_t(bytes[i])) << 16) | (uint32_t(uint8_t(bytes[i + 1])) << 8) | uint32_t(uint8_t(bytes[i + 2]));
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  const size_t rest = bytes.size() - i;
  if (rest > 0) {
    uint32_t v = uint32_t(uint8_t(bytes[i])) << 16;
    if (rest == 2) v |= uint32_t(uint8_t(bytes[i + 1])) << 8;
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    if (rest == 2) out += kAlphabet[(v >> 6) & 63];
    // One byte left over gives two characters and two signs: "M" becomes "TQ==".
    if (padding == Base64Padding::kPadded) out.append(3 - rest, '=');
  }
  return out;
}

}  // namespace sdk
