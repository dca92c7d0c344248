// The library's exports natively (with the sanitizers): the calling order of
// a client against the fake recorder, camera handles routed to the camera
// answers, unknown and closed handles refused, the 32 session slots, and
// closes from inside callbacks.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sdk/sdk_platform.h"
#include "sdk/sedrin.h"
#include "sdk/testing/fake_codecs.h"
#include "sdk/testing/fake_proxy.h"
#include "sdk/testing/fake_recorder.h"
#include "sdk/testing/session_rig.h"
#include "sdk/testing/turbo_snapshot_decoder.h"

namespace sdk {
namespace {

using testing::FakeRecorder;
using testing::FakeRecorderOptions;

// The exports get their codecs, decode slots, proxy setting and time limits from this object. It
// is a member of the fixture, which gtest builds anew for each test, so both counters start at
// zero every time.
class TestPlatform : public SdkPlatform {
 public:
  bool Initialize(std::string&) override {
    ++initializations;
    return true;
  }
  void Cleanup() override { ++cleanups; }
  // The returned pointer stays owned by the platform. Setting the dispatcher again on a later call
  // stores the same address, so repeated calls change nothing.
  const CodecLibraries* Codecs() override {
    codecs_.dispatcher = &dispatcher_;
    return &codecs_;
  }
  CDecodeSlotTable* IntSlots() override { return &slots_; }
  SnapshotDecoder* JpegDecoder() override { return &jpeg_; }
  // The lambda reads proxy_ when it is called, not when it is made, so a proxy set after
  // OrvInitialize is still seen. It captures this, so the platform must outlive it. The lock
  // covers a read that coincides with SetProxy.
  ProxySettingSource ProxySetting() override {
    return [this] {
      std::lock_guard<std::mutex> hold(lock_);
      return proxy_;
    };
  }
  // Each limit is below the 5000 ms that WaitFor allows by default, so a single step that times
  // out in the library ends before the test gives up waiting.
  SessionTimeouts Timeouts() override {
    SessionTimeouts t;
    t.connectMs = 2000;
    t.dataWaitMs = 2000;
    t.replyWaitMs = 2000;
    t.stopGraceMs = 500;
    return t;
  }
  int CameraTimeoutMs() override { return 2000; }
  void SetProxy(const std::string& proxy) {
    std::lock_guard<std::mutex> hold(lock_);
    proxy_ = proxy;
  }
  int initializations = 0;
  int cleanups = 0;

