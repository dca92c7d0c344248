// The proxy tunnel: the proxy setting, the CONNECT request and the proxy's
// answers (a fake proxy for the odd ones), and a real tinyproxy with Basic
// authentication carrying one-shot transactions to the fake recorder.
#include "sdk/proxy_tunnel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sdk/http_url.h"
#include "sdk/talv_transaction.h"
#include "sdk/testing/fake_proxy.h"
#include "sdk/testing/fake_recorder.h"

namespace sdk {
namespace {

using testing::FakeProxy;
using testing::FakeRecorder;
using testing::RealProxy;

TEST(ProxySetting, EntriesHostsAndPorts) {
  struct Case {
    const char* text;
    bool ok;
    const char* host;
    int port;
  } cases[] = {
      {"proxy.lan:3128", true, "proxy.lan", 3128},
      {"proxy.lan", true, "proxy.lan", 80},
      {"http=web:8080;https=secure:8443", true, "secure", 8443},
      {"http=web:8080 ftp=files:21", true, "web", 8080},
      {"ftp=files:21;gopher=g:70", false, "", 0},
      {"http://10.0.0.1:3128/", true, "10.0.0.1", 3128},
      {"proxy:99999", false, "", 0},
      {"proxy:31x8", false, "", 0},
      {"", false, "", 0},
  };
  for (const Case& c : cases) {
    ProxyAddress address;
    ASSERT_EQ(ParseProxySetting(c.text, address), c.ok) << c.text;
    // A rejected setting makes no promise about the address, so host and port are compared only
    // after success.
    if (!c.ok) continue;
    EXPECT_EQ(address.host, c.host) << c.text;
    EXPECT_EQ(address.port, c.port) << c.text;
  }
}

TEST(ProxyRequest, ConnectLinesAndCredentialToken) {
  // Without credentials the request is a bare HTTP/1.0 line. With them it becomes HTTP/1.1 with a
  // Host line and the token, as the next check shows.
  EXPECT_EQ(BuildConnectRequest("10.1.2.3", 5050, nullptr), "CONNECT 10.1.2.3:5050 HTTP/1.0\r\n\r\n");
  // "ab:c" (4 bytes) -> 8 characters ending in "=="; "a:b" (3 bytes) -> 4.
  const std::string four = "ab:c";
  // Base64 turns each 3 bytes into 4 characters: "ab:" becomes YWI6, and the single byte left over
  // becomes Yw plus two padding signs.
  EXPECT_EQ(BuildConnectRequest("dvr", 80, &four),
            "CONNECT dvr:80 HTTP/1.1\r\nHost: dvr:80\r\nProxy-Authorization: Basic YWI6Yw==\r\n\r\n");
  const std::string three = "a:b";
  EXPECT_NE(BuildConnectRequest("dvr", 80, &three).find("Basic YTpi\r\n"), std::string::npos);
  // The search includes the line break because "Authorization" alone would also match inside
  // Proxy-Authorization.
  EXPECT_EQ(BuildConnectRequest("dvr", 80, &three).find("\r\nAuthorization"), std::string::npos);
}

TEST(ProxyCredentialsTest, OverlongCredentialsAreRefused) {
  ProxyCredentials credentials;
  EXPECT_TRUE(credentials.Set(std::string(255, 'u'), std::string(255, 'p'), true));
  EXPECT_FALSE(credentials.Set(std::string(256, 'u'), "p", true));
  std::string joined;
  ASSERT_TRUE(credentials.Joined(joined));
  // 255 characters of user, one colon and 255 of password make 511.
  EXPECT_EQ(joined.size(), 511u);  // the earlier pair stays
  // With the last argument false the call itself succeeds, but Joined then has no pair to give, so
  // no credentials would be sent.
  EXPECT_TRUE(credentials.Set("u", "p", false));
  EXPECT_FALSE(credentials.Joined(joined));
}

// Every answer a proxy can give to CONNECT, from our own fake.
TEST(ProxyHandshakeTest, AnswersOfTheProxy) {
  // The line begins like a success, yet its 5000 extra characters push it past what the reader
  // takes, so the result is no status rather than an open tunnel.
  const std::string longLine = "HTTP/1.0 200 " + std::string(5000, 'x') + "\r\n\r\n";
  // A hundred lines of 10 bytes each, about 1000 bytes in all. The table expects a refusal despite
  // the 200, so a good status alone does not open the tunnel: the headers must also end within the
  // limit.
  std::string manyHeaders = "HTTP/1.0 200 OK\r\n";
  for (int i = 0; i < 100; ++i) manyHeaders += "X-Pad: 1\r\n";
  manyHeaders += "\r\n";
  // Among the 407 rows, Basic is found in any letter case and also when another scheme is offered
  // first, but only as a whole word: Basicx counts as another scheme.
  struct Case {
    const char* name;
    std::string reply;
    int result;
  } cases[] = {
      {"established", "HTTP/1.0 200 Connection established\r\nProxy-agent: test\r\n\r\n", kTunnelOpen},
      {"basic", "HTTP/1.1 407 Auth\r\nProxy-Authenticate: Basic realm=\"x\"\r\n\r\n", kTunnelBasicAuth},
      {"ntlm", "HTTP/1.1 407 Auth\r\nProxy-Authenticate: NTLM\r\nContent-Length: 0\r\n\r\n", kTunnelOtherAuth},
      {"ntlm then basic", "HTTP/1.1 407 A\r\nPROXY-AUTHENTICATE: NTLM\r\nProxy-Authenticate: basic\r\n\r\n",
       kTunnelBasicAuth},
      {"basicx is not basic", "HTTP/1.1 407 A\r\nProxy-Authenticate: Basicx\r\n\r\n", kTunnelOtherAuth},
      {"not found", "HTTP/1.0 404 Not Found\r\n\r\n", kTunnelNotFound},
      {"bad gateway", "HTTP/1.0 502 Bad Gateway\r\n\r\n", kTunnelRefused},
      {"overlong status line", longLine, kTunnelNoStatus},
      {"endless headers", manyHeaders, kTunnelRefused},
      {"not http", "SSH-2.0-OpenSSH\r\n", kTunnelNoStatus},
      {"nothing", "", kTunnelNoStatus},
  };
  for (const Case& c : cases) {
    // Each case gets its own proxy with a single answer, so no case can pick up a reply meant for
    // another.
    FakeProxy proxy({c.reply});
    std::string error;
    ASSERT_TRUE(proxy.Start(error)) << error;
    NetError netError;
    std::unique_ptr<Socket> socket = SystemNetwork().Connect("127.0.0.1", proxy.Port(), 2000, netError);
    ASSERT_TRUE(socket) << netError.text;
    // The handshake runs on a plain connected socket, without ProxyConnector and its retry. The
    // 300 ms limit keeps the cases with an incomplete or empty answer short.
    EXPECT_EQ(ProxyHandshake(*socket, "192.168.7.9", 9000, nullptr, 300), c.result) << c.name;
  }
}

// Each test works on its own ProxyState rather than the one shared by the process, so credentials
// and proxy mode do not pass between tests.
class ProxyConnectorTest : public ::testing::Test {
 protected:
  void SetUp() override { state_.Reset(); }
  ProxyState state_;
};

// Through a fake proxy: a dotted target goes as the address; the 407 with
// Basic is reported, the retry sends Proxy-Authorization only, and later
// tunnels through the same proxy carry the credentials from the start.
TEST_F(ProxyConnectorTest, BasicChallengeRetryAndLaterTunnels) {
  const std::string basic = "HTTP/1.1 407 Auth\r\nProxy-Authenticate: Basic realm=\"x\"\r\n\r\n";
  const std::string ok = "HTTP/1.0 200 Connection established\r\n\r\n";
  // The answers are used in order: the challenge for the first CONNECT, a success for its retry,
  // and a success for the second Open.
  FakeProxy proxy({basic, ok, ok});
  std::string error;
  ASSERT_TRUE(proxy.Start(error)) << error;
  const std::string setting = "http=127.0.0.1:" + std::to_string(proxy.Port());
  // The setting is read through a lambda that refers to the local string, so the string has to
  // outlive the connector.
  ProxyConnector connector(
      SystemNetwork(), state_, [&] { return setting; }, 2000, 2000);
  std::vector<std::string> notices;
  connector.SetBasicAuthNotice([&](const std::string& name) { notices.push_back(name); });
  // Credentials are known before the first Open, yet the first request goes out without them; they
  // are sent only once the proxy has asked.
  ASSERT_TRUE(state_.Credentials().Set("ab", "c", true));
  // Proxy mode is switched on by hand here. In the tinyproxy test below it comes on by itself,
  // once a tunnel has carried a transaction.
  state_.EnterProxyMode();

  NetError netError;
  EXPECT_TRUE(connector.Open("10.20.30.40", 5050, netError)) << netError.text;
  EXPECT_TRUE(connector.Open("10.20.30.40", 5051, netError)) << netError.text;
  // Two tunnels but one notice: the second sent its credentials at once and was not challenged.
  ASSERT_EQ(notices, std::vector<std::string>{"127.0.0.1"});
  EXPECT_EQ(connector.ProxyServerName(), "127.0.0.1");
  const std::vector<std::string> requests = proxy.Requests();
  // Two requests belong to the first Open, the challenged one and the retry, and one to the
  // second.
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0], "CONNECT 10.20.30.40:5050 HTTP/1.0\r\n\r\n");
  const std::string withCredentials =
      "CONNECT 10.20.30.40:5050 HTTP/1.1\r\nHost: 10.20.30.40:5050\r\nProxy-Authorization: Basic YWI6Yw==\r\n\r\n";
  EXPECT_EQ(requests[1], withCredentials);
  // Position 0 means the request starts with this line, which already has the HTTP/1.1 form used
  // with credentials.
  EXPECT_EQ(requests[2].find("CONNECT 10.20.30.40:5051 HTTP/1.1\r\n"), 0u);
  EXPECT_NE(requests[2].find("Proxy-Authorization: Basic YWI6Yw=="), std::string::npos);
}

