// POSIX sockets behind the network seam (native build).
#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "sdk/network.h"

namespace sdk {

namespace {

// Waits for the events on fd; kOk when they came, kTimeout, or kError.
NetStatus WaitFor(int fd, short events, int waitMs, int& error) {
  pollfd p{fd, events, 0};
  for (;;) {
    // A negative time would make poll wait for ever, so it becomes 0, a mere look.
    const int r = ::poll(&p, 1, waitMs < 0 ? 0 : waitMs);
    // Errors and hang-ups also count as ready, so the caller's next system call has to find out
    // what happened.
    if (r > 0) return NetStatus::kOk;
    if (r == 0) return NetStatus::kTimeout;
    // A signal starts the wait again with the full time.
    if (errno == EINTR) continue;
    error = errno;
    return NetStatus::kError;
  }
}

// Owns the descriptor and closes it only in the destructor. Abort merely shuts the connection
// down, so a thread still inside a call never works on a number that the system has given to
// something else.
class PosixSocket : public Socket {
 public:
  explicit PosixSocket(int fd) : fd_(fd) {}
  ~PosixSocket() override { ::close(fd_); }

  NetStatus Send(const void* data, size_t size, int waitMs) override {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    while (size > 0) {
      if (aborted_) return NetStatus::kAborted;
      int error = 0;
      const NetStatus ready = WaitFor(fd_, POLLOUT, waitMs, error);
      // Tested again after the wait, because the shutdown in Abort wakes poll as if the socket
      // were ready.
      if (aborted_) return NetStatus::kAborted;
      if (ready != NetStatus::kOk) return Fail(ready, error);
      // MSG_NOSIGNAL turns a broken connection into an error instead of a SIGPIPE that would end
      // the process. MSG_DONTWAIT keeps the waiting in WaitFor, whatever mode the descriptor is
      // in.
      const ssize_t n = ::send(fd_, p, size, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n < 0) {
        if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
        return Fail(NetStatus::kError, errno);
      }
      // The system may take only a part: of 10000 bytes with 4096 accepted, 5904 go into the next
      // round, which has its own full wait.
      p += n;
      size -= size_t(n);
    }
    return NetStatus::kOk;
  }

  // The capacity must be above 0, because a receive of no bytes returns 0 and would look like a
  // close by the peer.
  NetStatus Receive(void* data, size_t capacity, size_t& received, int waitMs) override {
    received = 0;
    if (aborted_) return NetStatus::kAborted;
    int error = 0;
    const NetStatus ready = WaitFor(fd_, POLLIN, waitMs, error);
    if (aborted_) return NetStatus::kAborted;
    if (ready != NetStatus::kOk) return Fail(ready, error);
    for (;;) {
      const ssize_t n = ::recv(fd_, data, capacity, MSG_DONTWAIT);
      if (n > 0) {
        received = size_t(n);
        return NetStatus::kOk;
      }
      // The end of the stream also appears after our own shutdown; the flag tells the two apart.
      if (n == 0) return aborted_ ? NetStatus::kAborted : NetStatus::kClosed;
      if (errno == EINTR) continue;
      // The data that poll announced can be gone again, which counts as nothing having arrived.
      if (errno == EAGAIN || errno == EWOULDBLOCK) return NetStatus::kTimeout;
      return Fail(NetStatus::kError, errno);
    }
  }

  void Abort() override {
    // Set before the shutdown, so a thread woken by it already finds the flag.
    aborted_ = true;
    ::shutdown(fd_, SHUT_RDWR);
  }

  int LastError() const override { return lastError_; }

 private:
  NetStatus Fail(NetStatus status, int error) {
    // A time-out leaves the number of the last real error in place.
    if (status == NetStatus::kError) lastError_ = error;
    return status;
  }

  int fd_;
  std::atomic<bool> aborted_{false};
  std::atomic<int> lastError_{0};
};

class PosixListener : public Listener {
 public:
  PosixListener(int fd, uint16_t port) : fd_(fd), port_(port) {}
  ~PosixListener() override { ::close(fd_); }
  uint16_t Port() const override { return port_; }

