/*
 * Opens a connection to a target directly or, failing that, through an HTTP proxy's CONNECT
 * tunnel. ProxyConnector::Open tries the direct route unless the shared ProxyState is in proxy
 * mode, then OpenTunnel reads the proxy setting, connects and runs ProxyHandshake. A 407 that
 * offers Basic raises the notice and, if credentials are enabled, leads to a second attempt on a
 * new connection. A tunnel that opens puts the shared state into proxy mode, so the outcome for
 * one connector steers the others using that state.
 */
#include "sdk/proxy_tunnel.h"

#include <cctype>
#include <cstdio>
#include <vector>

#include "sdk/base64.h"
#include "sdk/wire_io.h"

namespace sdk {
namespace {

std::string Lower(std::string text) {
  // The cast matters: std::tolower is undefined for negative values, which a plain char above 127
  // can be.
  for (char& c : text) c = char(std::tolower(uint8_t(c)));
  return text;
}

std::string Trim(const std::string& text) {
  size_t b = 0;
  size_t e = text.size();
  while (b < e && std::isspace(uint8_t(text[b]))) ++b;
  while (e > b && std::isspace(uint8_t(text[e - 1]))) --e;
  return text.substr(b, e - b);
}

// At most five digits keeps the sum far from overflow; 99999 is still caught by the range check.
// The port is written only on success.
bool ParsePort(const std::string& digits, uint16_t& port) {
  if (digits.empty() || digits.size() > 5) return false;
  unsigned value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + unsigned(c - '0');
  }
  if (value == 0 || value > 65535) return false;
  port = uint16_t(value);
  return true;
}

// "host" or "host:port" (an optional "scheme://" in front is dropped).
bool ParseHostPort(std::string entry, ProxyAddress& address) {
  const size_t scheme = entry.find("://");
  if (scheme != std::string::npos) entry = entry.substr(scheme + 3);
  while (!entry.empty() && entry.back() == '/') entry.pop_back();
  const size_t colon = entry.rfind(':');
  ProxyAddress parsed;
  if (colon == std::string::npos) {
    parsed.host = entry;
  } else {
    parsed.host = entry.substr(0, colon);
    if (!ParsePort(entry.substr(colon + 1), parsed.port)) return false;
  }
  if (parsed.host.empty() || parsed.host.size() > 255) return false;
  for (char c : parsed.host) {
    // Colons and brackets fail this test, so IPv6 literals are not accepted as a proxy host.
    if (!(std::isalnum(uint8_t(c)) || c == '.' || c == '-' || c == '_')) return false;
  }
  address = parsed;
  return true;
}

}  // namespace

// Picks one proxy from a list such as "http=a:80;https=b:443", which gives b:443. The https entry
// is preferred, then http, then one without a scheme; the first of each kind wins and other
// schemes are skipped.
bool ParseProxySetting(const std::string& text, ProxyAddress& address) {
  std::string https, http, plain;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find_first_of("; \t\r\n", pos);
    if (end == std::string::npos) end = text.size();
    const std::string entry = Trim(text.substr(pos, end - pos));
    pos = end + 1;
    if (entry.empty()) continue;
    const size_t equals = entry.find('=');
    if (equals == std::string::npos) {
      if (plain.empty()) plain = entry;
      continue;
    }
    const std::string scheme = Lower(entry.substr(0, equals));
    if (scheme == "https" && https.empty()) https = entry.substr(equals + 1);
    if (scheme == "http" && http.empty()) http = entry.substr(equals + 1);
  }
  for (const std::string* entry : {&https, &http, &plain}) {
    // The preferred entry decides alone: if it does not parse, the result is false and the lesser
    // ones are not tried.
    if (!entry->empty()) return ParseHostPort(*entry, address);
  }
  return false;
}

// The lengths are checked before anything is stored, so a refused call leaves the old credentials
// whole.
bool ProxyCredentials::Set(const std::string& user, const std::string& password, bool enable) {
  if (user.size() > kMaxProxyCredential || password.size() > kMaxProxyCredential) return false;
  std::lock_guard<std::mutex> hold(lock_);
  user_ = user;
  password_ = password;
  enabled_ = enable;
  return true;
}

bool ProxyCredentials::Enabled() const {
  std::lock_guard<std::mutex> hold(lock_);
  return enabled_;
}

// Tests the flag and joins both texts under one lock, so a concurrent Set cannot mix an old user
// with a new password. When disabled, joined is left untouched.
bool ProxyCredentials::Joined(std::string& joined) const {
  std::lock_guard<std::mutex> hold(lock_);
  if (!enabled_) return false;
  joined = user_ + ":" + password_;
  return true;
}

