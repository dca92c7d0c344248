// The codec host's server: listens on 127.0.0.1, serves each connection on a
// thread of its own (one coder per connection), and stops when no client has
// been connected for the idle time.
#ifndef OUTSIDE_CODEC_HOST_HOST_SERVER_H
#define OUTSIDE_CODEC_HOST_HOST_SERVER_H

#include <atomic>
#include <cstdint>
#include <string>

namespace outside {

struct HostOptions {
  uint16_t port = 0;       // 0: any free port
  int idle_seconds = 30;   // stop after this long without clients
  int max_clients = 2048;  // connections beyond are closed at once ("decode.dll" alone opens up to 1,056)
  std::string port_file;   // written with the port once listening; removed at the end
};

class HostServer {
 public:
  explicit HostServer(HostOptions options);
  ~HostServer();

  // Binds and listens; false when the socket cannot be set up.
  bool Listen();
  uint16_t Port() const { return port_; }
  // Serves until idle (or Stop); returns the process exit code.
  int Run();
  void Stop() { stop_ = true; }
  int ActiveClients() const { return active_; }

 private:
  void Serve(int fd);

  HostOptions options_;
  int listen_fd_ = -1;
  uint16_t port_ = 0;
  std::atomic<int> active_{0};
  std::atomic<bool> stop_{false};
};

// Serves one connection until the client closes it or sends garbage.
void ServeConnection(int fd);

}  // namespace outside

#endif
