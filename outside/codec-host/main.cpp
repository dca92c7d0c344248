// codec-host: serves the codec stand-ins of the Windows programs.
//
// Started by the first stand-in that needs it (or by hand). It keeps a lock
// file and a port file (named by the protocol version) beside its own executable (or in --state-dir), so one
// host serves every program of an installation; a second host started while
// one runs exits at once. It detaches from the starting process, listens on
// 127.0.0.1 only, and exits after --idle seconds (default 30, or the
// CODEC_HOST_IDLE_SECONDS setting) without clients.
#include <fcntl.h>
#include <malloc.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "outside/protocol/host_protocol.h"
#include "outside/codec-host/host_server.h"

namespace {

std::string ExecutableFolder() {
  char path[4096];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) {
    return ".";
  }
  path[n] = '\0';
  std::string folder(path);
  const size_t slash = folder.rfind('/');
  return slash == std::string::npos ? "." : folder.substr(0, slash);
}

void Detach() {
  if (fork() != 0) {
    _exit(0);
  }
  setsid();
  const int null_fd = open("/dev/null", O_RDWR);
  if (null_fd >= 0) {
    dup2(null_fd, 0);
    dup2(null_fd, 1);
    dup2(null_fd, 2);
    if (null_fd > 2) {
      close(null_fd);
    }
  }
  // Descriptors inherited from the starting process (pipes of a test
  // runner) must not stay open in a long-lived process.
  for (int fd = 3; fd < 1024; ++fd) {
    close(fd);
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::signal(SIGPIPE, SIG_IGN);
  // Pictures of up to a few megabytes are made for every frame: keep them on
  // the heap instead of mapping and unmapping fresh pages each time.
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 64 << 20);
  outside::HostOptions options;
  std::string state_dir = ExecutableFolder();
  bool foreground = false;
  if (const char* idle = std::getenv("CODEC_HOST_IDLE_SECONDS")) {
    options.idle_seconds = std::atoi(idle) > 0 ? std::atoi(idle) : options.idle_seconds;
  }
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--foreground") == 0) {
      foreground = true;
    } else if (std::strcmp(argv[i], "--idle") == 0 && i + 1 < argc) {
      options.idle_seconds = std::max(1, std::atoi(argv[++i]));
    } else if (std::strcmp(argv[i], "--state-dir") == 0 && i + 1 < argc) {
      state_dir = argv[++i];
    } else if (std::strcmp(argv[i], "--port") == 0 && i + 1 < argc) {
      options.port = uint16_t(std::atoi(argv[++i]));
    } else {
      std::fprintf(stderr, "usage: codec-host [--foreground] [--idle s] [--state-dir dir] [--port n]\n");
      return 2;
    }
  }
  if (!foreground) {
    Detach();
  }
  // One descriptor per client connection.
  rlimit files{};
  if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);
  }
  const std::string lock_path = state_dir + "/" + outside::kHostLockFile;
  const int lock_fd = open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (lock_fd < 0 || flock(lock_fd, LOCK_EX | LOCK_NB) != 0) {
    return 0;  // another host serves this installation
  }
  options.port_file = state_dir + "/" + outside::kHostPortFile;
  outside::HostServer server(options);
  if (!server.Listen()) {
    return 1;
  }
  return server.Run();
}