std::string ProxyState::BasicProxy() const {
  std::lock_guard<std::mutex> hold(lock_);
  return basicProxy_;
}

void ProxyState::SetBasicProxy(const std::string& proxy) {
  std::lock_guard<std::mutex> hold(lock_);
  basicProxy_ = proxy;
}

void ProxyState::Reset() {
  credentials_.Set("", "", false);
  proxyMode_ = false;
  SetBasicProxy("");
}

ProxyState& ProcessProxyState() {
  static ProxyState state;
  return state;
}

// A null pointer means no credentials and gives a bare HTTP/1.0 request, for example "CONNECT
// cam:80 HTTP/1.0". With credentials it becomes HTTP/1.1 with Host and Proxy-Authorization
// headers.
std::string BuildConnectRequest(const std::string& host, uint16_t port, const std::string* joinedCredentials) {
  const std::string target = host + ":" + std::to_string(port);
  if (!joinedCredentials) return "CONNECT " + target + " HTTP/1.0\r\n\r\n";
  return "CONNECT " + target + " HTTP/1.1\r\nHost: " + target + "\r\nProxy-Authorization: Basic " +
         Base64Encode(*joinedCredentials, Base64Padding::kPadded) + "\r\n\r\n";
}

NetStatus ReadHttpLine(Socket& socket, std::string& line, int waitMs) {
  line.clear();
  const WaitBounds bounds{waitMs, nullptr};
  for (;;) {
    char c = 0;
    // Reads one byte at a time so that nothing past the line is consumed; bytes after the proxy's
    // empty line already belong to the tunnelled connection. The wait applies to each byte, not to
    // the whole line.
    const NetStatus status = ReadExact(socket, &c, 1, bounds);
    if (status != NetStatus::kOk) return status;
    if (c == '\n') {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      return NetStatus::kOk;
    }
    if (line.size() >= kMaxProxyLine) return NetStatus::kError;
    line += c;
  }
}

// In "HTTP/1.1 200 OK" the space is at 8, the digits at 9 to 11 and another space at 12, giving
// 200. A fourth digit, a missing digit or another protocol gives -1.
int HttpStatusCode(const std::string& line) {
  if (line.compare(0, 5, "HTTP/") != 0) return -1;
  const size_t space = line.find(' ');
  if (space == std::string::npos || space + 4 > line.size()) return -1;
  int code = 0;
  for (size_t i = space + 1; i < space + 4; ++i) {
    if (line[i] < '0' || line[i] > '9') return -1;
    code = code * 10 + (line[i] - '0');
  }
  if (space + 4 < line.size() && line[space + 4] != ' ') return -1;
  return code;
}

bool HttpHeaderValue(const std::string& line, const char* name, std::string& value) {
  const size_t colon = line.find(':');
  if (colon == std::string::npos) return false;
  if (Lower(Trim(line.substr(0, colon))) != Lower(name)) return false;
  value = Trim(line.substr(colon + 1));
  return true;
}

int ProxyHandshake(Socket& proxy, const std::string& host, uint16_t port, const std::string* joinedCredentials,
                   int waitMs) {
  std::string request = BuildConnectRequest(host, port, joinedCredentials);
  const NetStatus sent = WriteAll(proxy, request.data(), request.size(), WaitBounds{waitMs, nullptr});
  // Overwritten before the result is checked, so a failed send clears it too.
  std::fill(request.begin(), request.end(), '\0');  // it may carry the credentials
  if (sent != NetStatus::kOk) return kTunnelRefused;

  std::string line;
  if (ReadHttpLine(proxy, line, waitMs) != NetStatus::kOk) return kTunnelNoStatus;
  const int status = HttpStatusCode(line);
  if (status < 0) return kTunnelNoStatus;
  if (status == 404) return kTunnelNotFound;
  if (status != 200 && status != 407) return kTunnelRefused;

  // The header lines up to the empty line; a 407 says which schemes it takes.
  bool basicOffered = false;
  for (int n = 0;; ++n) {
    // Bounds a proxy that never ends its headers. A 200 is then no usable tunnel, because the
    // start of the tunnelled data is unknown.
    if (n >= kMaxProxyHeaders) return status == 200 ? kTunnelRefused : kTunnelOtherAuth;
    if (ReadHttpLine(proxy, line, waitMs) != NetStatus::kOk) {
      // A 407 cut short still counts with what was read so far: if Basic was already offered, the
      // caller can retry with credentials.
      return status == 200 ? kTunnelRefused : (basicOffered ? kTunnelBasicAuth : kTunnelOtherAuth);
    }
    if (line.empty()) break;
    std::string value;
    if (status == 407 && HttpHeaderValue(line, "proxy-authenticate", value)) {
      value = Lower(value);
      // The scheme must end after five letters: "basic realm=x" matches, "basics" does not.
      if (value.compare(0, 5, "basic") == 0 && (value.size() == 5 || value[5] == ' ')) basicOffered = true;
    }
  }
  if (status == 200) return kTunnelOpen;
  return basicOffered ? kTunnelBasicAuth : kTunnelOtherAuth;
}

