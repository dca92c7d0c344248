// How a session opens its connections to the recorder. The direct form
// connects over the network; the proxy tunnel takes its place for sessions
// that must go through the system's HTTP proxy.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "sdk/network.h"

namespace sdk {

class Connector {
 public:
  virtual ~Connector() = default;
  // A connection to host:port, or null with the reason in error.
  virtual std::unique_ptr<Socket> Open(const std::string& host, uint16_t port, NetError& error) = 0;
};

class DirectConnector : public Connector {
 public:
  DirectConnector(Network& network, int connectMs) : network_(network), connectMs_(connectMs) {}
  std::unique_ptr<Socket> Open(const std::string& host, uint16_t port, NetError& error) override {
    return network_.Connect(host, port, connectMs_, error);
  }

 private:
  Network& network_;
  int connectMs_;
};

}  // namespace sdk
