// The snapshot URL of an IP camera: an optional "http://", the host, an
// optional ":port" (80 when none), and the path from the first "/" ("/" when
// there is none).
#pragma once

#include <cstdint>
#include <string>

namespace sdk {

constexpr size_t kMaxUrlHost = 259;
constexpr size_t kMaxUrlPath = 1023;

struct HttpUrl {
  std::string host;
  uint16_t port = 80;
  std::string path = "/";
};

// False (url untouched) for an empty text, an empty or overlong host, a port
// that is not a number from 1 to 65535, an overlong path, or characters in
// the host or path that would change the request (white space, control
// characters).
bool ParseHttpUrl(const std::string& text, HttpUrl& url);

}  // namespace sdk
