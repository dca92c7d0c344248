#include "sdk/testing/web_camera.h"

#include <cstdio>
#include <fstream>

#include "sdk/network.h"
#include "sdk/testing/fake_proxy.h"

#ifndef _WIN32
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
extern char** environ;
#endif

namespace sdk::testing {

std::string LighttpdConfig(const std::string& root, uint16_t port, const std::string& users,
                           const std::string& errorLog) {
  return "server.document-root = \"" + root + "\"\n" + "server.bind = \"127.0.0.1\"\n" +
         "server.port = " + std::to_string(port) + "\n" + "server.errorlog = \"" + errorLog + "\"\n" +
         "server.modules += (\"mod_auth\", \"mod_authn_file\")\n" +
         "mimetype.assign = (\".jpg\" => \"image/jpeg\", \".html\" => \"text/html\")\n" +
         "static-file.etags = \"enable\"\n" + "auth.backend = \"plain\"\n" + "auth.backend.plain.userfile = \"" +
         users + "\"\n" +
         "auth.require = (\"/private/\" => (\"method\" => \"basic\", \"realm\" => \"camera\", \"require\" => "
         "\"valid-user\"))\n";
}

#ifndef _WIN32
WebCamera::WebCamera(const std::string& root, const std::string& work, const std::string& user,
                     const std::string& password) {
  const char* program = "/usr/sbin/lighttpd";
  if (access(program, X_OK) != 0) {
    failure_ = "lighttpd is not installed (scripts/setup.sh installs it)";
    return;
  }
  std::ofstream(work + "users") << user << ":" << password << "\n";
  for (int attempt = 0; attempt < 5 && pid_ <= 0; ++attempt) {
    port_ = FreeLoopbackPort();
    const std::string conf = work + "lighttpd.conf";
    std::ofstream(conf) << LighttpdConfig(root, port_, work + "users", work + "error.log");
    char* argv[] = {const_cast<char*>(program), const_cast<char*>("-D"), const_cast<char*>("-f"),
                    const_cast<char*>(conf.c_str()), nullptr};
    pid_t pid = -1;
    if (posix_spawn(&pid, program, nullptr, nullptr, argv, environ) != 0) {
      failure_ = "lighttpd did not start";
      return;
    }
    for (int i = 0; i < 100; ++i) {
      NetError error;
      if (SystemNetwork().Connect("127.0.0.1", port_, 200, error)) {
        pid_ = pid;
        break;
      }
      int exitStatus = 0;
      if (waitpid(pid, &exitStatus, WNOHANG) == pid) break;
      usleep(20000);
    }
    if (pid_ <= 0) {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
      failure_ = "lighttpd did not listen";
    }
  }
}

WebCamera::~WebCamera() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
}
#else
WebCamera::WebCamera(const std::string&, const std::string&, const std::string&, const std::string&) {
  failure_ = "started by the Wine test script";
}
WebCamera::~WebCamera() = default;
#endif

}  // namespace sdk::testing
