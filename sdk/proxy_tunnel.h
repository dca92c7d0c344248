// Connections through the system's HTTP proxy: a CONNECT tunnel to the
// target, answering a Basic authentication request with the credentials the
// client gave. Once a tunnel has opened, every later connection of the
// process goes through the proxy without a direct attempt.
//
// Everything read from the proxy is bounded: a status or header line longer
// than kMaxProxyLine, or more than kMaxProxyHeaders header lines, ends the
// attempt with a result code.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "sdk/connector.h"
#include "sdk/network.h"

namespace sdk {

enum TunnelResult : int {
  kTunnelConnectFailed = 1001,  // the connection to the proxy failed
  kTunnelNoStatus = 1005,       // no (or no well-formed) status line from the proxy
  kTunnelOpen = 1006,
  kTunnelRefused = 1007,    // sending failed, or a status other than 200, 404, 407
  kTunnelNotFound = 1008,   // the proxy answered 404
  kTunnelNoProxy = 1014,    // no proxy is configured
  kTunnelBasicAuth = 1015,  // the proxy requires Basic authentication
  kTunnelOtherAuth = 1016,  // the proxy requires another authentication
};

constexpr size_t kMaxProxyLine = 1024;
constexpr int kMaxProxyHeaders = 64;
constexpr size_t kMaxProxyCredential = 255;

struct ProxyAddress {
  std::string host;
  uint16_t port = 80;
};

// The system's proxy text: "host", "host:port", or a list of entries per
// protocol ("http=host:port;https=host:port", entries split by ';' or white
// space). A tunnel takes the "https=" entry, else "http=", else an entry
// without a protocol. No port: 80. False when there is no usable entry or a
// port is not a number from 1 to 65535.
bool ParseProxySetting(const std::string& text, ProxyAddress& address);

// The client's proxy credentials, shared by every session of the process.
// Set and read under a lock, so a tunnel always sees a whole pair.
class ProxyCredentials {
 public:
  // False (and nothing changed) when user or password is longer than 255.
  bool Set(const std::string& user, const std::string& password, bool enable);
  bool Enabled() const;
  // The "user:password" text; false when the credentials are not to be used.
  bool Joined(std::string& joined) const;

 private:
  mutable std::mutex lock_;
  std::string user_;
  std::string password_;
  bool enabled_ = false;
};

// Process-wide proxy state: the credentials, whether the process is in proxy
// mode, and which proxy asked for Basic authentication.
class ProxyState {
 public:
  ProxyCredentials& Credentials() { return credentials_; }
  bool ProxyMode() const { return proxyMode_; }
  void EnterProxyMode() { proxyMode_ = true; }
  // The proxy host:port that asked for Basic authentication ("" when none).
  std::string BasicProxy() const;
  void SetBasicProxy(const std::string& proxy);
  // For tests: back to the state at the start of the process.
  void Reset();

 private:
  ProxyCredentials credentials_;
  std::atomic<bool> proxyMode_{false};
  mutable std::mutex lock_;
  std::string basicProxy_;
};

ProxyState& ProcessProxyState();

// The CONNECT request for host:port. Without credentials: HTTP/1.0 and no
// headers. With them: HTTP/1.1 with a Host header and
// "Proxy-Authorization: Basic <token>" (the proxy's credentials go to the
// proxy only, never as "Authorization" to the target).
std::string BuildConnectRequest(const std::string& host, uint16_t port, const std::string* joinedCredentials);

// Reads one line ending in CR LF (or LF) byte by byte, each byte waited for at
// most waitMs. kOk with the line (without its end); a line longer than
// kMaxProxyLine gives kError.
NetStatus ReadHttpLine(Socket& socket, std::string& line, int waitMs);

// The status code of an HTTP status line ("HTTP/1.x NNN reason"), -1 when it
// is not one.
int HttpStatusCode(const std::string& line);

// Case-insensitive: does `line` name header `name` ("proxy-authenticate"),
// and if so, its value with leading blanks removed.
bool HttpHeaderValue(const std::string& line, const char* name, std::string& value);

// Sends the CONNECT request over a connection to the proxy and reads the
// answer; on kTunnelOpen the connection is the tunnel. On kTunnelBasicAuth
// the caller may retry with credentials.
int ProxyHandshake(Socket& proxy, const std::string& host, uint16_t port, const std::string* joinedCredentials,
                   int waitMs);

// Where the system's proxy setting comes from (the Windows build asks the
// Internet settings; tests give a text). Empty: no proxy.
using ProxySettingSource = std::function<std::string()>;

// Direct connection first, unless the process is in proxy mode; then a
// tunnel through the system proxy. onBasicAuth is called with the proxy's
// name when the proxy asks for Basic credentials (the session reports 1015
// to its client), before the retry with the client's credentials.
class ProxyConnector : public Connector {
 public:
  ProxyConnector(Network& network, ProxyState& state, ProxySettingSource setting, int connectMs, int replyWaitMs);

  std::unique_ptr<Socket> Open(const std::string& host, uint16_t port, NetError& error) override;

  // One tunnel (no direct attempt): the tunnel result, the socket on 1006.
  int OpenTunnel(const std::string& host, uint16_t port, bool withCredentials, std::unique_ptr<Socket>& socket);

  void SetBasicAuthNotice(std::function<void(const std::string& proxyName)> notice);
  // The name of the proxy last used ("" when none).
  std::string ProxyServerName() const;
  int LastTunnelResult() const { return lastResult_; }

 private:
  Network& network_;
  ProxyState& state_;
  ProxySettingSource setting_;
  int connectMs_;
  int replyWaitMs_;
  mutable std::mutex lock_;
  std::function<void(const std::string&)> notice_;
  std::string proxyName_;
  std::atomic<int> lastResult_{0};
};

}  // namespace sdk
