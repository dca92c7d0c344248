// The IP-camera client against a real web server (lighttpd: JPEG snapshots,
// entity tags, Basic authentication) and a scripted server of our own for
// the answers a real one will not give; the poll thread's pace, pauses and
// stops.
#include "sdk/ipcam_client.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/testing/file_bytes.h"
#include "base/testing/scratch_dir.h"
#include "sdk/snapshot_picture.h"
#include "sdk/testing/fake_proxy.h"
#include "sdk/testing/turbo_snapshot_decoder.h"
#include "sdk/testing/web_camera.h"

#include <sys/stat.h>
#include <unistd.h>

namespace sdk {
namespace {

using testing::EncodeBgrJpeg;
using testing::TurboSnapshotDecoder;
using testing::WebCamera;
// The scripted proxy answers any HTTP request with its next reply: here it
// plays a camera (or a proxy in front of one).
using ScriptedServer = testing::FakeProxy;

// A picture whose blue rises along the rows and green along the columns.
std::vector<uint8_t> Picture(int width, int height) {
  std::vector<uint8_t> bgr(size_t(width) * height * 3);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      uint8_t* p = &bgr[(size_t(y) * width + x) * 3];
      // Integer division keeps the ramp within a byte: with 480 rows, row 0 gives 0, row 240 gives
      // 127 and the last gives 254.
      p[0] = uint8_t(y * 255 / height);
      p[1] = uint8_t(x * 255 / width);
      p[2] = 128;
    }
  }
  return bgr;
}

// What the callbacks received. They may run on the poll thread, so they write under the lock; the
// tests read without it only while no poll thread runs. The starting channel of -1 and lock state
// of 99 cannot pass for values the tests expect.
struct Delivered {
  std::mutex lock;
  int frames = 0;
  int channel = -1, width = 0, height = 0, length = 0;
  uint32_t lockState = 99;
  uint8_t firstPixel[4] = {};
  std::vector<uint8_t> picture;  // of the last frame
  std::vector<int> messages;
};

// Copies the pixels instead of keeping the pointer, so later checks do not depend on how long the
// frame's buffer lives.
void OnFrame(void* user, DecodedVideoFrame* frame) {
  auto* d = static_cast<Delivered*>(user);
  std::lock_guard<std::mutex> hold(d->lock);
  ++d->frames;
  d->channel = frame->channel;
  d->width = frame->width;
  d->height = frame->height;
  d->length = frame->length;
  d->lockState = frame->lockState;
  std::memcpy(d->firstPixel, frame->picture, 4);
  // The size comes from the dimensions at 2 bytes a pixel. The frame's length field is no use
  // here: it holds the low 16 bits of the JPEG's size, as DeliveredSizes checks.
  d->picture.assign(frame->picture, frame->picture + size_t(frame->width) * frame->height * 2);
}

void OnMessage(void* user, int code) {
  auto* d = static_cast<Delivered*>(user);
  std::lock_guard<std::mutex> hold(d->lock);
  d->messages.push_back(code);
}

// Clears the whole structure first, so fields not set here are zero. A URL longer than the field
// is cut but still terminated.
IPCamInfo Info(const std::string& url, int id = 0, int rate = 30, int pacing = 2) {
  IPCamInfo info;
  std::memset(&info, 0, sizeof info);
  std::snprintf(info.url, sizeof info.url, "%s", url.c_str());
  info.id = id;
  info.frameRate = rate;
  info.pacing = pacing;
  return info;
}

