// A client of an IP camera that serves single JPEG snapshots over HTTP: one
// HTTP/1.0 GET per fetch (through the system's HTTP proxy when one is set),
// Basic authentication when the camera asks for it, the entity tag to skip an
// unchanged picture, and the decoded picture delivered as a DecodedVideoFrame.
// A poll thread repeats the fetch at the pace the camera's IPCamInfo asks for.
//
// Threads: the client's calls and the poll thread share the state under
// locks; one fetch runs at a time (Test waits for the poll thread's fetch).
// Stop sets the flag, aborts the fetch in flight and joins the thread before
// anything it uses is freed.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sdk/decoded_frames.h"
#include "sdk/http_url.h"
#include "sdk/network.h"
#include "sdk/proxy_tunnel.h"
#include "sdk/recorder_session.h"
#include "sdk/sedrin.h"

namespace sdk {

// The fetch results and the camera record of the public interface.
using ::IPCamInfo;
using ::IPCamResult;
using ::SDR_CAM_AUTH;
using ::SDR_CAM_BAD_CONTENT;
using ::SDR_CAM_BAD_REQUEST;
using ::SDR_CAM_DECODED;
using ::SDR_CAM_FAILED;
using ::SDR_CAM_FORBIDDEN;
using ::SDR_CAM_NO_CONNECTION;
using ::SDR_CAM_NOT_FOUND;
using ::SDR_CAM_NOT_MODIFIED;
using ::SDR_CAM_OK;
using ::SDR_CAM_PROXY_CREDENTIALS;
using ::SDR_CAM_PROXY_STOPPED;
using ::SDR_CAM_SEND_FAILED;
using ::SDR_CAM_TOO_LARGE;

constexpr size_t kMaxCameraCredential = 63;

// The poll period of a pacing mode, never negative: rates of 0 or less in
// mode 0 take the default rate of 30; periods below 0 become 0 (fetch again
// at once).
int PacingPeriodMs(int pacing, int frameRate);

// A decoded JPEG: 3 bytes per pixel (blue, green, red), rows top first.
struct BgrPicture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> bgr;
};

// The JPEG decoder of the camera pictures (the Windows build's JPEG library,
// the tests' libjpeg-turbo). Decode refuses pictures for which
// SnapshotSizeFits is false and JPEGs of other than 1 or 3 channels.
class SnapshotDecoder {
 public:
  virtual ~SnapshotDecoder() = default;
  virtual bool Decode(const uint8_t* jpeg, size_t size, BgrPicture& picture, std::string& why) = 0;
};

struct CameraEnvironment {
  Network* network = nullptr;
  SnapshotDecoder* decoder = nullptr;  // null: no picture can be decoded (-1)
  ProxyState* proxy = nullptr;         // the process's proxy credentials (null: none)
  ProxySettingSource proxySetting;     // the system's HTTP proxy ("" or unset: direct)
  int timeoutMs = 10000;               // connecting, sending and every wait for data
};

class CIPCamClient {
 public:
  explicit CIPCamClient(const CameraEnvironment& environment);
  ~CIPCamClient();  // stops the poll thread first
  CIPCamClient(const CIPCamClient&) = delete;
  CIPCamClient& operator=(const CIPCamClient&) = delete;

  void SetInfo(const IPCamInfo& info);
  IPCamInfo Info() const;
  // HTTP Basic credentials; false (nothing changed) when either is longer
  // than 63 characters.
  bool SetAccount(const std::string& user, const std::string& password);
  void SetVideoCallback(VideoFrameFn fn, void* user);
  // Called on the poll thread when a fetch fails with a result other than
  // the one before (and with 8 when the camera stops for the proxy).
  void SetMessageCallback(MessageFn fn, void* user);

  // One fetch, decode and delivery: SDR_CAM_OK or the fetch result.
  int Test();
  // 0, or SDR_CONNECT_FAILED when the URL cannot be parsed. The poll thread
  // runs only when a fetch has succeeded before.
  int Start();
  void Stop();
  void Pause();
  void Continue();
  bool Paused() const;
  bool PollThreadRunning() const { return pollRunning_; }
  // True on the poll thread (inside the frame or message callback).
  bool OnPollThread() const { return pollThreadId_ == std::this_thread::get_id(); }

  // One fetch (the poll thread's step): a result of IPCamResult.
  int Fetch();

  // Why the last fetch failed, for logs and messages.
  std::string LastError() const;
  int FramesDelivered() const { return framesDelivered_; }
  int Fetches() const { return fetches_; }

 private:
  struct Response;
  int FetchLocked();
  int Exchange(const HttpUrl& url, Response& response);
  int Deliver(const uint8_t* jpeg, size_t size);
  std::string ExtraHeaders();
  void PollThread();
  void Fail(const std::string& why);
  void Report(int result);
  bool WaitWhilePausedOrFor(int ms, bool untilContinued);
  void JoinPollThread();

  const CameraEnvironment env_;

  mutable std::mutex state_;  // everything below up to the callbacks
  IPCamInfo info_;
  std::string user_;
  std::string password_;
  std::string proxyJoined_;  // proxy credentials taken over for this camera
  bool basicAuth_ = false;
  bool proxyAuth_ = false;
  std::string entityTag_;
  bool paused_ = true;
  bool firstFetchDone_ = false;
  int lastReported_ = 0;
  std::string lastError_;
  std::condition_variable wake_;  // with state_: continue, stop

  std::mutex callbacks_;
  VideoFrameFn videoFn_ = nullptr;
  void* videoUser_ = nullptr;
  MessageFn messageFn_ = nullptr;
  void* messageUser_ = nullptr;

  std::mutex fetch_;  // one fetch at a time; the buffers below
  std::vector<uint8_t> body_;
  std::unique_ptr<DecodedVideoFrame> record_;

  std::mutex connection_;  // the connection in flight, aborted by Stop
  std::shared_ptr<Socket> inFlight_;

  std::mutex thread_;  // starting and joining the poll thread
  std::thread pollThread_;
  std::atomic<bool> stopped_{false};
  std::atomic<bool> pollRunning_{false};
  std::atomic<std::thread::id> pollThreadId_{};
  std::atomic<int> framesDelivered_{0};
  std::atomic<int> fetches_{0};
};

}  // namespace sdk
