// A real web server (lighttpd) playing an IP camera: it serves the files of
// a folder on 127.0.0.1 with entity tags (If-None-Match gives 304), and asks
// for Basic authentication below "/private/". Native build; under Wine the
// test script starts it.
#pragma once

#include <cstdint>
#include <string>

namespace sdk::testing {

// lighttpd's configuration for a folder `root` served on `port`, with the
// user file `users` ("user:password" lines) guarding "/private/".
std::string LighttpdConfig(const std::string& root, uint16_t port, const std::string& users,
                           const std::string& errorLog);

class WebCamera {
 public:
  // Serves `root`; `user`/`password` guard "/private/". Its configuration,
  // user file and log go into the folder `work` (ending in "/").
  WebCamera(const std::string& root, const std::string& work, const std::string& user, const std::string& password);
  ~WebCamera();
  bool Started() const { return pid_ > 0; }
  uint16_t Port() const { return port_; }
  const std::string& Failure() const { return failure_; }

 private:
  int pid_ = -1;
  uint16_t port_ = 0;
  std::string failure_;
};

}  // namespace sdk::testing
