// An HTTP proxy of our own for what a real one will not do: it answers every
// connection with the next scripted reply (an NTLM challenge, a 404, an
// overlong status line...) and records each request it read.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sdk/network.h"

namespace sdk::testing {

class FakeProxy {
 public:
  explicit FakeProxy(std::vector<std::string> replies);
  ~FakeProxy();
  bool Start(std::string& error);
  uint16_t Port() const { return listener_ ? listener_->Port() : 0; }
  std::vector<std::string> Requests() const;

 private:
  void Run();
  std::vector<std::string> replies_;
  std::unique_ptr<Listener> listener_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  mutable std::mutex lock_;
  std::vector<std::string> requests_;
};

// A real proxy (tinyproxy) on 127.0.0.1 with Basic authentication, running
// while the object lives. Started() is false when the program is missing.
class RealProxy {
 public:
  RealProxy(const std::string& user, const std::string& password);
  ~RealProxy();
  bool Started() const { return pid_ > 0; }
  uint16_t Port() const { return port_; }
  const std::string& Failure() const { return failure_; }

 private:
  int pid_ = -1;
  uint16_t port_ = 0;
  std::string dir_;
  std::string failure_;
};

// A free loopback port (taken and released at once).
uint16_t FreeLoopbackPort();

#ifndef _WIN32
// Starts the server `program` with `args` and waits until it accepts
// connections on the loopback `port`: its process id, or -1 with `failure`
// set ("<program> did not start", "... did not listen", when the port was taken).
int StartLocalServer(const char* program, const std::vector<std::string>& args, uint16_t port, std::string& failure);
// Ends a server started by StartLocalServer.
void StopLocalServer(int pid);
#endif

}  // namespace sdk::testing
