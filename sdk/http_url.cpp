/*
 * Splits a URL with plain string cuts and checks each part for length and allowed characters. The
 * parts are gathered in a local, and the caller's url is written only after every check has
 * passed.
 */
#include "sdk/http_url.h"

#include <cctype>

namespace sdk {

bool ParseHttpUrl(const std::string& text, HttpUrl& url) {
  std::string rest = text;
  if (rest.size() >= 7) {
    std::string scheme = rest.substr(0, 7);
    for (char& c : scheme) c = char(std::tolower(uint8_t(c)));
    if (scheme == "http://") rest = rest.substr(7);
  }
  const size_t slash = rest.find('/');
  const std::string authority = rest.substr(0, slash);
  HttpUrl parsed;
  parsed.path = slash == std::string::npos ? "/" : rest.substr(slash);

  const size_t colon = authority.find(':');
  parsed.host = authority.substr(0, colon);
  if (colon != std::string::npos) {
    const std::string digits = authority.substr(colon + 1);
    if (digits.empty() || digits.size() > 5) return false;
    unsigned value = 0;
    for (char c : digits) {
      if (c < '0' || c > '9') return false;
      value = value * 10 + unsigned(c - '0');
    }
    if (value == 0 || value > 65535) return false;
    parsed.port = uint16_t(value);
  }
  if (parsed.host.empty() || parsed.host.size() > kMaxUrlHost || parsed.path.size() > kMaxUrlPath) return false;
  for (char c : parsed.host) {
    if (!(std::isalnum(uint8_t(c)) || c == '.' || c == '-' || c == '_')) return false;
  }
  for (char c : parsed.path) {
    if (uint8_t(c) <= ' ' || c == 0x7F) return false;
  }
  url = parsed;
  return true;
}

}  // namespace sdk