TEST_F(ProxyConnectorTest, WithoutCredentialsTheChallengeFailsTheConnection) {
  const std::string basic = "HTTP/1.1 407 Auth\r\nProxy-Authenticate: Basic realm=\"x\"\r\n\r\n";
  FakeProxy proxy({basic});
  std::string error;
  ASSERT_TRUE(proxy.Start(error)) << error;
  ProxyConnector connector(
      SystemNetwork(), state_, [&] { return "127.0.0.1:" + std::to_string(proxy.Port()); }, 2000, 2000);
  int notices = 0;
  connector.SetBasicAuthNotice([&](const std::string&) { ++notices; });
  state_.EnterProxyMode();
  NetError netError;
  EXPECT_FALSE(connector.Open("127.0.0.1", 1, netError));
  EXPECT_EQ(connector.LastTunnelResult(), kTunnelBasicAuth);
  // The notice is raised even though no credentials are stored, which lets a client learn that it
  // has to ask for them.
  EXPECT_EQ(notices, 1);
  // A single request shows that there is no retry when there is nothing new to send.
  EXPECT_EQ(proxy.Requests().size(), 1u);
}

TEST_F(ProxyConnectorTest, NoProxyConfiguredMeansNoTunnel) {
  // A port with no listener makes the direct attempt fail, so the connector looks for a proxy and
  // finds an empty setting.
  const uint16_t closed = testing::FreeLoopbackPort();
  ProxyConnector connector(
      SystemNetwork(), state_, [] { return std::string(); }, 500, 500);
  NetError netError;
  EXPECT_FALSE(connector.Open("127.0.0.1", closed, netError));
  EXPECT_EQ(connector.LastTunnelResult(), kTunnelNoProxy);
  // Proxy mode must stay off after this failure, because no tunnel was opened.
  EXPECT_FALSE(state_.ProxyMode());
}

