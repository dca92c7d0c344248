/*
 * Writes a user file and a lighttpd configuration into the work folder, starts the server on a
 * free loopback port and stops it on destruction. A process id above zero marks a running server;
 * otherwise the failure text tells why. A Windows build starts nothing and only sets that text.
 */
#include "sdk/testing/web_camera.h"

#include <cstdio>
#include <fstream>

#include "sdk/network.h"
#include "sdk/testing/fake_proxy.h"

#ifndef _WIN32
#include <unistd.h>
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
  // The temporary stream closes at the end of the statement, so the file is complete before the
  // server starts.
  std::ofstream(work + "users") << user << ":" << password << "\n";
  // Another process may take the port before lighttpd binds it, so each attempt picks a new one
  // and rewrites the configuration.
  for (int attempt = 0; attempt < 5 && pid_ <= 0; ++attempt) {
    port_ = FreeLoopbackPort();
    const std::string conf = work + "lighttpd.conf";
    std::ofstream(conf) << LighttpdConfig(root, port_, work + "users", work + "error.log");
    // With -D lighttpd stays in the foreground, so the process started is the server itself.
    pid_ = StartLocalServer(program, {"-D", "-f", conf}, port_, failure_);
  }
}

WebCamera::~WebCamera() { StopLocalServer(pid_); }
#else
WebCamera::WebCamera(const std::string&, const std::string&, const std::string&, const std::string&) {
  failure_ = "started by the Wine test script";
}
WebCamera::~WebCamera() = default;
#endif

}  // namespace sdk::testing