  std::unique_ptr<Socket> Accept(int waitMs, NetStatus& status) override {
    if (aborted_) {
      status = NetStatus::kAborted;
      return nullptr;
    }
    int error = 0;
    status = WaitFor(fd_, POLLIN, waitMs, error);
    if (aborted_) status = NetStatus::kAborted;
    if (status != NetStatus::kOk) return nullptr;
    const int fd = ::accept(fd_, nullptr, nullptr);
    if (fd < 0) {
      // The listener does not block, so a client that gave up between poll and accept ends as a
      // time-out and the caller can simply try again.
      status = errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ? NetStatus::kTimeout : NetStatus::kError;
      return nullptr;
    }
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return std::make_unique<PosixSocket>(fd);
  }

  void Abort() override {
    aborted_ = true;
    ::shutdown(fd_, SHUT_RDWR);
  }

 private:
  int fd_;
  uint16_t port_;
  std::atomic<bool> aborted_{false};
};

// A dotted address needs no lookup. For a name the first IPv4 result is taken, and a failure puts
// the code of getaddrinfo, not an errno value, into error.
bool ResolveIpv4(const std::string& host, in_addr& address, NetError& error) {
  if (::inet_pton(AF_INET, host.c_str(), &address) == 1) return true;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const int r = ::getaddrinfo(host.c_str(), nullptr, &hints, &found);
  if (r != 0 || found == nullptr) {
    error.code = r;
    error.text = "cannot resolve \"" + host + "\"";
    return false;
  }
  address = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr;
  ::freeaddrinfo(found);
  return true;
}

class PosixNetwork : public Network {
 public:
  std::unique_ptr<Socket> Connect(const std::string& host, uint16_t port, int waitMs, NetError& error) override {
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(port);
    if (!ResolveIpv4(host, target.sin_addr, error)) return nullptr;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
      error = {errno, "SOCKET ERROR = " + std::to_string(errno)};
      return nullptr;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    int r = ::connect(fd, reinterpret_cast<sockaddr*>(&target), sizeof target);
    // The descriptor does not block, so a connect under way is reported like this and the time-out
    // is applied by WaitFor.
    if (r != 0 && errno == EINPROGRESS) {
      int waitError = 0;
      const NetStatus ready = WaitFor(fd, POLLOUT, waitMs, waitError);
      int soError = 0;
      socklen_t len = sizeof soError;
      // The socket becomes writable on failure too; only SO_ERROR tells how the attempt ended.
      if (ready == NetStatus::kOk && ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &soError, &len) == 0 && soError == 0) {
        r = 0;
      } else {
        // Stores the reason in errno, so that immediate and delayed failures share the block
        // below. A refused connection arrives here as a soError of ECONNREFUSED.
        errno = ready == NetStatus::kTimeout ? ETIMEDOUT : (soError != 0 ? soError : waitError);
      }
    }
    if (r != 0) {
      // Filled in before the close, which may change errno.
      error = {errno, "connect to " + host + ":" + std::to_string(port) + ": " + std::strerror(errno)};
      ::close(fd);
      return nullptr;
    }
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return std::make_unique<PosixSocket>(fd);
  }

  std::unique_ptr<Listener> Listen(uint16_t port, NetError& error) override {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
      error = {errno, "SOCKET ERROR = " + std::to_string(errno)};
      return nullptr;
    }
    // Lets a restarted program bind its port while old connections on it are still winding down.
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    socklen_t len = sizeof address;
    // The address is read back after binding, so that a request for port 0 yields the port the
    // system chose.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 64) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &len) != 0) {
      error = {errno, std::string("listen: ") + std::strerror(errno)};
      ::close(fd);
      return nullptr;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    return std::make_unique<PosixListener>(fd, ntohs(address.sin_port));
  }
};

}  // namespace

Network& SystemNetwork() {
  // Built on the first call, which the language makes thread-safe, and kept until the process
  // ends.
  static PosixNetwork network;
  return network;
}

// POSIX sockets need no start-up call, so there is nothing that could fail.
bool StartSystemNetwork(NetError&) { return true; }

}  // namespace sdk