// A real proxy: the direct connection fails, the tunnel through tinyproxy
// asks for credentials, then carries the recorder's transactions; the process
// stays in proxy mode.
TEST_F(ProxyConnectorTest, RealProxyCarriesTransactions) {
  RealProxy proxy("alice", "s3cret");
  ASSERT_TRUE(proxy.Started()) << proxy.Failure();
  FakeRecorder recorder({});
  std::string error;
  ASSERT_TRUE(recorder.Start(error)) << error;

  // The direct attempt goes to a closed port; the proxy reaches the recorder.
  struct Redirect : Network {
    Network& real;
    uint16_t closed, recorderPort;
    Redirect(Network& n, uint16_t c, uint16_t r) : real(n), closed(c), recorderPort(r) {}
    std::unique_ptr<Socket> Connect(const std::string& host, uint16_t port, int waitMs, NetError& e) override {
      // Only the connector dials through this class. Its attempts at the recorder's port go to the
      // closed one, while the proxy's port passes unchanged. Tinyproxy opens its own connection,
      // so it still reaches the recorder at the real port.
      return real.Connect(host, port == recorderPort ? closed : port, waitMs, e);
    }
    std::unique_ptr<Listener> Listen(uint16_t port, NetError& e) override { return real.Listen(port, e); }
  } network(SystemNetwork(), testing::FreeLoopbackPort(), recorder.Port());

  ProxyConnector connector(
      network, state_, [&] { return "127.0.0.1:" + std::to_string(proxy.Port()); }, 2000, 5000);
  int notices = 0;
  connector.SetBasicAuthNotice([&](const std::string&) { ++notices; });
  // The command has 20 characters, so the 32-byte block keeps 12 zero bytes after it that end the
  // text.
  std::vector<uint8_t> block(32, 0);
  const std::string command = "CHECK_SERVER_VERSION";
  std::copy(command.begin(), command.end(), block.begin());

  // No credentials are stored yet, so this run must end at the challenge, with one notice and
  // proxy mode still off.
  TransactionResult result =
      TalvTransaction(connector, "127.0.0.1", recorder.Port(), block.data(), block.size(), 4096, WaitBounds{5000});
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(connector.LastTunnelResult(), kTunnelBasicAuth);
  EXPECT_EQ(notices, 1);
  EXPECT_FALSE(state_.ProxyMode());

  // A wrong password must fail the transaction too. The right pair set afterwards replaces it and
  // has to work on the same connector.
  ASSERT_TRUE(state_.Credentials().Set("alice", "wrong", true));
  result = TalvTransaction(connector, "127.0.0.1", recorder.Port(), block.data(), block.size(), 4096, WaitBounds{5000});
  EXPECT_FALSE(result.ok);

  ASSERT_TRUE(state_.Credentials().Set("alice", "s3cret", true));
  // The first round starts with proxy mode off and turns it on; the second runs with it already on
  // and must give the same reply.
  for (int i = 0; i < 2; ++i) {
    result =
        TalvTransaction(connector, "127.0.0.1", recorder.Port(), block.data(), block.size(), 4096, WaitBounds{5000});
    ASSERT_TRUE(result.ok) << result.failure << " tunnel " << connector.LastTunnelResult();
    // Comparing as a C string relies on a zero byte after the text in the reply.
    EXPECT_STREQ(reinterpret_cast<const char*>(result.reply.data()), "OK KX7.1");
    EXPECT_TRUE(state_.ProxyMode());
  }
}

