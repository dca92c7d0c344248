/*
 * Provides proxies for tests in two ways: a scripted one that runs on a thread of this process,
 * and a real server started as a child process. The scripted one serves its connections one after
 * another and uses up one reply for each. The real one writes a configuration file to a temporary
 * folder, starts the program on a port that was just free, and waits until it can be connected to.
 */
#include "sdk/testing/fake_proxy.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "sdk/wire_io.h"

#ifndef _WIN32
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
extern char** environ;
#endif

namespace sdk::testing {

FakeProxy::FakeProxy(std::vector<std::string> replies) : replies_(std::move(replies)) {}

FakeProxy::~FakeProxy() {
  // The flag is set before the abort so that the thread, once woken, finds it set. The join must
  // finish before the members Run() uses are destroyed.
  stop_ = true;
  if (listener_) listener_->Abort();
  if (thread_.joinable()) thread_.join();
}

bool FakeProxy::Start(std::string& error) {
  NetError netError;
  // Port 0 lets the system choose. Listening before the thread starts means Port() is valid as
  // soon as Start returns.
  listener_ = SystemNetwork().Listen(0, netError);
  if (!listener_) {
    error = netError.text;
    return false;
  }
  thread_ = std::thread([this] { Run(); });
  return true;
}

std::vector<std::string> FakeProxy::Requests() const {
  std::lock_guard<std::mutex> hold(lock_);
  return requests_;
}

void FakeProxy::Run() {
  for (size_t next = 0; next < replies_.size() && !stop_;) {
    NetStatus status;
    std::unique_ptr<Socket> client = listener_->Accept(100, status);
    if (!client) {
      // A timeout does not use up a reply; it only gives the loop a chance to look at stop_.
      if (status == NetStatus::kTimeout) continue;
      return;
    }
    std::string request;
    char c;
    // Reading single bytes stops exactly at the blank line that ends the headers. A request cut
    // short by a failed read is still recorded and answered.
    while (request.size() < 65536 && request.find("\r\n\r\n") == std::string::npos &&
           ReadExact(*client, &c, 1, WaitBounds{2000, &stop_}) == NetStatus::kOk) {
      request += c;
    }
    {
      std::lock_guard<std::mutex> hold(lock_);
      requests_.push_back(request);
    }
    const std::string& reply = replies_[next++];
    WriteAll(*client, reply.data(), reply.size(), WaitBounds{2000, &stop_});
    // Hold the connection until the client closes it (or a short while).
    size_t got = 0;
    char sink[256];
    for (int i = 0; i < 20 && !stop_; ++i) {
      const NetStatus s = client->Receive(sink, sizeof sink, got, 50);
      if (s != NetStatus::kOk && s != NetStatus::kTimeout) break;
    }
  }
}

uint16_t FreeLoopbackPort() {
  NetError error;
  std::unique_ptr<Listener> listener = SystemNetwork().Listen(0, error);
  return listener ? listener->Port() : 0;
}

#ifndef _WIN32
int StartLocalServer(const char* program, const std::vector<std::string>& args, uint16_t port, std::string& failure) {
  // Without a slash, rfind gives npos and adding 1 wraps to 0, so the whole name is kept.
  const std::string name = std::string(program).substr(std::string(program).rfind('/') + 1);
  // The pointers borrow from program and args, which outlive the spawn call; the list must end
  // with null.
  std::vector<char*> argv{const_cast<char*>(program)};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawn(&pid, program, nullptr, nullptr, argv.data(), environ) != 0) {
    failure = name + " did not start";
    return -1;
  }
  // Ready when it accepts connections (or gone when the port was taken).
  for (int i = 0; i < 100; ++i) {
    NetError error;
    if (SystemNetwork().Connect("127.0.0.1", port, 200, error)) return pid;
    int exitStatus = 0;
    if (waitpid(pid, &exitStatus, WNOHANG) == pid) break;
    usleep(20000);
  }
  StopLocalServer(pid);
  failure = name + " did not listen";
  return -1;
}

void StopLocalServer(int pid) {
  // kill() with 0 or -1 would signal a group of processes instead of one.
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
}

RealProxy::RealProxy(const std::string& user, const std::string& password) {
  // mkdtemp writes the final name over the X's, so this must be a writable array.
  char dir[] = "/tmp/sdk_proxy_XXXXXX";
  if (!mkdtemp(dir)) {
    failure_ = "no temporary folder";
    return;
  }
  dir_ = dir;
  // Another process can take the port between its release and the server's start, so each attempt
  // picks a new one.
  for (int attempt = 0; attempt < 5 && pid_ <= 0; ++attempt) {
    port_ = FreeLoopbackPort();
    const std::string conf = dir_ + "/tinyproxy.conf";
    std::ofstream(conf) << "Port " << port_ << "\nListen 127.0.0.1\nTimeout 30\nLogLevel Critical\nMaxClients 20\n"
                        << "DisableViaHeader Yes\nBasicAuth " << user << " " << password << "\n";
    const char* program = "/usr/bin/tinyproxy";
    if (access(program, X_OK) != 0) {
      failure_ = "tinyproxy is not installed (scripts/setup.sh installs it)";
      return;
    }
    // With -d the program stays in the foreground, so this process id remains the server's own.
    pid_ = StartLocalServer(program, {"-d", "-c", conf}, port_, failure_);
  }
}

RealProxy::~RealProxy() {
  StopLocalServer(pid_);
  if (!dir_.empty()) {
    // rmdir removes only an empty folder, so the file goes first.
    std::remove((dir_ + "/tinyproxy.conf").c_str());
    rmdir(dir_.c_str());
  }
}
#else
RealProxy::RealProxy(const std::string&, const std::string&) { failure_ = "started by the Wine test script"; }
RealProxy::~RealProxy() = default;
#endif

}  // namespace sdk::testing
