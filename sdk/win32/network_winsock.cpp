// Winsock behind the network seam (Windows build). Winsock is started on the
// first use of the network, never while the library loads.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <atomic>
#include <mutex>

#include "sdk/network.h"

namespace sdk {

namespace {

// WSAStartup runs once even when several threads arrive together. Its result stays in startError,
// so a failed start is reported again to each later caller and not retried.
bool StartWinsock(NetError& error) {
  static std::once_flag once;
  static int startError = 0;
  std::call_once(once, [] {
    WSADATA data;
    startError = WSAStartup(MAKEWORD(2, 2), &data);
  });
  if (startError != 0) {
    error = {startError, "Windows Sockets could not be started"};
    return false;
  }
  return true;
}

// Waits until s is readable (or writable); kOk, kTimeout or kError.
NetStatus WaitFor(SOCKET s, bool write, int waitMs, int& error) {
  fd_set set;
  FD_ZERO(&set);
  FD_SET(s, &set);
  // Winsock reports a failed non-blocking connect in the exception set, not the write set. Without
  // this set such a connect would look like a timeout.
  fd_set failed;
  FD_ZERO(&failed);
  FD_SET(s, &failed);
  timeval limit;
  // A negative wait becomes a zero timeout, which only polls. 1500 ms splits into 1 s and 500,000
  // microseconds.
  limit.tv_sec = waitMs < 0 ? 0 : waitMs / 1000;
  limit.tv_usec = waitMs < 0 ? 0 : (waitMs % 1000) * 1000;
  const int r = select(0, write ? nullptr : &set, write ? &set : nullptr, &failed, &limit);
  if (r == 0) return NetStatus::kTimeout;
  if (r == SOCKET_ERROR) {
    error = WSAGetLastError();
    return NetStatus::kError;
  }
  if (FD_ISSET(s, &failed) && !FD_ISSET(s, &set)) {
    int soError = 0;
    int len = sizeof soError;
    getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&soError), &len);
    // The caller needs a non-zero code, so a failure with no pending socket error is reported as a
    // reset connection.
    error = soError != 0 ? soError : WSAECONNRESET;
    return NetStatus::kError;
  }
  return NetStatus::kOk;
}

void SetBlocking(SOCKET s, bool blocking) {
  u_long nonBlocking = blocking ? 0 : 1;
  ioctlsocket(s, FIONBIO, &nonBlocking);
}

class WinsockSocket : public Socket {
 public:
  // The socket is non-blocking so that send and recv cannot hang after select; the waiting happens
  // in WaitFor.
  explicit WinsockSocket(SOCKET s) : s_(s) { SetBlocking(s_, false); }
  ~WinsockSocket() override { closesocket(s_); }

  // waitMs bounds each wait for room, not the whole send, since the loop waits anew after each
  // partial send. Any result but kOk may leave part of the data already sent.
  NetStatus Send(const void* data, size_t size, int waitMs) override {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
      if (aborted_) return NetStatus::kAborted;
      int error = 0;
      const NetStatus ready = WaitFor(s_, true, waitMs, error);
      // Checked again after the wait, because Abort may have been what ended it; the result is
      // then kAborted, not a socket error.
      if (aborted_) return NetStatus::kAborted;
      if (ready != NetStatus::kOk) return Fail(ready, error);
      // The size is clamped to 1 MiB before the cast, so a size_t too large for int cannot turn
      // negative.
      const int chunk = size > 0x100000 ? 0x100000 : int(size);
      const int n = send(s_, p, chunk, 0);
      if (n == SOCKET_ERROR) {
        const int e = WSAGetLastError();
        // The room seen by select can be gone by now; going round waits for it again.
        if (e == WSAEWOULDBLOCK || e == WSAEINTR) continue;
        return Fail(NetStatus::kError, e);
      }
      p += n;
      size -= size_t(n);
    }
    return NetStatus::kOk;
  }

  NetStatus Receive(void* data, size_t capacity, size_t& received, int waitMs) override {
    received = 0;
    if (aborted_) return NetStatus::kAborted;
    int error = 0;
    const NetStatus ready = WaitFor(s_, false, waitMs, error);
    if (aborted_) return NetStatus::kAborted;
    if (ready != NetStatus::kOk) return Fail(ready, error);
    const int chunk = capacity > 0x100000 ? 0x100000 : int(capacity);
    const int n = recv(s_, static_cast<char*>(data), chunk, 0);
    if (n > 0) {
      received = size_t(n);
      return NetStatus::kOk;
    }
    // recv returns 0 when the peer has closed, but also after our own shutdown in Abort; the flag
    // tells the two apart.
    if (n == 0) return aborted_ ? NetStatus::kAborted : NetStatus::kClosed;
    const int e = WSAGetLastError();
    // Data announced by select may not be there after all. Reporting a timeout lets ReadSome try
    // again while its idle time lasts.
    if (e == WSAEWOULDBLOCK || e == WSAEINTR) return NetStatus::kTimeout;
    return Fail(NetStatus::kError, e);
  }

  // May be called while another thread is inside Send or Receive. The flag is set before shutdown
  // wakes that thread, so it finds the flag and returns kAborted. The handle is closed only in the
  // destructor, so the object must outlive those calls.
  void Abort() override {
    aborted_ = true;
    shutdown(s_, SD_BOTH);
  }

  int LastError() const override { return lastError_; }

 private:
  NetStatus Fail(NetStatus status, int error) {
    // Timeouts leave the last real error code in place.
    if (status == NetStatus::kError) lastError_ = error;
    return status;
  }

  SOCKET s_;
  std::atomic<bool> aborted_{false};
  std::atomic<int> lastError_{0};
};

