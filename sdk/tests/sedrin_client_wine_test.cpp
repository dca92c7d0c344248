// A client program of Sedrin.dll under Wine: it loads the library by name,
// resolves all 47 exports, and runs the whole calling order against the fake
// recorder reached only through a real HTTP proxy (tinyproxy with Basic
// authentication, named in the Wine prefix's Internet settings), and against
// a real web server playing an IP camera (lighttpd), both started by the
// test's fixture script. The recorder listens on the IPv6 loopback, which
// the library does not dial directly, so every connection goes through the
// proxy tunnel.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/testing/scratch_dir.h"
#include "fixtures/mpeg4_samples.h"
#include "sdk/sedrin.h"
#include "sdk/testing/fake_recorder.h"
#include "sdk/testing/session_rig.h"

namespace sdk {
namespace {

using testing::FakeFrame;
using testing::FakeRecorder;
using testing::FakeRecorderOptions;

// clang-format off
#define SEDRIN_EXPORTS(X) \
  X(OrvInitialize) \
  X(OrvCleanup) \
  X(OrvOpenSocket) \
  X(OrvCloseSocket) \
  X(OrvSetMessageCALLBACK) \
  X(OrvConnect) \
  X(OrvDisconnect) \
  X(OrvLogin) \
  X(OrvPseudoLogin) \
  X(OrvLogout) \
  X(OrvSetProxyAuth) \
  X(OrvGetProxyServerName) \
  X(OrvGetServerName) \
  X(OrvGetCameraName) \
  X(OrvAvailableCameras) \
  X(OrvQueryService) \
  X(OrvGetUserRight) \
  X(OrvGetUserAccessTime) \
  X(OrvCheckServerType) \
  X(OrvSetupStreaming) \
  X(OrvStartStreaming) \
  X(OrvStopStreaming) \
  X(OrvGetQuality) \
  X(OrvSetQuality) \
  X(OrvSetDecryptionKey) \
  X(OrvSetAudioCALLBACK) \
  X(OrvStartAudio) \
  X(OrvStopAudio) \
  X(OrvPtzConnect) \
  X(OrvPtzStatus) \
  X(OrvPtzControl) \
  X(OrvAvailablePTZs) \
  X(OrvPtzDisconnect) \
  X(OrvRemoteGetConfig) \
  X(OrvRemoteSetConfig) \
  X(OrvRealTimeAdjust) \
  X(OrvIPCamOpenSocket) \
  X(OrvSetIPCamInfo) \
  X(OrvSetIPCamWWWAcount) \
  X(OrvSetIPCamMessageCALLBACK) \
  X(OrvIPCamSetupStreaming) \
  X(OrvIPCamTest) \
  X(OrvIPCamStart) \
  X(OrvIPCamStop) \
  X(OrvIPCamPause) \
  X(OrvIPCamContin) \
  X(OrvIPCamCloseSocket)
// clang-format on

// The exports, bound by name from the loaded library.
struct Sedrin {
// Each member has the name and exact type of the exported function, taken from the header with its
// calling convention. The :: is needed because inside the struct the plain name would mean the
// member itself.
#define SEDRIN_MEMBER(name) decltype(&::name) name = nullptr;
  SEDRIN_EXPORTS(SEDRIN_MEMBER)
#undef SEDRIN_MEMBER
  HMODULE module = nullptr;
  // Holds the names that were not found, so a failure can say which export is missing.
  std::vector<std::string> unresolved;
  int resolved = 0;

