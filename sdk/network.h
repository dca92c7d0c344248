// The TCP seam of the SDK: connections, listeners and the network that makes
// them. The protocol and session code above it is portable; the system forms
// are POSIX sockets (native build) and Winsock (sdk/win32/).
//
// Every wait is bounded by the caller's time-out, and Abort() ends the waits
// of other threads at once, so no thread ever blocks for good on a peer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace sdk {

enum class NetStatus {
  kOk,
  kTimeout,  // nothing arrived (or no room to send) within the wait
  kClosed,   // the peer closed the connection
  kError,    // the system reported an error (see LastError)
  kAborted,  // Abort() was called, or the caller's stop flag was set
};

const char* NetStatusText(NetStatus status);

struct NetError {
  int code = 0;      // the system's error number, 0 when none
  std::string text;  // what failed, for logs and messages
};

class Socket {
 public:
  virtual ~Socket() = default;  // closes the connection
  // Sends all size bytes, waiting at most waitMs whenever the connection has
  // no room.
  virtual NetStatus Send(const void* data, size_t size, int waitMs) = 0;
  // Waits at most waitMs for data, then receives what is there (at most
  // capacity bytes). received is 0 unless the result is kOk.
  virtual NetStatus Receive(void* data, size_t capacity, size_t& received, int waitMs) = 0;
  // Ends every wait on this connection and makes later calls fail with
  // kAborted. Safe from any thread while another waits.
  virtual void Abort() = 0;
  // The system error of the last call that failed with kError (0 when none).
  virtual int LastError() const = 0;
};

class Listener {
 public:
  virtual ~Listener() = default;
  virtual uint16_t Port() const = 0;
  // The next connection, or null with status kTimeout, kAborted or kError.
  virtual std::unique_ptr<Socket> Accept(int waitMs, NetStatus& status) = 0;
  virtual void Abort() = 0;
};

class Network {
 public:
  virtual ~Network() = default;
  // A connection to host (a dotted IPv4 address or a name) and port within
  // waitMs; null with the reason in error.
  virtual std::unique_ptr<Socket> Connect(const std::string& host, uint16_t port, int waitMs, NetError& error) = 0;
  // Listens on 127.0.0.1 (port 0: any free port); null with the reason.
  virtual std::unique_ptr<Listener> Listen(uint16_t port, NetError& error) = 0;
};

// The system's network: POSIX sockets natively, Winsock in the Windows build
// (started on first use).
Network& SystemNetwork();

// Starts the system's network now (Winsock; nothing natively), so a library
// can report a failure from its set-up call. False with the reason.
bool StartSystemNetwork(NetError& error);

}  // namespace sdk