class WinsockListener : public Listener {
 public:
  WinsockListener(SOCKET s, uint16_t port) : s_(s), port_(port) { SetBlocking(s_, false); }
  ~WinsockListener() override { closesocket(s_); }
  uint16_t Port() const override { return port_; }

  std::unique_ptr<Socket> Accept(int waitMs, NetStatus& status) override {
    if (aborted_) {
      status = NetStatus::kAborted;
      return nullptr;
    }
    int error = 0;
    status = WaitFor(s_, false, waitMs, error);
    // An abort wins even over a connection that is ready to be accepted.
    if (aborted_) status = NetStatus::kAborted;
    if (status != NetStatus::kOk) return nullptr;
    const SOCKET s = accept(s_, nullptr, nullptr);
    if (s == INVALID_SOCKET) {
      const int e = WSAGetLastError();
      // A client can give up between select and accept; that counts as a timeout, not as a
      // listener failure.
      status = e == WSAEWOULDBLOCK || e == WSAEINTR ? NetStatus::kTimeout : NetStatus::kError;
      return nullptr;
    }
    BOOL one = TRUE;
    // Turns off Nagle's algorithm, so small messages are sent without waiting for earlier ones to
    // be acknowledged.
    setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one), sizeof one);
    return std::make_unique<WinsockSocket>(s);
  }

  // Accept waits are short: the flag is seen at the next one.
  void Abort() override { aborted_ = true; }

 private:
  SOCKET s_;
  uint16_t port_;
  std::atomic<bool> aborted_{false};
};

bool ResolveIpv4(const std::string& host, in_addr& address, NetError& error) {
  const unsigned long dotted = inet_addr(host.c_str());
  // inet_addr returns INADDR_NONE for bad text and for the broadcast address alike, so that one
  // address is recognised by its text. Dotted addresses skip the name lookup.
  if (dotted != INADDR_NONE || host == "255.255.255.255") {
    address.s_addr = dotted;
    return true;
  }
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const int r = getaddrinfo(host.c_str(), nullptr, &hints, &found);
  if (r != 0 || found == nullptr) {
    error = {r, "cannot resolve \"" + host + "\""};
    return false;
  }
  // The first IPv4 result is used, and copied out before the list is freed.
  address = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr;
  freeaddrinfo(found);
  return true;
}

class WinsockNetwork : public Network {
 public:
  // waitMs bounds the TCP connect; the name lookup comes before that wait. On failure error is
  // filled and nullptr returned.
  std::unique_ptr<Socket> Connect(const std::string& host, uint16_t port, int waitMs, NetError& error) override {
    if (!StartWinsock(error)) return nullptr;
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(port);
    if (!ResolveIpv4(host, target.sin_addr, error)) return nullptr;
    const SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET) {
      error = {WSAGetLastError(), "SOCKET ERROR = " + std::to_string(WSAGetLastError())};
      return nullptr;
    }
    SetBlocking(s, false);
    int r = connect(s, reinterpret_cast<sockaddr*>(&target), sizeof target);
    int e = r == 0 ? 0 : WSAGetLastError();
    // A non-blocking connect normally reports WSAEWOULDBLOCK and goes on in the background.
    // Becoming writable means connected; on failure WaitFor puts the cause in e.
    if (r != 0 && e == WSAEWOULDBLOCK) {
      const NetStatus ready = WaitFor(s, true, waitMs, e);
      if (ready == NetStatus::kOk) {
        r = 0;
      } else if (ready == NetStatus::kTimeout) {
        // On a timeout e still holds WSAEWOULDBLOCK, which would mislead in the message.
        e = WSAETIMEDOUT;
      }
    }
    if (r != 0) {
      error = {e, "connect to " + host + ":" + std::to_string(port) + " failed (" + std::to_string(e) + ")"};
      closesocket(s);
      return nullptr;
    }
    BOOL one = TRUE;
    setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one), sizeof one);
    return std::make_unique<WinsockSocket>(s);
  }

  std::unique_ptr<Listener> Listen(uint16_t port, NetError& error) override {
    if (!StartWinsock(error)) return nullptr;
    const SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET) {
      error = {WSAGetLastError(), "SOCKET ERROR = " + std::to_string(WSAGetLastError())};
      return nullptr;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // Bound to loopback, so only programs on this machine can connect.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    int len = sizeof address;
    // With port 0 the system picks a free port; getsockname reads it back, so Port() returns the
    // real one.
    if (bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(s, 64) != 0 ||
        getsockname(s, reinterpret_cast<sockaddr*>(&address), &len) != 0) {
      // The error code is read before closesocket, which could overwrite it.
      error = {WSAGetLastError(), "listen failed (" + std::to_string(WSAGetLastError()) + ")"};
      closesocket(s);
      return nullptr;
    }
    return std::make_unique<WinsockListener>(s, ntohs(address.sin_port));
  }
};

}  // namespace

Network& SystemNetwork() {
  static WinsockNetwork network;
  return network;
}

bool StartSystemNetwork(NetError& error) { return StartWinsock(error); }

}  // namespace sdk