 private:
  testing::FakeDispatcher dispatcher_;
  CodecLibraries codecs_;
  CDecodeSlotTable slots_{testing::FakeIntDecoder()};
  testing::TurboSnapshotDecoder jpeg_;
  std::mutex lock_;
  std::string proxy_;
};

// Filled by the callbacks and read by the test bodies, possibly at the same time. The vectors and
// the handle need the lock; the atomics can be polled without it.
struct Seen {
  std::mutex lock;
  std::atomic<int> frames{0};
  std::atomic<int> audio{0};
  std::vector<int> messages;
  std::vector<int> channels;
  ORV_HANDLE handle = nullptr;
  // The preset shows up in the failure text when the callback did not store a result.
  std::atomic<int> closeResult{-99};
};
// The callbacks are plain functions without a context argument, so they reach the current test's
// record through this pointer. It has to be set for as long as a callback can run, because they
// use it without a null check.
Seen* seen = nullptr;

// The frame counter goes up last and under the lock. A test that has seen N frames and then takes
// the lock finds at least N channels in the vector.
void SEDRIN_CALLBACK OnVideo(ORV_HANDLE handle, ::DecodedVideoFrame* frame) {
  std::lock_guard<std::mutex> hold(seen->lock);
  seen->handle = handle;
  seen->channels.push_back(frame->channel);
  ++seen->frames;
}
// Frames whose fourcc is zero are not counted, so they cannot satisfy a test that waits for audio.
void SEDRIN_CALLBACK OnAudio(ORV_HANDLE, ::DecodedAudioFrame* frame) {
  if (frame->fourcc != 0) ++seen->audio;
}
void SEDRIN_CALLBACK OnMessage(ORV_HANDLE, int code) {
  std::lock_guard<std::mutex> hold(seen->lock);
  seen->messages.push_back(code);
}
// Tries to close its own handle from inside the callback.
void SEDRIN_CALLBACK CloseFromCallback(ORV_HANDLE handle, ::DecodedVideoFrame*) {
  // A successful close writes null through the pointer it is given, so the callback passes a copy
  // and leaves its own parameter alone.
  ORV_HANDLE copy = handle;
  // The result is stored before the frame is counted, so a test that waits on frames can read
  // closeResult afterwards.
  seen->closeResult = OrvCloseSocket(&copy);
  ++seen->frames;
}

// Polls about every 5 ms: the default of 5000 gives 1000 rounds, and slow sleeps can stretch the
// total. The check after the loop catches a condition that came true during the last sleep, and is
// the only one made when ms is below 5.
bool WaitFor(const std::function<bool()>& condition, int ms = 5000) {
  for (int i = 0; i < ms / 5; ++i) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return condition();
}

// The platform pointer and the proxy state outlive a single test, so the fixture installs them
// before the body and puts them back after it. Tests that use this fixture therefore cannot share
// a process in parallel.
class InterfaceTest : public ::testing::Test {
 protected:
  // The record and the platform come first because OrvInitialize already calls into the platform.
  // If the assertion fails, gtest skips the test body but still runs TearDown.
  void SetUp() override {
    seen = &seen_;
    SetSdkPlatform(&platform_);
    ASSERT_EQ(OrvInitialize(), SDR_OK);
  }
  void TearDown() override {
    // Cleanup runs while the platform and the record are still in place, since closing leftover
    // sessions may need both. Only then is the platform detached, before the fixture that holds it
    // is destroyed.
    EXPECT_EQ(OrvCleanup(), SDR_OK);
    SetSdkPlatform(nullptr);
    // Proxy mode and credentials belong to the process, so without the reset one test's proxy
    // state would carry over into the next.
    ProcessProxyState().Reset();
    seen = nullptr;
  }
  // Uses EXPECT because gtest's ASSERT macros return without a value and do not compile in a
  // function that returns one. The recorder is therefore handed back even when its start failed.
  std::unique_ptr<FakeRecorder> Recorder(FakeRecorderOptions options) {
    auto recorder = std::make_unique<FakeRecorder>(options);
    std::string error;
    EXPECT_TRUE(recorder->Start(error)) << error;
    return recorder;
  }
  TestPlatform platform_;
  Seen seen_;
};

// Every camera gets a stream made for its own channel number, 0 to 3, so a test that starts only
// some channels can tell from the frames which ones were sent.
FakeRecorderOptions Streams() {
  FakeRecorderOptions options = testing::Cameras(4);
  for (int c = 0; c < 4; ++c) options.frames[c] = testing::MakeFakeStream(c, 10, kFourccXvid, 352, 288, 5);
  options.audio.push_back(testing::FakeAudioPacket{kAudioCodecPcm16, std::vector<uint8_t>(800, 1)});
  return options;
}

// The whole calling order of a recorder client.
TEST_F(InterfaceTest, CallingOrderOfARecorderClient) {
  auto recorder = Recorder(Streams());
  EXPECT_EQ(OrvInitialize(), SDR_OK);  // a second call does nothing
  // The count is still 1 after two calls, which shows that the second OrvInitialize did not reach
  // the platform.
  EXPECT_EQ(platform_.initializations, 1);
  ORV_HANDLE h = OrvOpenSocket(0);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(OrvSetMessageCALLBACK(h, OnMessage), SDR_OK);
  ASSERT_EQ(OrvConnect(h, "127.0.0.1", recorder->Port()), SDR_OK);
  EXPECT_EQ(OrvCheckServerType(h), 1);
  ASSERT_EQ(OrvLogin(h, "admin", "1234", 1), SDR_LOGIN_OK);
  EXPECT_EQ(OrvGetUserRight(h), 7);
  EXPECT_EQ(OrvGetUserAccessTime(h), 99);
  EXPECT_EQ(OrvQueryService(h, "PLAYBACK"), 5);
  unsigned mask = 0, rights = 0;
  EXPECT_EQ(OrvAvailableCameras(h, &mask, &rights), 4);
  // One bit per camera: four cameras give binary 1111, which is 0xF.
  EXPECT_EQ(mask, 0xFu);
  char name[ORV_CAMERA_NAME_BYTES];
  int length = 0;
  // The index counts from zero, so 1 is the second camera, CAM2. The length is 5 for a name of
  // four characters, one more than strlen. Camera handles report the plain strlen instead, as
  // CameraHandles checks.
  EXPECT_EQ(OrvGetCameraName(h, 1, name, &length), SDR_OK);
  EXPECT_STREQ(name, "CAM2");
  EXPECT_EQ(length, 5);
  EXPECT_EQ(OrvGetCameraName(h, 9, name, &length), SDR_NO_CAMERA);
  char server[ORV_SERVER_NAME_BYTES];
  EXPECT_EQ(OrvGetServerName(h, server, &length), 1);
  EXPECT_STREQ(server, "KX");

  EXPECT_EQ(OrvSetupStreaming(h, OnVideo), SDR_OK);
  EXPECT_EQ(OrvSetDecryptionKey(h, 0, 1, 2), SDR_OK);
  EXPECT_EQ(OrvSetQuality(h, 0, 2, 1), 1);
  EXPECT_EQ(OrvGetQuality(h, 0), 3);
  // The mask 0x5 is binary 101, which selects channels 0 and 2. The loop over seen_.channels below
  // accepts only these two.
  ASSERT_EQ(OrvStartStreaming(h, 0x5, 1, 0, 0), SDR_OK);
  EXPECT_TRUE(WaitFor([] { return seen->frames >= 6; }));
  {
    // Streaming is still running here, so OnVideo may append to the vector while the loop walks it
    // unless the lock is held.
    std::lock_guard<std::mutex> hold(seen_.lock);
    EXPECT_EQ(seen_.handle, h);  // the callback gets the client's handle
    for (int c : seen_.channels) EXPECT_TRUE(c == 0 || c == 2) << c;
  }

  EXPECT_EQ(OrvSetAudioCALLBACK(h, OnAudio), SDR_OK);
  EXPECT_EQ(OrvStartAudio(h, 0, 3), SDR_OK);  // type 3: nothing
  ASSERT_EQ(OrvStartAudio(h, 0, 0), SDR_OK);
  EXPECT_TRUE(WaitFor([] { return seen->audio >= 2; }));
  EXPECT_EQ(OrvStopAudio(h), SDR_OK);

  ASSERT_EQ(OrvPtzConnect(h, 1), SDR_PTZ_CONNECTED);
  // The status block belongs to the library, and the test does not free it. The pointer is kept
  // because it is read once more after the handle has been closed.
  int* status = OrvPtzStatus(h);
  ASSERT_NE(status, nullptr);
  EXPECT_EQ(status[0], 3);
  EXPECT_EQ(status[1], 4);
  EXPECT_EQ(OrvAvailablePTZs(h), 0xFu);
  EXPECT_EQ(OrvPtzControl(h, 1, 0, 0), SDR_OK);
  EXPECT_EQ(OrvPtzControl(h, 18, 0, 0), SDR_OK);  // sends nothing
  // 0x10005 has one bit set above the low 16. Dropping it leaves 5, the number expected in the
  // PTZ_Preset command at the end of the test.
  EXPECT_EQ(OrvPtzControl(h, 19, 0x10005, 0), SDR_OK);
  EXPECT_EQ(OrvPtzDisconnect(h), SDR_OK);

  std::vector<unsigned char> config(ORV_CONFIG_BYTES);
  int model = 0, number = 0;
  ASSERT_EQ(OrvRemoteGetConfig(h, config.data(), &model, &number), 1);
  EXPECT_EQ(number, 7);
  EXPECT_EQ(OrvRealTimeAdjust(h, 1, 2, 3), 1);  // while the configuration connection is open
  // Flipping bits guarantees that the block differs from the one just read, so the comparison
  // below can only match data that was really sent back.
  config[100] ^= 0x55;
  EXPECT_EQ(OrvRemoteSetConfig(h, config.data()), 1);
  // The recorder handles the block on its own side, so the test waits up to 2 s for it instead of
  // comparing at once.
  EXPECT_TRUE(recorder->WaitUntil(
      [&] { return recorder->LastSetConfig() == std::vector<uint8_t>(config.begin(), config.end()); }, 2000));
  EXPECT_EQ(OrvRealTimeAdjust(h, 1, 2, 3), 0);  // closed by the set

  EXPECT_EQ(OrvStopStreaming(h), SDR_OK);
  // The count is taken after OrvStopStreaming has returned. A callback that still arrived during
  // the next 50 ms would raise it and fail the comparison.
  const int frames = seen_.frames;
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(seen_.frames, frames);
  EXPECT_EQ(OrvDisconnect(h), SDR_OK);
  EXPECT_EQ(OrvCloseSocket(&h), SDR_OK);
  EXPECT_EQ(h, nullptr);
  EXPECT_EQ(status[0], 3);  // still readable after the close

  std::vector<std::string> ptz;
  for (const std::string& c : recorder->Commands()) {
    // rfind with position 0 can only match at the start of the string, so this is a prefix test.
    if (c.rfind("PTZ_", 0) == 0) ptz.push_back(c);
  }
  // Type 1, then 18 (nothing), then 19 with the low 16 bits of a.
  ASSERT_GE(ptz.size(), 3u);
  // Counting from the end ignores PTZ commands sent earlier, such as those of the connect. Had
  // type 18 sent a command, it would stand between these two and shift AutoPan out of its place.
  EXPECT_EQ(ptz[ptz.size() - 3], "PTZ_AutoPan");
  EXPECT_EQ(ptz[ptz.size() - 2], "PTZ_Preset 5");
  EXPECT_EQ(ptz.back(), "PTZ_DisConnect");
}

// Handles that are not open are refused by every export, and nothing is
// touched through them.
TEST_F(InterfaceTest, UnknownAndClosedHandlesAreRefused) {
  int local = 0;
  // Closing through the copy nulls only the copy, so closed keeps the old value and serves as a
  // stale handle.
  ORV_HANDLE closed = OrvOpenSocket(1);
  ORV_HANDLE copy = closed;
  ASSERT_EQ(OrvCloseSocket(&copy), SDR_OK);
  // Three kinds of bad handle: a valid address the library did not hand out, a handle already
  // closed, and null.
  for (ORV_HANDLE h : {static_cast<ORV_HANDLE>(&local), closed, static_cast<ORV_HANDLE>(nullptr)}) {
    // The outputs start with recognisable values, so the checks below notice a refused call that
    // writes to them.
    char buffer[ORV_PROXY_NAME_BYTES] = "untouched";
    int length = -7;
    unsigned mask = 77, rights = 77;
    EXPECT_EQ(OrvSetMessageCALLBACK(h, OnMessage), SDR_NULL_HANDLE);
    EXPECT_EQ(OrvConnect(h, "127.0.0.1", 1), SDR_NULL_HANDLE);
    // The refusal depends on what the export returns: status calls give SDR_NULL_HANDLE, while
    // logins and counts give 0. Further down, the PTZ connect gives SDR_PTZ_FAILED and the PTZ
    // status a null pointer.
    EXPECT_EQ(OrvLogin(h, "a", "b", 1), 0);
    EXPECT_EQ(OrvPseudoLogin(h, "a", "b"), 0);
    EXPECT_EQ(OrvGetServerName(h, buffer, &length), SDR_NULL_HANDLE);
    EXPECT_EQ(OrvGetProxyServerName(h, buffer), SDR_NULL_HANDLE);
    EXPECT_EQ(OrvGetCameraName(h, 0, buffer, &length), SDR_NULL_HANDLE);
    EXPECT_STREQ(buffer, "untouched");
    EXPECT_EQ(length, -7);
    EXPECT_EQ(OrvAvailableCameras(h, &mask, &rights), 0);
    EXPECT_EQ(mask, 77u);
    EXPECT_EQ(OrvCheckServerType(h), 0);
    EXPECT_EQ(OrvSetupStreaming(h, OnVideo), SDR_NULL_HANDLE);
    EXPECT_EQ(OrvStartStreaming(h, 1, 1, 0, 0), SDR_NULL_HANDLE);
    EXPECT_EQ(OrvSetAudioCALLBACK(h, OnAudio), SDR_NULL_HANDLE);
    EXPECT_EQ(OrvStartAudio(h, 0, 0), SDR_NULL_HANDLE);
    EXPECT_EQ(OrvPtzConnect(h, 0), SDR_PTZ_FAILED);
    EXPECT_EQ(OrvPtzStatus(h), nullptr);
    EXPECT_EQ(OrvRemoteGetConfig(h, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(OrvRealTimeAdjust(h, 0, 0, 0), 0);
    EXPECT_EQ(OrvSetIPCamInfo(h, IPCamInfo{}), SDR_NULL_HANDLE);
    EXPECT_EQ(OrvIPCamTest(h), SDR_NULL_HANDLE);
    EXPECT_EQ(OrvIPCamStart(h), SDR_NULL_HANDLE);
    ORV_HANDLE again = h;
    // Closing null counts as success, while an unknown value is refused. The next line expects the
    // same answer for the same variable, so a refused close must leave it unchanged.
    EXPECT_EQ(OrvCloseSocket(&again), h ? SDR_NULL_HANDLE : SDR_OK);
    EXPECT_EQ(OrvIPCamCloseSocket(&again), h ? SDR_NULL_HANDLE : SDR_OK);
  }
}

TEST_F(InterfaceTest, ThirtyTwoSessionSlots) {
  // 65535 is the highest argument accepted here. These two refusals must not use up a slot,
  // because all 32 opens in the loop have to succeed afterwards.
  EXPECT_EQ(OrvOpenSocket(70000), nullptr);
  EXPECT_EQ(OrvOpenSocket(65536), nullptr);
  std::vector<ORV_HANDLE> open;
  for (int i = 0; i < 32; ++i) {
    open.push_back(OrvOpenSocket(65535));
    ASSERT_NE(open.back(), nullptr) << i;
  }
  EXPECT_EQ(OrvOpenSocket(0), nullptr);
  // The close frees a slot at once, so the next open succeeds although the one before it was
  // refused. It also sets open[5] to null, which the closing loop skips.
  ASSERT_EQ(OrvCloseSocket(&open[5]), SDR_OK);
  ORV_HANDLE again = OrvOpenSocket(0);
  EXPECT_NE(again, nullptr);
  ORV_HANDLE empty = nullptr;
  EXPECT_EQ(OrvCloseSocket(&empty), SDR_OK);
  for (ORV_HANDLE& h : open) {
    if (h) EXPECT_EQ(OrvCloseSocket(&h), SDR_OK);
  }
  EXPECT_EQ(OrvCloseSocket(&again), SDR_OK);
}

// A session's video callback may not close its own session; the close is
// refused and the session goes on until the client closes it.
TEST_F(InterfaceTest, CloseFromInsideACallbackIsRefused) {
  auto recorder = Recorder(Streams());
  ORV_HANDLE h = OrvOpenSocket(0);
  ASSERT_EQ(OrvConnect(h, "127.0.0.1", recorder->Port()), SDR_OK);
  ASSERT_EQ(OrvLogin(h, "admin", "1234", 0), SDR_LOGIN_OK);
  OrvSetupStreaming(h, CloseFromCallback);
  ASSERT_EQ(OrvStartStreaming(h, 1, 0, 0, 0), SDR_OK);
  // The counter rises after each close attempt, so a second frame proves that delivery went on
  // after the first refusal.
  EXPECT_TRUE(WaitFor([] { return seen->frames >= 2; }));
  EXPECT_EQ(seen_.closeResult, SDR_NULL_HANDLE);
  EXPECT_EQ(OrvCheckServerType(h), 1);  // still open
  EXPECT_EQ(OrvCloseSocket(&h), SDR_OK);
}

// Closing a handle while another thread's call uses it: the call finishes on
// a live object (the sanitizers watch), later calls are refused.
TEST_F(InterfaceTest, CloseWhileAnotherThreadCalls) {
  auto recorder = Recorder(Streams());
  ORV_HANDLE h = OrvOpenSocket(0);
  ASSERT_EQ(OrvConnect(h, "127.0.0.1", recorder->Port()), SDR_OK);
  std::atomic<bool> done{false};
  // The thread reads h by reference while the main thread closes through a separate variable.
  // Closing &h directly would write to h during those reads, and later calls would pass null
  // instead of the stale value. The results are ignored because they change as soon as the close
  // lands.
  std::thread caller([&] {
    while (!done) {
      unsigned mask, rights;
      OrvAvailableCameras(h, &mask, &rights);
      OrvQueryService(h, "X");
    }
  });
  // The first pause lets calls overlap with the close; the one after the close gives the thread
  // time to call with the stale handle.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ORV_HANDLE mine = h;
  EXPECT_EQ(OrvCloseSocket(&mine), SDR_OK);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  done = true;
  caller.join();
  EXPECT_EQ(OrvCheckServerType(h), 0);
}

// Camera handles: every export that takes both kinds gives the camera's
// answer; the calling order of a camera client against a scripted camera.
TEST_F(InterfaceTest, CameraHandles) {
  // One picture of 64 by 48 pixels with 3 bytes each, 9216 bytes all set to 90.
  const std::vector<uint8_t> jpeg = testing::EncodeBgrJpeg(std::vector<uint8_t>(64 * 48 * 3, 90), 64, 48);
  const std::string reply =
      "HTTP/1.0 200 OK\r\nContent-Type: image/jpeg\r\nContent-Length: " + std::to_string(jpeg.size()) + "\r\n\r\n" +
      std::string(jpeg.begin(), jpeg.end());
  // The fake proxy serves here as a plain web server that plays back a list of answers. The list
  // repeats the same picture so that both the test request and the polling after it can be served.
  testing::FakeProxy server(std::vector<std::string>(40, reply));
  std::string error;
  ASSERT_TRUE(server.Start(error)) << error;

  ORV_HANDLE cam = OrvIPCamOpenSocket();
  ASSERT_NE(cam, nullptr);
  char name[ORV_CAMERA_NAME_BYTES];
  int length = 0;
  EXPECT_EQ(OrvGetServerName(cam, name, &length), 1);
  EXPECT_STREQ(name, "IP Camera");
  EXPECT_EQ(length, 9);
  EXPECT_EQ(OrvGetCameraName(cam, 3, name, &length), SDR_OK);
  EXPECT_STREQ(name, "IPCamera");
  EXPECT_EQ(length, 8);
  // The rights start at 9 so that the 0 expected below shows the export really wrote the value.
  unsigned mask = 0, rights = 9;
  EXPECT_EQ(OrvAvailableCameras(cam, &mask, &rights), 1);
  EXPECT_EQ(mask, 1u);
  EXPECT_EQ(rights, 0u);
  EXPECT_EQ(OrvCheckServerType(cam), 2);
  // Host, port, user and password are placeholders: connect and login just succeed on a camera
  // handle, and the real address comes later through OrvSetIPCamInfo.
  EXPECT_EQ(OrvConnect(cam, "x", 1), SDR_OK);
  EXPECT_EQ(OrvLogin(cam, "a", "b", 1), SDR_LOGIN_OK);
  EXPECT_EQ(OrvPseudoLogin(cam, "a", "b"), 0);
  EXPECT_EQ(OrvGetUserRight(cam), 0);
  EXPECT_EQ(OrvGetQuality(cam, 0), 0);
  EXPECT_EQ(OrvSetQuality(cam, 0, 1, 1), 0);
  EXPECT_EQ(OrvSetAudioCALLBACK(cam, OnAudio), SDR_NULL_HANDLE);
  EXPECT_EQ(OrvStartAudio(cam, 0, 0), SDR_NULL_HANDLE);
  EXPECT_EQ(OrvRemoteGetConfig(cam, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(OrvPtzStatus(cam), nullptr);
  EXPECT_EQ(OrvSetIPCamWWWAcount(cam, std::string(64, 'u').c_str(), "p"), SDR_LOGIN_REFUSED);
  EXPECT_EQ(OrvSetIPCamWWWAcount(cam, "user", "pass"), SDR_OK);

  IPCamInfo info;
  // Clears the whole plain struct first, so the fields this test does not set are passed as zero.
  std::memset(&info, 0, sizeof info);
  std::snprintf(info.url, sizeof info.url, "http://127.0.0.1:%u/snap.jpg", unsigned(server.Port()));
  info.id = 12;
  info.frameRate = 5;
  info.pacing = 1;  // every 5 ms
  ASSERT_EQ(OrvSetIPCamInfo(cam, info), SDR_OK);
  EXPECT_EQ(OrvSetIPCamMessageCALLBACK(cam, OnMessage), SDR_OK);
  EXPECT_EQ(OrvIPCamSetupStreaming(cam, OnVideo), SDR_OK);
  EXPECT_EQ(OrvIPCamTest(cam), SDR_CAM_OK);
  EXPECT_EQ(seen_.frames, 0);  // cameras start paused
  ASSERT_EQ(OrvIPCamStart(cam), SDR_OK);
  EXPECT_EQ(OrvStartStreaming(cam, 1, 0, 0, 0), SDR_OK);  // continues
  EXPECT_TRUE(WaitFor([] { return seen->frames >= 3; }));
  EXPECT_EQ(OrvIPCamPause(cam), SDR_OK);
  EXPECT_EQ(OrvIPCamContin(cam), SDR_OK);
  EXPECT_EQ(OrvIPCamStop(cam), SDR_OK);
  {
    std::lock_guard<std::mutex> hold(seen_.lock);
    EXPECT_EQ(seen_.handle, cam);
    // Frames from a camera carry the id given in IPCamInfo as their channel, here 12.
    EXPECT_EQ(seen_.channels.front(), 12);
  }
  // Port 99999 is above 65535, so the address cannot be used. The test expects the failure from
  // the start call and does not check the result of setting the address.
  std::snprintf(info.url, sizeof info.url, "http://camera:99999/x");
  OrvSetIPCamInfo(cam, info);
  EXPECT_EQ(OrvIPCamStart(cam), SDR_CONNECT_FAILED);
  EXPECT_EQ(OrvCloseSocket(&cam), SDR_OK);  // routed to the camera close
  EXPECT_EQ(cam, nullptr);
}

// Cleanup closes what the client left open, polling cameras included.
TEST_F(InterfaceTest, CleanupClosesOpenHandles) {
  auto recorder = Recorder(Streams());
  ORV_HANDLE h = OrvOpenSocket(0);
  ASSERT_EQ(OrvConnect(h, "127.0.0.1", recorder->Port()), SDR_OK);
  ASSERT_EQ(OrvLogin(h, "admin", "1234", 1), SDR_LOGIN_OK);
  OrvSetupStreaming(h, OnVideo);
  ASSERT_EQ(OrvStartStreaming(h, 1, 1, 0, 0), SDR_OK);
  // Waiting for a frame makes sure that cleanup meets a session that is actually streaming.
  EXPECT_TRUE(WaitFor([] { return seen->frames >= 1; }));
  EXPECT_EQ(OrvCleanup(), SDR_OK);
  EXPECT_EQ(platform_.cleanups, 1);
  EXPECT_EQ(OrvCheckServerType(h), 0);
  // Opens the library again, both for the slot check and for TearDown, which calls OrvCleanup once
  // more.
  ASSERT_EQ(OrvInitialize(), SDR_OK);
  ORV_HANDLE again = OrvOpenSocket(0);  // the slots are free again
  EXPECT_NE(again, nullptr);
  OrvCloseSocket(&again);
}

// A proxy that asks for Basic credentials: 1015 reaches the message callback
// and the proxy's name can be read.
TEST_F(InterfaceTest, ProxyAsksForCredentials) {
  testing::FakeProxy proxy(
      {"HTTP/1.0 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic realm=\"p\"\r\n\r\n"});
  std::string error;
  ASSERT_TRUE(proxy.Start(error)) << error;
  platform_.SetProxy("127.0.0.1:" + std::to_string(proxy.Port()));
  // The refused pair leaves no credentials stored, so the proxy's challenge cannot be answered and
  // the connect has to fail.
  EXPECT_EQ(OrvSetProxyAuth(std::string(256, 'u').c_str(), "p", 1), SDR_LOGIN_REFUSED);
  ORV_HANDLE h = OrvOpenSocket(0);
  // The callback must be in place before OrvConnect, because the message is raised during that
  // call.
  OrvSetMessageCALLBACK(h, OnMessage);
  // Nothing listens on the free port, so a direct connection cannot succeed and the proxy comes
  // into play.
  EXPECT_EQ(OrvConnect(h, "127.0.0.1", testing::FreeLoopbackPort()), SDR_CONNECT_FAILED);
  {
    std::lock_guard<std::mutex> hold(seen_.lock);
    ASSERT_FALSE(seen_.messages.empty());
    EXPECT_EQ(seen_.messages.front(), SDR_PROXY_AUTH);
  }
  char name[ORV_PROXY_NAME_BYTES] = {};
  EXPECT_EQ(OrvGetProxyServerName(h, name), SDR_OK);
  // Only the host is reported, without the port that was part of the setting.
  EXPECT_STREQ(name, "127.0.0.1");
  OrvCloseSocket(&h);
}

}  // namespace
}  // namespace sdk