  // Fills the pointers and returns true only if every listed name was found. It continues after a
  // miss to collect them all. Calling it twice would count and list the names again. The library
  // stays loaded afterwards, as the pointers lead into it.
  bool Load() {
    module = LoadLibraryA("Sedrin.dll");
    if (!module) return false;
// Turns the listed name into the string to look up. The cast by way of void* avoids the compiler's
// warning about converting between unrelated function pointer types.
#define SEDRIN_BIND(entry)                                                                               \
  entry = reinterpret_cast<decltype(&::entry)>(reinterpret_cast<void*>(GetProcAddress(module, #entry))); \
  if (entry) {                                                                                           \
    ++resolved;                                                                                          \
  } else {                                                                                               \
    unresolved.push_back(#entry);                                                                        \
  }
    SEDRIN_EXPORTS(SEDRIN_BIND)
#undef SEDRIN_BIND
    return unresolved.empty();
  }
};

// Shared by the tests and filled once for the suite. Until then the function pointers are null.
Sedrin api;

// The ports the fixture script wrote.
std::map<std::string, int> ServerPorts() {
  std::map<std::string, int> ports;
  // The file holds pairs of a name and a port. A missing file gives an empty map, which SetUp
  // turns into a clear failure.
  std::ifstream in(base::testing::ProgramPath(SDK_WEB_DIR "/ports.txt"));
  std::string name;
  int port;
  while (in >> name >> port) ports[name] = port;
  return ports;
}

// The Wine prefix's system proxy (HKCU Internet Settings).
void SetSystemProxy(const std::string& server) {
  HKEY key;
  // Opens the key or creates it in a fresh prefix. A failed assertion leaves just this helper, not
  // the test that called it.
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings", 0,
                            nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  // An empty server name means no proxy: the switch goes to 0 and the old address is deleted, so
  // nothing remains for later programs in the prefix.
  const DWORD enable = server.empty() ? 0 : 1;
  RegSetValueExA(key, "ProxyEnable", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&enable), sizeof enable);
  if (server.empty()) {
    RegDeleteValueA(key, "ProxyServer");
  } else {
    // The size of a registry string includes its final zero, hence the added 1.
    RegSetValueExA(key, "ProxyServer", 0, REG_SZ, reinterpret_cast<const BYTE*>(server.c_str()),
                   DWORD(server.size() + 1));
  }
  RegCloseKey(key);
}

// Forwards connections made to [::1]:port to the fake recorder on
// 127.0.0.1, byte for byte in both directions.
class Ipv6Relay {
 public:
  // Listens on a port chosen by the system and starts the accepting thread last, once the port is
  // known. If the IPv6 loopback is not available it returns early and Port() stays 0, which the
  // test checks.
  explicit Ipv6Relay(uint16_t target) : target_(target) {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    listener_ = socket(AF_INET6, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in6 address{};
    address.sin6_family = AF_INET6;
    address.sin6_addr = in6addr_loopback;
    if (listener_ == INVALID_SOCKET || bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener_, 16) != 0) {
      return;
    }
    int length = sizeof address;
    // The address was bound with port 0, so the real port has to be read back.
    getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin6_port);
    threads_.emplace_back([this] { AcceptLoop(); });
  }
  ~Ipv6Relay() {
    stop_ = true;
    // Closing the listener makes the waiting accept fail, which ends the accepting thread.
    closesocket(listener_);
    {
      std::lock_guard<std::mutex> hold(lock_);
      // A pump may be blocked in recv on a quiet connection. Shutting the socket down wakes it, so
      // that the join below can finish.
      for (SOCKET s : open_) shutdown(s, SD_BOTH);
    }
    for (std::thread& t : threads_) t.join();
    // Closed only after the joins, because a pump could still be using the socket, and a closed
    // handle's value may be given out again.
    for (SOCKET s : open_) closesocket(s);
    WSACleanup();
  }
  uint16_t Port() const { return port_; }
  // Counts the connections that reached the recorder. The test uses it to show that the traffic
  // took the tunnel.
  int Connections() const { return connections_; }

 private:
  void AcceptLoop() {
    while (!stop_) {
      SOCKET client = accept(listener_, nullptr, nullptr);
      if (client == INVALID_SOCKET) return;
      SOCKET upstream = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
      sockaddr_in address{};
      address.sin_family = AF_INET;
      address.sin_port = htons(target_);
      address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      // When the recorder does not accept, the client is dropped and the loop goes on with the
      // next one.
      if (connect(upstream, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        closesocket(client);
        closesocket(upstream);
        continue;
      }
      ++connections_;
      // The destructor goes through the open sockets under the same lock.
      std::lock_guard<std::mutex> hold(lock_);
      open_.push_back(client);
      open_.push_back(upstream);
      // One thread for each direction, so a long video stream one way does not hold up commands
      // going the other way.
      threads_.emplace_back([client, upstream] { Pump(client, upstream); });
      threads_.emplace_back([client, upstream] { Pump(upstream, client); });
    }
  }
  // Copies one direction until its source ends. It works on its two sockets alone and uses none of
  // the relay's members, so it needs no lock.
  static void Pump(SOCKET from, SOCKET to) {
    char buffer[65536];
    for (;;) {
      // Zero means the sender has finished, and a negative value means an error. Both end the
      // copying.
      const int n = recv(from, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      // send may take fewer bytes than offered, so the rest is offered again until the whole piece
      // is out.
      for (int sent = 0; sent < n;) {
        const int s = send(to, buffer + sent, n - sent, 0);
        if (s <= 0) return;
        sent += s;
      }
    }
    // Closes just the sending half: the receiver learns that the stream has ended while its own
    // answer can still come back through the other pump.
    shutdown(to, SD_SEND);
  }
  uint16_t target_;
  SOCKET listener_ = INVALID_SOCKET;
  uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> connections_{0};
  std::mutex lock_;
  // Both sockets of each connection stay here until the relay is destroyed, even after the
  // connection has ended.
  std::vector<SOCKET> open_;
  std::vector<std::thread> threads_;
};

// What the callbacks saw, written on the library's threads and read by the test. The lock guards
// the containers and the handle. The two counters are atomic so that WaitFor can poll them without
// it.
struct Seen {
  std::mutex lock;
  std::atomic<int> frames{0};
  std::atomic<int> audio{0};
  std::vector<int> messages;
  std::set<int> channels;
  std::set<std::pair<int, int>> sizes;
  ORV_HANDLE handle = nullptr;
};
// The callbacks have no parameter for a caller's own data, so they find their record here. SetUp
// points it at the fixture and TearDown clears it, so streams have to be stopped before a test
// ends.
Seen* seen = nullptr;

void SEDRIN_CALLBACK OnVideo(ORV_HANDLE handle, ::DecodedVideoFrame* frame) {
  std::lock_guard<std::mutex> hold(seen->lock);
  seen->handle = handle;
  seen->channels.insert(frame->channel);
  seen->sizes.insert({frame->width, frame->height});
  // Counted last and still under the lock: a test that sees the count and then takes the lock
  // finds the channel and size of that frame as well.
  ++seen->frames;
}
void SEDRIN_CALLBACK OnAudio(ORV_HANDLE, ::DecodedAudioFrame* frame) {
  // The format code is compared as four bytes in memory order. Other formats and empty frames are
  // passed over, so a wrong format shows up as a wait that runs out.
  if (std::memcmp(&frame->fourcc, "878$", 4) == 0 && frame->length > 0) ++seen->audio;
}
void SEDRIN_CALLBACK OnMessage(ORV_HANDLE, int code) {
  std::lock_guard<std::mutex> hold(seen->lock);
  // Kept in order of arrival, since the test looks at the first one.
  seen->messages.push_back(code);
}

// Checks about every 10 ms, so the default of 20000 allows 2000 checks in some 20 seconds. The
// caller must not hold the lock of Seen meanwhile, or the callbacks could not make progress.
bool WaitFor(const std::function<bool()>& condition, int ms = 20000) {
  for (int i = 0; i < ms / 10; ++i) {
    if (condition()) return true;
    Sleep(10);
  }
  // One more check for a change during the last sleep.
  return condition();
}

class SedrinClientTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // If the library did not load, the list of unresolved names is empty, so its first entry may
    // be read only when the module is there.
    ASSERT_TRUE(api.Load()) << (api.module ? "unresolved: " + api.unresolved.front() : "Sedrin.dll not loaded");
  }
  void SetUp() override {
    seen = &seen_;
    ports_ = ServerPorts();
    // Checked before the map is indexed, because indexing a missing name would insert port 0 and
    // hide the real cause.
    ASSERT_TRUE(ports_.count("proxy") && ports_.count("camera")) << "the fixture script did not start the servers";
    // Set before the test body runs, so the setting is in place when the library is initialised.
    SetSystemProxy("127.0.0.1:" + std::to_string(ports_["proxy"]));
  }
  void TearDown() override {
    SetSystemProxy("");
    seen = nullptr;
  }
  std::map<std::string, int> ports_;
  Seen seen_;
};

// Load already fails on a name it cannot find. The count catches a name dropped from the list
// itself.
TEST_F(SedrinClientTest, EveryExportResolvesByName) { EXPECT_EQ(api.resolved, 47); }

// Real MPEG-4 frames on channels 0 and 1, audio, the PTZ and configuration
// answers of the fake recorder.
FakeRecorderOptions Recorder() {
  FakeRecorderOptions options = testing::Cameras(4);
  const fixtures::Mpeg4Sample& cif = fixtures::SampleForSize(352, 288);
  // Four cameras are configured but just the first two have frames, 12 each, which makes 24 for
  // the wait on 20.
  for (int channel = 0; channel < 2; ++channel) {
    for (int k = 0; k < 12; ++k) {
      const auto& vop = cif.vops[size_t(k)];
      const bool key = fixtures::IsKeyVop(vop);
      FakeFrame frame = testing::MakeFakeFrame(channel, k, kFourccXvid, 352, 288, key);
      // A key frame carries the stream header in front of its picture, since a decoder needs it to
      // begin. Other frames hold the picture alone.
      frame.payload = key ? cif.streamHeader : std::vector<uint8_t>();
      frame.payload.insert(frame.payload.end(), vop.begin(), vop.end());
      options.frames[channel].push_back(frame);
    }
  }
  options.pushIntervalMs = 5;
  options.audio.push_back(testing::FakeAudioPacket{kAudioCodecPcm16, std::vector<uint8_t>(800, 3)});
  options.audioIntervalMs = 10;
  return options;
}

TEST_F(SedrinClientTest, WholeCallingOrderThroughTheProxyAndAgainstTheCamera) {
  FakeRecorder recorder(Recorder());
  std::string error;
  ASSERT_TRUE(recorder.Start(error)) << error;
  Ipv6Relay relay(recorder.Port());
  ASSERT_NE(relay.Port(), 0) << "no IPv6 loopback";

  // The credentials are given before the first connection, so they are at hand when the proxy
  // asks.
  ASSERT_EQ(api.OrvSetProxyAuth("sdkuser", "sdkpass", 1), SDR_OK);
  ASSERT_EQ(api.OrvInitialize(), SDR_OK);
  ORV_HANDLE h = api.OrvOpenSocket(0);
  ASSERT_NE(h, nullptr);
  api.OrvSetMessageCALLBACK(h, OnMessage);
  // The port is the relay's, not the recorder's, so the traffic passes through the proxy, then the
  // relay, then the recorder.
  ASSERT_EQ(api.OrvConnect(h, "[::1]", relay.Port()), SDR_OK);
  {
    std::lock_guard<std::mutex> hold(seen_.lock);
    ASSERT_FALSE(seen_.messages.empty());
    EXPECT_EQ(seen_.messages.front(), SDR_PROXY_AUTH);  // tinyproxy asked, the retry carried the credentials
  }
  char proxyName[ORV_PROXY_NAME_BYTES] = {};
  // The name comes back without the port, although the setting was written as address and port
  // together.
  EXPECT_EQ(api.OrvGetProxyServerName(h, proxyName), SDR_OK);
  EXPECT_STREQ(proxyName, "127.0.0.1");
  EXPECT_EQ(api.OrvCheckServerType(h), 1);

  ASSERT_EQ(api.OrvLogin(h, "admin", "1234", 1), SDR_LOGIN_OK);
  EXPECT_EQ(api.OrvPseudoLogin(h, "admin", "1234"), SDR_LOGIN_OK);
  unsigned mask = 0, rights = 0;
  // The count is the return value and the masks come through the pointers. Four cameras give the
  // four low bits, 0xF.
  EXPECT_EQ(api.OrvAvailableCameras(h, &mask, &rights), 4);
  EXPECT_EQ(mask, 0xFu);
  char name[ORV_CAMERA_NAME_BYTES];
  int length = 0;
  EXPECT_EQ(api.OrvGetCameraName(h, 0, name, &length), SDR_OK);
  EXPECT_STREQ(name, "CAM1");

  ASSERT_EQ(api.OrvSetupStreaming(h, OnVideo), SDR_OK);
  EXPECT_EQ(api.OrvSetQuality(h, 0, 1, 1), 1);
  // 0x3 selects channels 0 and 1, the two that have frames.
  ASSERT_EQ(api.OrvStartStreaming(h, 0x3, 1, 0, 0), SDR_OK);
  EXPECT_TRUE(WaitFor([] { return seen->frames >= 20; })) << seen_.frames;
  {
    std::lock_guard<std::mutex> hold(seen_.lock);
    EXPECT_EQ(seen_.handle, h);
    // Compared as complete sets: a frame from another channel or of another size fails the test.
    EXPECT_EQ(seen_.channels, (std::set<int>{0, 1}));
    EXPECT_EQ(seen_.sizes, (std::set<std::pair<int, int>>{{352, 288}}));
  }
  ASSERT_EQ(api.OrvSetAudioCALLBACK(h, OnAudio), SDR_OK);
  ASSERT_EQ(api.OrvStartAudio(h, 1, 0), SDR_OK);
  // Looks at the atomic counter, so no lock is held while the audio callback works.
  EXPECT_TRUE(WaitFor([] { return seen->audio >= 3; }));
  EXPECT_EQ(api.OrvStopAudio(h), SDR_OK);

  ASSERT_EQ(api.OrvPtzConnect(h, 1), SDR_PTZ_CONNECTED);
  int* status = api.OrvPtzStatus(h);
  ASSERT_NE(status, nullptr);
  EXPECT_EQ(status[0], 3);
  // Type 7 is sent as "PTZ_Up", which is looked for among the recorder's commands further down.
  EXPECT_EQ(api.OrvPtzControl(h, 7, 0, 0), SDR_OK);
  EXPECT_EQ(api.OrvPtzDisconnect(h), SDR_OK);
  std::vector<unsigned char> config(ORV_CONFIG_BYTES);
  int model = 0, number = 0;
  // The order matters: the read opens the configuration connection, the adjustment uses it, and
  // the write closes it.
  ASSERT_EQ(api.OrvRemoteGetConfig(h, config.data(), &model, &number), 1);
  EXPECT_EQ(api.OrvRealTimeAdjust(h, 1, 2, 3), 1);
  EXPECT_EQ(api.OrvRemoteSetConfig(h, config.data()), 1);

  EXPECT_EQ(api.OrvStopStreaming(h), SDR_OK);
  EXPECT_EQ(api.OrvDisconnect(h), SDR_OK);
  // Closing sets h to null through the pointer, so the old value is kept to show that a closed
  // handle is refused.
  ORV_HANDLE closed = h;
  EXPECT_EQ(api.OrvCloseSocket(&h), SDR_OK);
  EXPECT_EQ(h, nullptr);
  EXPECT_EQ(api.OrvConnect(closed, "[::1]", relay.Port()), SDR_NULL_HANDLE);
  EXPECT_GE(relay.Connections(), 6);  // negotiation, login, video, audio, PTZ, configuration: all tunnelled
  const std::vector<std::string> commands = recorder.Commands();
  EXPECT_NE(std::find(commands.begin(), commands.end(), "PTZ_Up"), commands.end());

  // The camera: through the proxy too (the proxy's 407 takes the client's
  // proxy credentials over), then the camera's own 401.
  seen_.frames = 0;
  ORV_HANDLE cam = api.OrvIPCamOpenSocket();
  ASSERT_NE(cam, nullptr);
  IPCamInfo info;
  std::memset(&info, 0, sizeof info);
  // This picture lies behind the camera's own login, which the next three tests of the connection
  // depend on.
  std::snprintf(info.url, sizeof info.url, "http://127.0.0.1:%d/private/snap.jpg", ports_["camera"]);
  // The id comes back as the channel number of the camera's frames.
  info.id = 9;
  info.frameRate = 10;
  info.pacing = 0;  // every 90 ms
  ASSERT_EQ(api.OrvSetIPCamInfo(cam, info), SDR_OK);
  api.OrvSetIPCamMessageCALLBACK(cam, OnMessage);
  ASSERT_EQ(api.OrvIPCamSetupStreaming(cam, OnVideo), SDR_OK);
  // Each call gets one step further: the first takes over the proxy credentials, the second passes
  // the proxy and meets the camera's 401, and the third succeeds once the account is set.
  EXPECT_EQ(api.OrvIPCamTest(cam), SDR_CAM_PROXY_CREDENTIALS);
  EXPECT_EQ(api.OrvIPCamTest(cam), SDR_CAM_AUTH);
  ASSERT_EQ(api.OrvSetIPCamWWWAcount(cam, "viewer", "s3cret"), SDR_OK);
  ASSERT_EQ(api.OrvIPCamTest(cam), SDR_CAM_OK);
  EXPECT_EQ(seen_.frames, 0);  // cameras start paused
  ASSERT_EQ(api.OrvIPCamStart(cam), SDR_OK);
  // Starting does not end the initial pause, so frames need this call as well.
  ASSERT_EQ(api.OrvIPCamContin(cam), SDR_OK);
  std::snprintf(info.url, sizeof info.url, "127.0.0.1:%d/snap_1280x1024.jpg", ports_["camera"]);
  api.OrvSetIPCamInfo(cam, info);
  EXPECT_TRUE(WaitFor([] { return seen->frames >= 1; }));
  EXPECT_EQ(api.OrvIPCamPause(cam), SDR_OK);
  EXPECT_EQ(api.OrvIPCamStop(cam), SDR_OK);
  {
    // The channels and sizes still hold the recorder's entries, so the test looks for the camera's
    // values among them. The handle is the one of the latest frame.
    std::lock_guard<std::mutex> hold(seen_.lock);
    EXPECT_EQ(seen_.handle, cam);
    EXPECT_TRUE(seen_.channels.count(9));
    EXPECT_TRUE(seen_.sizes.count({720, 576}));
  }
  char server[ORV_SERVER_NAME_BYTES];
  // Success is 1 here, not SDR_OK, and a camera's handle gives a fixed name.
  EXPECT_EQ(api.OrvGetServerName(cam, server, &length), 1);
  EXPECT_STREQ(server, "IP Camera");
  EXPECT_EQ(api.OrvIPCamCloseSocket(&cam), SDR_OK);
  EXPECT_EQ(cam, nullptr);
  EXPECT_EQ(api.OrvCleanup(), SDR_OK);
}

TEST_F(SedrinClientTest, HandlesAndSlots) {
  ASSERT_EQ(api.OrvInitialize(), SDR_OK);
  // Its address serves as a handle the library did not give out. The calls must answer
  // SDR_NULL_HANDLE, or null where they return a pointer.
  int local = 0;
  EXPECT_EQ(api.OrvOpenSocket(70000), nullptr);
  EXPECT_EQ(api.OrvConnect(&local, "127.0.0.1", 1), SDR_NULL_HANDLE);
  EXPECT_EQ(api.OrvIPCamTest(&local), SDR_NULL_HANDLE);
  EXPECT_EQ(api.OrvPtzStatus(&local), nullptr);
  std::vector<ORV_HANDLE> open;
  // Takes all 32 places, so the next request below gets null.
  for (int i = 0; i < 32; ++i) open.push_back(api.OrvOpenSocket(i));
  for (ORV_HANDLE h : open) EXPECT_NE(h, nullptr);
  EXPECT_EQ(api.OrvOpenSocket(0), nullptr);
  ORV_HANDLE none = nullptr;
  // Closing a null handle is allowed and changes nothing.
  EXPECT_EQ(api.OrvCloseSocket(&none), SDR_OK);
  // The reference matters: the address of the vector's own element is passed, so the library sets
  // that element to null, and open[0] is null in the call below.
  for (ORV_HANDLE& h : open) EXPECT_EQ(api.OrvCloseSocket(&h), SDR_OK);
  EXPECT_EQ(api.OrvStartAudio(open[0], 0, 3), SDR_NULL_HANDLE);  // closed
  EXPECT_EQ(api.OrvCleanup(), SDR_OK);
}

}  // namespace
}  // namespace sdk