ProxyConnector::ProxyConnector(Network& network, ProxyState& state, ProxySettingSource setting, int connectMs,
                               int replyWaitMs)
    : network_(network),
      state_(state),
      setting_(std::move(setting)),
      connectMs_(connectMs),
      replyWaitMs_(replyWaitMs) {}

void ProxyConnector::SetBasicAuthNotice(std::function<void(const std::string&)> notice) {
  std::lock_guard<std::mutex> hold(lock_);
  notice_ = std::move(notice);
}

std::string ProxyConnector::ProxyServerName() const {
  std::lock_guard<std::mutex> hold(lock_);
  return proxyName_;
}

int ProxyConnector::OpenTunnel(const std::string& host, uint16_t port, bool withCredentials,
                               std::unique_ptr<Socket>& socket) {
  socket.reset();
  ProxyAddress proxy;
  if (!setting_ || !ParseProxySetting(setting_(), proxy)) return kTunnelNoProxy;
  const std::string proxyKey = proxy.host + ":" + std::to_string(proxy.port);
  {
    std::lock_guard<std::mutex> hold(lock_);
    proxyName_ = proxy.host;
  }
  // Credentials go only to the proxy that asked for Basic authentication:
  // on the retry after its 407, and from then on with every tunnel through it.
  std::string joined;
  // Joined fills the text only when credentials are enabled; otherwise the request goes out
  // without them, even on a retry.
  const bool send = (withCredentials || state_.BasicProxy() == proxyKey) && state_.Credentials().Joined(joined);

  NetError error;
  std::unique_ptr<Socket> connection = network_.Connect(proxy.host, proxy.port, connectMs_, error);
  if (!connection) return kTunnelConnectFailed;
  // Targets go to the proxy as given: a dotted address stays an address.
  const int result = ProxyHandshake(*connection, host, port, send ? &joined : nullptr, replyWaitMs_);
  std::fill(joined.begin(), joined.end(), '\0');
  // Remembered by host and port, so later tunnels through this proxy send credentials at once and
  // save the round trip of a 407.
  if (result == kTunnelBasicAuth) state_.SetBasicProxy(proxyKey);
  // On any other result the connection closes when it goes out of scope and socket stays null.
  if (result == kTunnelOpen) socket = std::move(connection);
  return result;
}

std::unique_ptr<Socket> ProxyConnector::Open(const std::string& host, uint16_t port, NetError& error) {
  if (!state_.ProxyMode()) {
    std::unique_ptr<Socket> direct = network_.Connect(host, port, connectMs_, error);
    if (direct) return direct;
  }
  std::unique_ptr<Socket> socket;
  int result = OpenTunnel(host, port, false, socket);
  if (result == kTunnelBasicAuth) {
    std::function<void(const std::string&)> notice;
    {
      std::lock_guard<std::mutex> hold(lock_);
      // Copied so that the notice runs without the lock; ProxyServerName takes the same lock, and
      // the notice may run client code.
      notice = notice_;
    }
    if (notice) notice(ProxyServerName());
    // Checked after the notice returns, so credentials set during it count. There is one retry
    // only: a second 407 ends as a failure.
    if (state_.Credentials().Enabled()) result = OpenTunnel(host, port, true, socket);
  }
  lastResult_ = result;
  if (result == kTunnelOpen) {
    state_.EnterProxyMode();
    return socket;
  }
  // With no proxy configured, the direct attempt's error is the useful one and is kept. In the
  // other cases the tunnel's result code replaces it.
  if (error.text.empty() || result != kTunnelNoProxy) {
    error.code = result;
    error.text = "proxy tunnel failed (" + std::to_string(result) + ")";
  }
  return nullptr;
}

}  // namespace sdk