// Gives each test a decoder, proxy state and collector of its own, and builds cameras wired to
// them, so credentials and messages do not pass from one test to another.
class CameraTest : public ::testing::Test {
 protected:
  // The environment holds pointers to fixture members, while the proxy address is captured by
  // value and outlives the argument. An empty address means a direct connection.
  // StopEndsAFetchThatWaitsOnASilentCamera depends on the 5-second limit being longer than its
  // own.
  CameraEnvironment Environment(const std::string& proxy = "") {
    CameraEnvironment env;
    env.network = &SystemNetwork();
    env.decoder = &decoder_;
    env.proxy = &proxyState_;
    env.proxySetting = [proxy] { return proxy; };
    env.timeoutMs = 5000;
    return env;
  }
  // Returns a camera that delivers: both callbacks point at delivered_, and id 7 is what frames
  // report as their channel. Tests that want a paused camera call Pause afterwards.
  std::unique_ptr<CIPCamClient> Camera(const std::string& url, const std::string& proxy = "") {
    auto camera = std::make_unique<CIPCamClient>(Environment(proxy));
    camera->SetInfo(Info(url, 7));
    camera->SetVideoCallback(OnFrame, &delivered_);
    camera->SetMessageCallback(OnMessage, &delivered_);
    camera->Continue();
    return camera;
  }
  // Cameras point at these three members. The tests hold their cameras in local variables, which
  // are destroyed before the fixture, so the pointers stay valid.
  TurboSnapshotDecoder decoder_;
  ProxyState proxyState_;
  Delivered delivered_;
};

// lighttpd serving the snapshots of the three sizes, a gray one, and one
// below /private/.
class RealCameraTest : public CameraTest {
 protected:
  // Runs once for the suite, because encoding the pictures and starting a server for each test
  // would be slow. The pictures are written before the server starts.
  static void SetUpTestSuite() {
    root_ = new base::testing::ScratchDir("RealCameraTest");
    const struct {
      const char* name;
      int width, height;
      bool gray;
    } files[] = {{"snap640.jpg", 640, 480, false},
                 {"snap642.jpg", 642, 480, false},
                 {"snap1280.jpg", 1280, 1024, false},
                 {"gray.jpg", 320, 240, true},
                 {"private/snap.jpg", 640, 480, false}};
    // The parent folder has to come first, since mkdir makes only one level.
    mkdir(root_->Path("www").c_str(), 0755);
    mkdir(root_->Path("www/private").c_str(), 0755);
    for (const auto& f : files) {
      const std::vector<uint8_t> jpeg = EncodeBgrJpeg(Picture(f.width, f.height), f.width, f.height, f.gray);
      ASSERT_TRUE(base::testing::WriteFileBytes(root_->Path("www/") + f.name, jpeg));
      // Kept in the order of the files table; the size column in DeliveredSizes is an index into
      // this list.
      sizes_.push_back(int(jpeg.size()));
    }
    server_ = new WebCamera(root_->Path("www"), root_->Path(""), "viewer", "s3cret");
  }
  static void TearDownTestSuite() {
    // The server goes first, as it serves from the scratch folder and keeps its log there.
    delete server_;
    delete root_;
  }
  void SetUp() override {
    // A machine without lighttpd skips these tests instead of failing them.
    if (!server_->Started()) GTEST_SKIP() << server_->Failure();
  }
  std::string Url(const std::string& path) { return "127.0.0.1:" + std::to_string(server_->Port()) + path; }

  static base::testing::ScratchDir* root_;
  static std::vector<int> sizes_;
  static WebCamera* server_;
};
base::testing::ScratchDir* RealCameraTest::root_ = nullptr;
std::vector<int> RealCameraTest::sizes_;
WebCamera* RealCameraTest::server_ = nullptr;

// Traces each picture to its delivered size: 640x480 and 320x240 stay as they are, a width of 642
// becomes 644, the next multiple of 4, and 1280x1024 comes down to 720x576.
TEST_F(RealCameraTest, DeliveredSizes) {
  const struct {
    const char* path;
    int width, height, size;
  } cases[] = {{"/snap640.jpg", 640, 480, 0},
               {"/snap642.jpg", 644, 480, 1},
               {"/snap1280.jpg", 720, 576, 2},
               {"/gray.jpg", 320, 240, 3}};
  for (const auto& c : cases) {
    auto camera = Camera(std::string("http://") + Url(c.path));
    delivered_.frames = 0;
    ASSERT_EQ(camera->Test(), SDR_CAM_OK) << c.path << ": " << camera->LastError();
    EXPECT_EQ(delivered_.frames, 1);
    EXPECT_EQ(delivered_.width, c.width) << c.path;
    EXPECT_EQ(delivered_.height, c.height) << c.path;
    EXPECT_EQ(delivered_.channel, 7);
    // Only the low 16 bits of the JPEG's size are delivered; a file of 70,000 bytes would be
    // reported as 4,464.
    EXPECT_EQ(delivered_.length, sizes_[c.size] & 0xFFFF);
    EXPECT_EQ(delivered_.lockState, 0u);
  }
  // Top-left pixel of the colour pictures: blue 0, green 0, red 128 -> Y 49.
  // (The gray picture, last, is blue 0 everywhere in its first row.)
  EXPECT_NEAR(delivered_.firstPixel[0], 16, 3);
}