// The table covers the defaults, port 80 and path "/", and the allowed port range of 1 to 65535.
// Blanks and line breaks are rejected because the path becomes part of an HTTP request line, where
// they would split the line or add a header.
TEST(HttpUrlTest, HostPortAndPath) {
  struct Case {
    const char* text;
    bool ok;
    const char* host;
    int port;
    const char* path;
  } cases[] = {
      {"camera:8080/snap.jpg", true, "camera", 8080, "/snap.jpg"},
      {"http://camera/snap.jpg", true, "camera", 80, "/snap.jpg"},
      {"HTTP://10.0.0.5:81/a/b?c=1", true, "10.0.0.5", 81, "/a/b?c=1"},
      {"camera", true, "camera", 80, "/"},
      {"camera:8080", true, "camera", 8080, "/"},
      {"", false, "", 0, ""},
      {"http://", false, "", 0, ""},
      {"camera:/x", false, "", 0, ""},
      {"camera:0/x", false, "", 0, ""},
      {"camera:65536/x", false, "", 0, ""},
      {"camera:123456/x", false, "", 0, ""},
      {"camera:80a/x", false, "", 0, ""},
      {"cam era/x", false, "", 0, ""},
      {"camera/a b", false, "", 0, ""},
      {"camera/a\r\nX: y", false, "", 0, ""},
  };
  for (const Case& c : cases) {
    HttpUrl url;
    // A path left from earlier use must be overwritten: "camera" has no path of its own and still
    // has to give "/".
    url.path = "/stale";
    ASSERT_EQ(ParseHttpUrl(c.text, url), c.ok) << c.text;
    if (!c.ok) continue;
    EXPECT_EQ(url.host, c.host) << c.text;
    EXPECT_EQ(url.port, c.port) << c.text;
    EXPECT_EQ(url.path, c.path) << c.text;
  }
  HttpUrl url;
  // The host may have up to 259 characters. The path limit includes the leading slash: 1022
  // letters make 1023 characters and pass, while 1023 letters make 1024 and fail.
  EXPECT_FALSE(ParseHttpUrl(std::string(260, 'h') + "/x", url));
  EXPECT_TRUE(ParseHttpUrl(std::string(259, 'h') + "/x", url));
  EXPECT_FALSE(ParseHttpUrl("h/" + std::string(1023, 'p'), url));
  EXPECT_TRUE(ParseHttpUrl("h/" + std::string(1022, 'p'), url));
}

}  // namespace
}  // namespace sdk