TEST_F(RealCameraTest, EntityTagGivesNotModified) {
  auto camera = Camera(Url("/snap640.jpg"));
  ASSERT_EQ(camera->Test(), SDR_CAM_OK) << camera->LastError();
  // The client sends back the tag from the first answer, so the server replies 304 without a
  // picture and the frame count stays at 1.
  ASSERT_EQ(camera->Fetch(), SDR_CAM_NOT_MODIFIED);
  EXPECT_EQ(delivered_.frames, 1);
}

TEST_F(RealCameraTest, BasicAuthenticationTakesTwoFetches) {
  auto camera = Camera(Url("/private/snap.jpg"));
  proxyState_.Credentials().Set("proxyuser", "proxypass", true);  // never for the camera
  ASSERT_TRUE(camera->SetAccount("viewer", "wrong"));
  // The first request goes out without the account; the 401 makes the client send it from the next
  // fetch on.
  EXPECT_EQ(camera->Test(), SDR_CAM_AUTH);
  EXPECT_EQ(camera->Test(), SDR_CAM_AUTH);  // refused with the wrong password
  ASSERT_TRUE(camera->SetAccount("viewer", "s3cret"));
  // The new password is expected to work at once, with no further refusal in between.
  EXPECT_EQ(camera->Test(), SDR_CAM_OK) << camera->LastError();
  EXPECT_EQ(delivered_.frames, 1);
  // A user name of 64 characters is refused, and the refusal must leave the earlier account in
  // place, which the next fetch proves.
  EXPECT_FALSE(camera->SetAccount(std::string(64, 'u'), "p"));
  EXPECT_EQ(camera->Test(), SDR_CAM_NOT_MODIFIED);  // the account stayed
}

TEST_F(RealCameraTest, PausedCameraDecodesButDoesNotDeliver) {
  auto camera = Camera(Url("/snap640.jpg"));
  camera->Pause();
  // A pause holds back delivery but not a fetch the client asks for itself. The poll thread
  // differs: while paused it does not fetch.
  EXPECT_EQ(camera->Test(), SDR_CAM_OK);
  EXPECT_EQ(delivered_.frames, 0);
}

TEST_F(RealCameraTest, PollThreadPacesPausesAndStops) {
  auto camera = Camera(Url("/snap640.jpg"), "");
  camera->SetInfo(Info(Url("/snap640.jpg"), 3, 10, 0));  // every 90 ms
  camera->Pause();
  EXPECT_EQ(camera->Start(), SDR_OK);  // no fetch has succeeded yet: the thread ends at once
  // Waits up to 200 * 5 ms = 1 second for the thread to end by itself; Stop is not called, so it
  // cannot hide a thread that keeps running.
  for (int i = 0; i < 200 && camera->PollThreadRunning(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_FALSE(camera->PollThreadRunning());
  EXPECT_EQ(camera->Fetches(), 0);

  ASSERT_EQ(camera->Test(), SDR_CAM_OK);
  ASSERT_EQ(camera->Start(), SDR_OK);
  // Longer than the 90 ms period, so a thread that ignored the pause would have fetched by now.
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  EXPECT_EQ(camera->Fetches(), 1);  // paused: the thread waits without fetching
  camera->Continue();
  // Three more fetches at 90 ms apart take about 270 ms; the limit of 2 seconds leaves room for a
  // slow machine.
  for (int i = 0; i < 400 && camera->Fetches() < 4; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_GE(camera->Fetches(), 4);
  // The client's own fetches go between the thread's, never beside them.
  for (int i = 0; i < 5; ++i) {
    const int r = camera->Test();
    // The picture has not changed, so an answer of 304 is as good as a new picture.
    EXPECT_TRUE(r == SDR_CAM_OK || r == SDR_CAM_NOT_MODIFIED) << r;
  }
  camera->Stop();
  EXPECT_FALSE(camera->PollThreadRunning());
  const int fetches = camera->Fetches();
  // Again longer than one period, so a thread that survived Stop would raise the count.
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  EXPECT_EQ(camera->Fetches(), fetches);
  const int r = camera->Test();  // the client may still fetch after a stop
  EXPECT_TRUE(r == SDR_CAM_OK || r == SDR_CAM_NOT_MODIFIED) << r;
}

TEST_F(RealCameraTest, StopEndsAFetchThatWaitsOnASilentCamera) {
  auto camera = Camera(Url("/snap640.jpg"));
  // The poll thread ends at once unless a fetch has succeeded before, so the silent address is
  // only set after this one.
  ASSERT_EQ(camera->Test(), SDR_CAM_OK);
  NetError error;
  std::unique_ptr<Listener> silent = SystemNetwork().Listen(0, error);  // connects, never answers
  ASSERT_TRUE(silent);
  // Pacing 1 with rate 0 gives a period of 0, so the thread does not wait between fetches.
  camera->SetInfo(Info("127.0.0.1:" + std::to_string(silent->Port()) + "/snap.jpg", 1, 0, 1));
  ASSERT_EQ(camera->Start(), SDR_OK);
  for (int i = 0; i < 400 && camera->Fetches() < 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // The second fetch never gets an answer, yet it counts: Fetches rises when a fetch begins. That
  // tells the test that the thread is inside it.
  ASSERT_EQ(camera->Fetches(), 2);
  const auto started = std::chrono::steady_clock::now();
  camera->Stop();  // the fetch waits up to 5 s for an answer: Stop aborts it
  // Well below the 5-second limit of the fetch, so running into that limit cannot pass for an
  // abort.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(3));
  EXPECT_FALSE(camera->PollThreadRunning());
}

// Builds a whole reply. The headers argument must end each of its lines with CR LF. With length
// false no Content-Length is added, so the body runs to the end of the connection, or the caller
// states a length of its own, as the case of the cut body does with 900.
std::string Reply(const std::string& status, const std::string& headers, const std::string& body, bool length = true) {
  return "HTTP/1.0 " + status + "\r\n" + headers +
         (length ? "Content-Length: " + std::to_string(body.size()) + "\r\n" : "") + "\r\n" + body;
}

// Built from iterators because JPEG data contains zero bytes, at which a C string would end.
std::string Jpeg() {
  const std::vector<uint8_t> jpeg = EncodeBgrJpeg(Picture(64, 48), 64, 48);
  return std::string(jpeg.begin(), jpeg.end());
}

// Every answer of the scripted camera and its result; nothing is delivered
// for any but the good picture.
TEST_F(CameraTest, AnswersOfTheCamera) {
  const std::string big(4000000, 'x');
  std::string broken = Jpeg();
  // The remaining third still begins like a JPEG, so it passes the content check and fails in the
  // decoder. That is why the result is SDR_CAM_FAILED and not SDR_CAM_BAD_CONTENT.
  broken.resize(broken.size() / 3);
  const struct {
    const char* name;
    std::string reply;
    int result;
  } cases[] = {
      {"good", Reply("200 OK", "Content-Type: image/jpeg\r\n", Jpeg()), SDR_CAM_OK},
      {"no type, text before the JPEG", Reply("200 OK", "", "junk" + Jpeg()), SDR_CAM_OK},
      {"image/jpg", Reply("200 OK", "Content-Type: IMAGE/JPG\r\n", Jpeg()), SDR_CAM_OK},
      {"not modified", Reply("304 Not Modified", "", ""), SDR_CAM_NOT_MODIFIED},
      {"forbidden", Reply("403 Forbidden", "", "no"), SDR_CAM_FORBIDDEN},
      {"not found", Reply("404 Not Found", "", ""), SDR_CAM_NOT_FOUND},
      {"bad request", Reply("400 Bad Request", "", ""), SDR_CAM_BAD_REQUEST},
      {"server error", Reply("500 Oops", "", ""), SDR_CAM_FAILED},
      {"html", Reply("200 OK", "Content-Type: text/html\r\n", "<html>" + Jpeg()), SDR_CAM_BAD_CONTENT},
      {"html/txt", Reply("200 OK", "Content-Type: html/txt; image/jpeg\r\n", Jpeg()), SDR_CAM_BAD_CONTENT},
      {"multipart", Reply("200 OK", "Content-Type: multipart/x-mixed-replace; boundary=frame\r\n", Jpeg()),
       SDR_CAM_BAD_CONTENT},
      {"no 0xFF byte", Reply("200 OK", "Content-Type: image/jpeg\r\n", "plain text"), SDR_CAM_BAD_CONTENT},
      {"empty body", Reply("200 OK", "Content-Type: image/jpeg\r\n", ""), SDR_CAM_BAD_CONTENT},
      {"broken JPEG", Reply("200 OK", "Content-Type: image/jpeg\r\n", broken), SDR_CAM_FAILED},
      {"4,000,000 bytes, stated", Reply("200 OK", "Content-Type: image/jpeg\r\n", big), SDR_CAM_TOO_LARGE},
      {"4,000,000 bytes, to the end", Reply("200 OK", "Content-Type: image/jpeg\r\n", big, false), SDR_CAM_TOO_LARGE},
      {"body cut short", Reply("200 OK", "Content-Length: 900\r\n", Jpeg().substr(0, 100), false), SDR_CAM_FAILED},
      {"407 from the camera itself", Reply("407 Proxy", "Proxy-Authenticate: Basic realm=x\r\n", ""), SDR_CAM_FAILED},
      {"not HTTP", "SSH-2.0-x\r\n\r\n", SDR_CAM_FAILED},
      {"overlong status line", "HTTP/1.0 200 " + std::string(5000, 'x') + "\r\n\r\n", SDR_CAM_FAILED},
  };
  // The good picture as a direct decode and conversion gives it.
  const std::string good = Reply("200 OK", "Content-Type: image/jpeg\r\n", Jpeg());
  BgrPicture bgr;
  std::string why;
  // The pointer and the size come from two separate temporaries. Both live to the end of the call,
  // and both encode the same picture with the same settings, so they agree.
  ASSERT_TRUE(decoder_.Decode(reinterpret_cast<const uint8_t*>(Jpeg().data()), Jpeg().size(), bgr, why)) << why;
  const Yuy2Picture expected = SnapshotToYuy2(bgr.bgr.data(), bgr.width, bgr.height, size_t(bgr.width) * 3);
  // One camera through every answer; after each, a good picture still comes
  // whole (nothing of the bad answer is left behind).
  auto camera = Camera("127.0.0.1:1/snap.jpg");
  for (const auto& c : cases) {
    // A new server for each case with exactly two replies: the answer under test, then the good
    // picture. Its port is new as well, hence the SetInfo below on the same camera.
    ScriptedServer server({c.reply, good});
    std::string error;
    ASSERT_TRUE(server.Start(error)) << error;
    camera->SetInfo(Info("127.0.0.1:" + std::to_string(server.Port()) + "/snap.jpg", 7));
    delivered_.frames = 0;
    EXPECT_EQ(camera->Test(), c.result) << c.name << ": " << camera->LastError();
    EXPECT_EQ(delivered_.frames, c.result == SDR_CAM_OK ? 1 : 0) << c.name;
    // Emptied so that the picture of a successful first fetch cannot stand in for the one the
    // second has to bring.
    delivered_.picture.clear();
    EXPECT_EQ(camera->Test(), SDR_CAM_OK) << c.name << ", then a good picture: " << camera->LastError();
    EXPECT_TRUE(delivered_.picture == expected.bytes) << c.name;
    EXPECT_EQ(delivered_.width, 64);
    ASSERT_EQ(server.Requests().size(), 2u);
    // A find result of 0 means that the request begins with this text; the port differs from run
    // to run and is left out.
    EXPECT_EQ(server.Requests()[0].find("GET /snap.jpg HTTP/1.0\r\nHost: 127.0.0.1:"), 0u) << c.name;
  }
}

TEST_F(CameraTest, UnreachableCameraAndBadUrls) {
  // A port that was free a moment ago, so nothing is expected to listen there and the connection
  // is refused.
  const uint16_t closed = testing::FreeLoopbackPort();
  auto camera = Camera("127.0.0.1:" + std::to_string(closed) + "/snap.jpg");
  EXPECT_EQ(camera->Test(), SDR_CAM_NO_CONNECTION);
  // In turn: no text, no host, port 0, a port above 65,535, a space in the host and a space in the
  // path. Start must refuse each of them before it begins to poll.
  for (const char* url : {"", "http://", "camera:0/x", "camera:70000/x", "cam era/x", "camera/a b"}) {
    camera->SetInfo(Info(url));
    EXPECT_EQ(camera->Start(), SDR_CONNECT_FAILED) << url;
    EXPECT_EQ(camera->Test(), SDR_CAM_FAILED) << url;
  }
}

// The camera's 401 gets the camera's account, never the proxy's; the
// entity tag goes back with the next request.
TEST_F(CameraTest, RequestHeaders) {
  // The replies go out in the order of the requests, so each of the three fetches below meets its
  // own: the refusal, the picture with its tag, then the 304.
  ScriptedServer server({Reply("401 Unauthorized", "WWW-Authenticate: Basic realm=\"cam\"\r\n", ""),
                         Reply("200 OK", "ETag: \"abc-1\"\r\n", Jpeg()), Reply("304 Not Modified", "", "")});
  std::string error;
  ASSERT_TRUE(server.Start(error)) << error;
  // Set so that a mix-up would show: had the client answered the camera's 401 with these, the
  // check of every request at the end would find them.
  proxyState_.Credentials().Set("proxyuser", "proxypass", true);
  auto camera = Camera("127.0.0.1:" + std::to_string(server.Port()) + "/snap.jpg");
  ASSERT_TRUE(camera->SetAccount("ab", "c"));
  EXPECT_EQ(camera->Test(), SDR_CAM_AUTH);
  EXPECT_EQ(camera->Test(), SDR_CAM_OK);
  EXPECT_EQ(camera->Test(), SDR_CAM_NOT_MODIFIED);
  const std::vector<std::string> requests = server.Requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].find("Authorization"), std::string::npos);
  EXPECT_NE(requests[1].find("\r\nAuthorization: Basic YWI6Yw==\r\n"), std::string::npos);  // "ab:c"
  // No tag has been received at this point; the first one comes with the answer to this request.
  EXPECT_EQ(requests[1].find("If-None-Match"), std::string::npos);
  EXPECT_NE(requests[2].find("\r\nIf-None-Match: \"abc-1\"\r\n"), std::string::npos);
  for (const std::string& r : requests) EXPECT_EQ(r.find("Proxy-Authorization"), std::string::npos);
}

// Through the system's proxy: the whole URL goes to the proxy; its 407 stops
// the camera when the client gave no proxy credentials, and takes them over
// for the next fetch when it did.
TEST_F(CameraTest, ThroughTheProxy) {
  const std::string ask = Reply("407 Proxy Authentication Required", "Proxy-Authenticate: Basic realm=\"p\"\r\n", "");
  {
    ScriptedServer proxy({ask});
    std::string error;
    ASSERT_TRUE(proxy.Start(error)) << error;
    // The host name need not resolve, because the connection goes to the proxy and the name only
    // travels in the request.
    auto camera = Camera("cam.example:8080/snap.jpg", "127.0.0.1:" + std::to_string(proxy.Port()));
    EXPECT_EQ(camera->Test(), SDR_CAM_PROXY_STOPPED);
    ASSERT_EQ(proxy.Requests().size(), 1u);
    EXPECT_EQ(proxy.Requests()[0].find("GET http://cam.example:8080/snap.jpg HTTP/1.0\r\nHost: cam.example:8080\r\n"),
              0u);
  }
  ScriptedServer proxy({ask, Reply("200 OK", "", Jpeg())});
  std::string error;
  ASSERT_TRUE(proxy.Start(error)) << error;
  proxyState_.Credentials().Set("a", "b", true);
  // Without a port in the URL this time; the proxy is a new server with two replies, one for each
  // fetch.
  auto camera = Camera("cam.example/snap.jpg", "127.0.0.1:" + std::to_string(proxy.Port()));
  // The first fetch goes without credentials even though the client gave some. The 407 only takes
  // them over, and the result tells the caller to fetch again.
  EXPECT_EQ(camera->Test(), SDR_CAM_PROXY_CREDENTIALS);
  EXPECT_EQ(camera->Test(), SDR_CAM_OK);
  ASSERT_EQ(proxy.Requests().size(), 2u);
  EXPECT_EQ(proxy.Requests()[0].find("Proxy-Authorization"), std::string::npos);
  EXPECT_NE(proxy.Requests()[1].find("\r\nProxy-Authorization: Basic YTpi\r\n"), std::string::npos);
  // The line break in front matters: "Authorization" alone would also be found inside
  // "Proxy-Authorization", which this request does carry.
  EXPECT_EQ(proxy.Requests()[1].find("\r\nAuthorization"), std::string::npos);
}

// The proxy's 407 without client credentials stops the poll thread, and the
// client hears 8.
TEST_F(CameraTest, ProxyWithoutCredentialsStopsThePollThread) {
  // The good picture comes first because the poll thread needs an earlier success to run; the 407
  // is then the first answer the thread itself meets.
  ScriptedServer proxy({Reply("200 OK", "", Jpeg()),
                        Reply("407 Proxy Authentication Required", "Proxy-Authenticate: Basic realm=\"p\"\r\n", "")});
  std::string error;
  ASSERT_TRUE(proxy.Start(error)) << error;
  auto camera = Camera("cam.example/snap.jpg", "127.0.0.1:" + std::to_string(proxy.Port()));
  camera->SetInfo(Info("cam.example/snap.jpg", 0, 0, 1));
  ASSERT_EQ(camera->Test(), SDR_CAM_OK);
  ASSERT_EQ(camera->Start(), SDR_OK);
  for (int i = 0; i < 400 && camera->PollThreadRunning(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_FALSE(camera->PollThreadRunning());
  // One fetch by Test and one by the thread, which ended without trying again.
  EXPECT_EQ(camera->Fetches(), 2);
  std::lock_guard<std::mutex> hold(delivered_.lock);
  EXPECT_EQ(delivered_.messages, (std::vector<int>{SDR_CAM_PROXY_STOPPED}));
}

// With pacing 0 the rate sets the period: 10 gives 90 ms, 200 gives 0, and a rate of zero or below
// falls back to 23 ms. With pacing 1 the rate is itself the period in milliseconds, and -20
// becomes 0. Pacing 2 gives 23 ms here, and the values outside 0 to 2 give 33 ms.
TEST(CameraPacing, Periods) {
  const struct {
    int pacing, rate, period;
  } cases[] = {{0, 10, 90}, {1, 500, 500}, {2, 7, 23},  {5, 7, 33}, {-1, 7, 33},
               {0, 0, 23},  {0, -4, 23},   {0, 200, 0}, {1, 0, 0},  {1, -20, 0}};
  for (const auto& c : cases) EXPECT_EQ(PacingPeriodMs(c.pacing, c.rate), c.period) << c.pacing << " " << c.rate;
}

// The message callback hears each new failure once, and again after a success.
TEST_F(CameraTest, MessagesOfThePollThread) {
  const std::string ok = Reply("200 OK", "", Jpeg());
  const std::string missing = Reply("404 Not Found", "", "");
  // Test takes the first reply and the thread the rest. The second reply is a new failure and is
  // reported, the third and fourth repeat it in silence, the fifth is a success that ends the run
  // of failures, and the sixth is reported again.
  ScriptedServer server({ok, missing, missing, missing, ok, missing, ok});
  std::string error;
  ASSERT_TRUE(server.Start(error)) << error;
  auto camera = Camera("127.0.0.1:" + std::to_string(server.Port()) + "/snap.jpg");
  camera->SetInfo(Info("127.0.0.1:" + std::to_string(server.Port()) + "/snap.jpg", 0, 0, 1));
  ASSERT_EQ(camera->Test(), SDR_CAM_OK);
  ASSERT_EQ(camera->Start(), SDR_OK);
  // Reported before the next fetch begins: the sixth result is known once the seventh began.
  for (int i = 0; i < 1000 && camera->Fetches() < 7; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // Ends the thread before the messages are read, so the list no longer grows during the
  // comparison.
  camera->Stop();
  std::lock_guard<std::mutex> hold(delivered_.lock);
  EXPECT_EQ(delivered_.messages, (std::vector<int>{SDR_CAM_NOT_FOUND, SDR_CAM_NOT_FOUND}));
}

}  // namespace
}  // namespace sdk
