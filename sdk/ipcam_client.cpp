/*
 * Fetches a JPEG snapshot over HTTP, decodes it and hands it to the video callback, once through
 * Test or repeatedly on a poll thread. Fetch takes the fetch lock and runs FetchLocked, which has
 * Exchange send the request and read the headers, then reads the body and passes it to Deliver.
 * Answers shape later requests: a 401 or 407 can turn on credentials, and a 200 sets or clears the
 * entity tag. A poll thread started before a picture has been decoded ends at once. The fetch lock
 * is held during the video callback, so that callback must not call Test or Fetch.
 */
#include "sdk/ipcam_client.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <ctime>

#include "codec/keydialog/secure_wipe.h"
#include "sdk/base64.h"
#include "sdk/snapshot_picture.h"
#include "sdk/wire_io.h"

namespace sdk {
namespace {

constexpr size_t kReadPiece = 4096;

std::string Lower(std::string text) {
  for (char& c : text) c = char(std::tolower(uint8_t(c)));
  return text;
}

// The zeroed url is an empty text, which ParseHttpUrl refuses, so Start and Fetch fail until
// SetInfo has given a URL. Pacing mode 2 stands for a period of 23 ms, whatever the frame rate.
IPCamInfo DefaultInfo() {
  IPCamInfo info;
  std::memset(&info, 0, sizeof info);
  info.frameRate = 30;
  info.pacing = 2;
  return info;
}

storage::SystemTime LocalTimeNow() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
#ifdef _WIN32
  localtime_s(&local, &seconds);
#else
  localtime_r(&seconds, &local);
#endif
  // Taken from the same clock reading as the seconds, so both parts describe one instant.
  const int ms = int(std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000);
  storage::SystemTime time = storage::MakeSystemTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                                                     local.tm_hour, local.tm_min, local.tm_sec, ms);
  time.wDayOfWeek = uint16_t(local.tm_wday);
  return time;
}

}  // namespace

// Mode 0 takes 10 ms off the frame time: a rate of 30 gives 33 - 10 = 23, and a rate of 200 gives
// 5 - 10 = -5, which becomes 0. Mode 1 uses frameRate itself as the period in milliseconds.
// Unknown modes get 33.
int PacingPeriodMs(int pacing, int frameRate) {
  int period = 33;
  switch (pacing) {
    case 0:
      period = 1000 / (frameRate > 0 ? frameRate : 30) - 10;
      break;
    case 1:
      period = frameRate;
      break;
    case 2:
      period = 23;
      break;
    default:
      break;
  }
  return period < 0 ? 0 : period;
}

// What Exchange learned from the headers. A contentLength of -1 means that no usable length was
// stated, and the body then runs until the connection closes. The socket is shared with inFlight_,
// so Stop can abort it while the fetch is reading.
struct CIPCamClient::Response {
  int status = -1;
  std::string contentType;
  std::string entityTag;
  bool hasEntityTag = false;
  bool wwwAuthenticate = false;
  bool proxyAuthenticate = false;
  long long contentLength = -1;
  std::shared_ptr<Socket> socket;
};

CIPCamClient::CIPCamClient(const CameraEnvironment& environment)
    : env_(environment), info_(DefaultInfo()), record_(new DecodedVideoFrame()) {}

CIPCamClient::~CIPCamClient() {
  // Comes before the wiping, because the poll thread reads these strings to build its requests.
  Stop();
  std::lock_guard<std::mutex> hold(state_);
  keydialog::SecureWipe(user_);
  keydialog::SecureWipe(password_);
  keydialog::SecureWipe(proxyJoined_);
}

void CIPCamClient::SetInfo(const IPCamInfo& info) {
  std::lock_guard<std::mutex> hold(state_);
  info_ = info;
  // Forces a terminator, because the URL is later read as a C string.
  info_.url[sizeof info_.url - 1] = '\0';
}

IPCamInfo CIPCamClient::Info() const {
  std::lock_guard<std::mutex> hold(state_);
  return info_;
}

// The lengths are checked before anything is wiped, so a refusal keeps the old account. basicAuth_
// stays as it is: once the camera has asked, the new pair goes out with the next request.
bool CIPCamClient::SetAccount(const std::string& user, const std::string& password) {
  if (user.size() > kMaxCameraCredential || password.size() > kMaxCameraCredential) return false;
  std::lock_guard<std::mutex> hold(state_);
  keydialog::SecureWipe(user_);
  keydialog::SecureWipe(password_);
  user_ = user;
  password_ = password;
  return true;
}

void CIPCamClient::SetVideoCallback(VideoFrameFn fn, void* user) {
  std::lock_guard<std::mutex> hold(callbacks_);
  videoFn_ = fn;
  videoUser_ = user;
}

void CIPCamClient::SetMessageCallback(MessageFn fn, void* user) {
  std::lock_guard<std::mutex> hold(callbacks_);
  messageFn_ = fn;
  messageUser_ = user;
}

std::string CIPCamClient::LastError() const {
  std::lock_guard<std::mutex> hold(state_);
  return lastError_;
}

bool CIPCamClient::Paused() const {
  std::lock_guard<std::mutex> hold(state_);
  return paused_;
}

// Takes state_ itself, and the mutex is not recursive, so callers must have released it.
void CIPCamClient::Fail(const std::string& why) {
  std::lock_guard<std::mutex> hold(state_);
  lastError_ = why;
}

// Does not interrupt a fetch in flight. The poll thread notices the flag on its next round, and
// Deliver drops a picture that it finishes decoding after this.
void CIPCamClient::Pause() {
  std::lock_guard<std::mutex> hold(state_);
  paused_ = true;
}

void CIPCamClient::Continue() {
  std::lock_guard<std::mutex> hold(state_);
  if (!paused_) return;
  paused_ = false;
  wake_.notify_all();
}

int CIPCamClient::Test() {
  const int result = Fetch();
  // An unchanged picture is not turned into SDR_CAM_OK; the caller gets SDR_CAM_NOT_MODIFIED.
  return result == SDR_CAM_DECODED ? SDR_CAM_OK : result;
}

int CIPCamClient::Start() {
  HttpUrl url;
  if (!ParseHttpUrl(Info().url, url)) {
    Fail("the camera's URL cannot be used");
    return SDR_CONNECT_FAILED;
  }
  std::lock_guard<std::mutex> hold(thread_);
  if (pollRunning_) return SDR_OK;
  // A finished thread stays joinable, and assigning a new std::thread over a joinable one would
  // terminate the process.
  if (pollThread_.joinable()) pollThread_.join();  // ended by itself
  // Both flags are set before the thread exists, so it cannot see the stop of an earlier run.
  stopped_ = false;
  pollRunning_ = true;
  pollThread_ = std::thread([this] { PollThread(); });
  return SDR_OK;
}

void CIPCamClient::Stop() {
  {
    // The flag changes under the mutex of the wait, so a waiter cannot test it, miss the
    // notification and then sleep on. The later steps depend on it: the abort ends a blocked read,
    // and the join then waits for a loop that is on its way out.
    std::lock_guard<std::mutex> hold(state_);
    stopped_ = true;
    wake_.notify_all();
  }
  {
    std::lock_guard<std::mutex> hold(connection_);
    if (inFlight_) inFlight_->Abort();
  }
  JoinPollThread();
}

void CIPCamClient::JoinPollThread() {
  std::lock_guard<std::mutex> hold(thread_);
  // Stop from inside a callback only sets the flag: the thread ends after the
  // callback returns and is joined by the next Start, Stop or the destructor.
  if (pollThread_.joinable() && !OnPollThread()) pollThread_.join();
}

// Returns false when the client was stopped. With untilContinued the time is ignored; without it,
// Continue may wake the wait but does not end it, since only stopped_ counts there.
bool CIPCamClient::WaitWhilePausedOrFor(int ms, bool untilContinued) {
  std::unique_lock<std::mutex> hold(state_);
  if (untilContinued) {
    wake_.wait(hold, [this] { return stopped_ || !paused_; });
  } else {
    wake_.wait_for(hold, std::chrono::milliseconds(ms), [this] { return bool(stopped_); });
  }
  return !stopped_;
}

void CIPCamClient::PollThread() {
  pollThreadId_ = std::this_thread::get_id();
  for (;;) {
    int period;
    {
      std::lock_guard<std::mutex> hold(state_);
      if (stopped_ || !firstFetchDone_) break;
      // Read anew in each round, so a SetInfo changes the pace without a restart.
      period = PacingPeriodMs(info_.pacing, info_.frameRate);
    }
    if (Paused() && !WaitWhilePausedOrFor(0, true)) break;
    const auto started = std::chrono::steady_clock::now();
    const int result = Fetch();
    // A fetch cut off by Stop fails too, and that failure is not worth a message. The one result
    // still reported is the 407 for which FetchLocked set stopped_ itself.
    if (stopped_) {
      if (result == SDR_CAM_PROXY_STOPPED) Report(result);  // stopped by the fetch itself
      break;
    }
    Report(result);
    // The period runs from start to start: with 23 ms, a fetch of 15 ms is followed by a wait of
    // 8, and one of 40 ms by the next fetch at once.
    const int elapsed =
        int(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count());
    if (elapsed < period && !WaitWhilePausedOrFor(period - elapsed, false)) break;
  }
  pollThreadId_ = std::thread::id();
  pollRunning_ = false;
}

// Sends a message only when the failure changes. Not found, not found, decoded, not found gives
// two messages, because the decoded picture resets lastReported_.
void CIPCamClient::Report(int result) {
  {
    std::lock_guard<std::mutex> hold(state_);
    const bool failure = result != SDR_CAM_DECODED && result != SDR_CAM_NOT_MODIFIED;
    if (!failure) {
      lastReported_ = 0;
      return;
    }
    if (result == lastReported_) return;
    lastReported_ = result;
  }
  MessageFn fn;
  void* user;
  {
    std::lock_guard<std::mutex> hold(callbacks_);
    fn = messageFn_;
    user = messageUser_;
  }
  // Called with no lock held, so the callback may use the client's setters and Stop.
  if (fn) fn(user, result);
}

// Locks state_ itself, so Exchange calls it before taking that lock for the proxy's header. The
// wiped locals are only part of the job: the returned text carries the token into the request,
// which Exchange wipes after sending.
std::string CIPCamClient::ExtraHeaders() {
  std::lock_guard<std::mutex> hold(state_);
  std::string headers;
  if (basicAuth_) {
    std::string joined = user_ + ":" + password_;
    std::string token = Base64Encode(joined, Base64Padding::kPadded);
    headers += "Authorization: Basic " + token + "\r\n";
    keydialog::SecureWipe(joined);
    keydialog::SecureWipe(token);
  }
  if (!entityTag_.empty()) headers += "If-None-Match: " + entityTag_ + "\r\n";
  return headers;
}

int CIPCamClient::Fetch() {
  std::lock_guard<std::mutex> hold(fetch_);
  ++fetches_;
  return FetchLocked();
}

// Sends the request and reads the status line and the headers.
int CIPCamClient::Exchange(const HttpUrl& url, Response& response) {
  // Through the system's proxy when one is set (the request names the whole
  // URL); the proxy's credentials go only there, and only after it asked.
  ProxyAddress proxy;
  const bool viaProxy = env_.proxySetting && ParseProxySetting(env_.proxySetting(), proxy);
  const std::string hostPort = url.port == 80 ? url.host : url.host + ":" + std::to_string(url.port);
  std::string request = "GET " + (viaProxy ? "http://" + hostPort + url.path : url.path) + " HTTP/1.0\r\n";
  request += "Host: " + hostPort + "\r\n";
  request += ExtraHeaders();
  {
    std::lock_guard<std::mutex> hold(state_);
    if (viaProxy && proxyAuth_ && !proxyJoined_.empty()) {
      std::string token = Base64Encode(proxyJoined_, Base64Padding::kPadded);
      request += "Proxy-Authorization: Basic " + token + "\r\n";
      keydialog::SecureWipe(token);
    }
  }
  request += "Pragma: no-cache\r\n\r\n";

  NetError error;
  std::unique_ptr<Socket> connection = viaProxy ? env_.network->Connect(proxy.host, proxy.port, env_.timeoutMs, error)
                                                : env_.network->Connect(url.host, url.port, env_.timeoutMs, error);
  if (!connection) {
    keydialog::SecureWipe(request);
    Fail("cannot connect to " + (viaProxy ? "the proxy " + proxy.host : url.host) + ": " + error.text);
    return SDR_CAM_NO_CONNECTION;
  }
  response.socket = std::move(connection);
  {
    // Published before stopped_ is tested: either Stop finds the socket here and aborts it, or the
    // test below sees the flag. The test is limited to the poll thread because the flag stays set
    // after a Stop, and a Test from another thread must still work.
    std::lock_guard<std::mutex> hold(connection_);
    inFlight_ = response.socket;
  }
  // A Stop that came before the poll thread's connection was known.
  if (stopped_ && OnPollThread()) response.socket->Abort();
  const NetStatus sent =
      WriteAll(*response.socket, request.data(), request.size(), WaitBounds{env_.timeoutMs, nullptr});
  keydialog::SecureWipe(request);
  if (sent != NetStatus::kOk) {
    Fail(std::string("the request could not be sent: ") + NetStatusText(sent));
    return SDR_CAM_SEND_FAILED;
  }
  std::string line;
  NetStatus status = ReadHttpLine(*response.socket, line, env_.timeoutMs);
  if (status != NetStatus::kOk || (response.status = HttpStatusCode(line)) < 0) {
    Fail("no HTTP status line from the camera");
    return SDR_CAM_FAILED;
  }
  for (int count = 0;; ++count) {
    // Bounds the loop against a server that never ends its headers. The blank line is counted too,
    // so exactly kMaxProxyHeaders headers still pass.
    if (count > kMaxProxyHeaders) {
      Fail("too many header lines");
      return SDR_CAM_FAILED;
    }
    status = ReadHttpLine(*response.socket, line, env_.timeoutMs);
    if (status != NetStatus::kOk) {
      Fail("the header lines were cut short or too long");
      return SDR_CAM_FAILED;
    }
    if (line.empty()) break;
    std::string value;
    if (HttpHeaderValue(line, "content-type", value)) response.contentType = Lower(value);
    if (HttpHeaderValue(line, "etag", value)) {
      response.entityTag = value;
      response.hasEntityTag = true;
    }
    if (HttpHeaderValue(line, "www-authenticate", value)) response.wwwAuthenticate = true;
    if (HttpHeaderValue(line, "proxy-authenticate", value)) response.proxyAuthenticate = viaProxy;
    if (HttpHeaderValue(line, "content-length", value)) {
      char* end = nullptr;
      const long long length = std::strtoll(value.c_str(), &end, 10);
      // Text without a number and negative values leave -1, as if no length was sent. A number too
      // big for long long arrives as its maximum and is refused later as too large.
      if (end != value.c_str() && length >= 0) response.contentLength = length;
    }
  }
  // Means only that the headers are complete; FetchLocked goes on to judge the status.
  return SDR_CAM_DECODED;
}

int CIPCamClient::FetchLocked() {
  HttpUrl url;
  if (!ParseHttpUrl(Info().url, url)) {
    Fail("the camera's URL cannot be used");
    return SDR_CAM_FAILED;
  }
  Response response;
  int result = Exchange(url, response);
  // Clears inFlight_ on every return below, so a later Stop does not abort a finished connection
  // and the socket closes together with response.
  struct Forget {
    CIPCamClient* self;
    ~Forget() {
      std::lock_guard<std::mutex> hold(self->connection_);
      self->inFlight_.reset();
    }
  } forget{this};
  if (result != SDR_CAM_DECODED) return result;

  switch (response.status) {
    case 200:
      break;
    case 304:
      return SDR_CAM_NOT_MODIFIED;
    case 400:
      Fail("the camera answered 400");
      return SDR_CAM_BAD_REQUEST;
    case 403:
      Fail("the camera refused the picture (403)");
      return SDR_CAM_FORBIDDEN;
    case 404:
      Fail("the camera has no picture at this path (404)");
      return SDR_CAM_NOT_FOUND;
    case 401:
      // Only the camera's own credentials answer the camera.
      Fail("the camera asks for credentials (401)");
      // Nothing is sent again here. The caller still gets SDR_CAM_AUTH, and the next fetch carries
      // the credentials.
      if (response.wwwAuthenticate) {
        std::lock_guard<std::mutex> hold(state_);
        basicAuth_ = true;
      }
      return SDR_CAM_AUTH;
    case 407: {
      if (!response.proxyAuthenticate) {
        Fail("407 from a server that is not our proxy");
        return SDR_CAM_FAILED;
      }
      Fail("the proxy asks for credentials (407)");
      std::string joined;
      if (env_.proxy && env_.proxy->Credentials().Joined(joined)) {
        std::lock_guard<std::mutex> hold(state_);
        keydialog::SecureWipe(proxyJoined_);
        proxyJoined_ = joined;
        proxyAuth_ = true;
        keydialog::SecureWipe(joined);
        return SDR_CAM_PROXY_CREDENTIALS;
      }
      // Without proxy credentials every further try would end the same way, so the poll loop is
      // told to end.
      stopped_ = true;
      return SDR_CAM_PROXY_STOPPED;
    }
    default:
      Fail("the camera answered " + std::to_string(response.status));
      return SDR_CAM_FAILED;
  }

  {
    std::lock_guard<std::mutex> hold(state_);
    // An answer without a tag clears the old one, which would otherwise be sent for a picture it
    // no longer describes.
    entityTag_ = response.hasEntityTag ? response.entityTag : std::string();
  }
  const std::string& type = response.contentType;
  const bool jpeg =
      type.empty() || type.find("image/jpeg") != std::string::npos || type.find("image/jpg") != std::string::npos;
  // A boundary marks a multipart answer, which is refused even when its type also names
  // image/jpeg. An answer with no type at all passes and is judged by its bytes.
  if (type.find("boundary=") != std::string::npos || type.find("html/txt") != std::string::npos || !jpeg) {
    Fail("the camera's answer is not a JPEG picture (" + type + ")");
    return SDR_CAM_BAD_CONTENT;
  }
  if (response.contentLength > (long long)kSnapshotBufferBytes) {
    Fail("the picture is larger than the buffer");
    return SDR_CAM_TOO_LARGE;
  }

  // The body, to its stated length or to the end of the connection.
  body_.resize(kSnapshotBufferBytes);
  size_t size = 0;
  for (;;) {
    if (response.contentLength >= 0 && size == size_t(response.contentLength)) break;
    // Reached only without a stated length, since a stated one that fills the buffer has ended the
    // loop above. One more byte is requested: if the connection closes instead, the picture fitted
    // exactly.
    if (size == body_.size()) {
      uint8_t probe;
      size_t got = 0;
      const NetStatus more = ReadSome(*response.socket, &probe, 1, got, WaitBounds{env_.timeoutMs, nullptr});
      if (more == NetStatus::kClosed) break;
      Fail("the picture is larger than the buffer");
      return SDR_CAM_TOO_LARGE;
    }
    size_t got = 0;
    const size_t piece = std::min(kReadPiece, body_.size() - size);
    const NetStatus read =
        ReadSome(*response.socket, body_.data() + size, piece, got, WaitBounds{env_.timeoutMs, nullptr});
    // A close is the normal end only when no length was stated; otherwise the picture was cut
    // short and the fetch fails.
    if (read == NetStatus::kClosed && response.contentLength < 0) break;
    if (read != NetStatus::kOk) {
      Fail(std::string("reading the picture failed: ") + NetStatusText(read));
      return SDR_CAM_FAILED;
    }
    size += got;
  }
  const long start = FindJpegStart(body_.data(), size);
  if (start < 0) {
    Fail("no JPEG data in the camera's answer");
    return SDR_CAM_BAD_CONTENT;
  }
  return Deliver(body_.data() + start, size - size_t(start));
}

// Runs with fetch_ held, which guards record_. The same record is filled again by the next
// picture, so a callback that needs it longer must copy it.
int CIPCamClient::Deliver(const uint8_t* jpeg, size_t size) {
  BgrPicture decoded;
  std::string why;
  if (!env_.decoder || !env_.decoder->Decode(jpeg, size, decoded, why)) {
    Fail("the picture cannot be decoded: " + (env_.decoder ? why : std::string("no JPEG decoder")));
    return SDR_CAM_FAILED;
  }
  const Yuy2Picture picture =
      SnapshotToYuy2(decoded.bgr.data(), decoded.width, decoded.height, size_t(decoded.width) * 3);
  if (picture.bytes.empty()) {
    Fail("the picture is too large");
    return SDR_CAM_FAILED;
  }
  int32_t id;
  {
    std::lock_guard<std::mutex> hold(state_);
    // Set even while paused. As paused_ starts out true, a first Test can prove the camera and let
    // the poll thread run without delivering a picture.
    firstFetchDone_ = true;
    if (paused_) return SDR_CAM_DECODED;
    id = info_.id;
  }
  DecodedVideoFrame& record = *record_;
  record.channel = uint16_t(id);
  record.width = uint16_t(picture.width);
  record.height = uint16_t(picture.height);
  record.length = uint16_t(size);
  record.time = LocalTimeNow();
  record.extra32 = 0;
  record.extra16 = 0;
  record.reserved[0] = record.reserved[1] = 0;
  record.lockState = 0;
  std::memcpy(record.picture, picture.bytes.data(), picture.bytes.size());
  VideoFrameFn fn;
  void* user;
  {
    std::lock_guard<std::mutex> hold(callbacks_);
    fn = videoFn_;
    user = videoUser_;
  }
  if (fn) {
    fn(user, &record);
    ++framesDelivered_;
  }
  return SDR_CAM_DECODED;
}

}  // namespace sdk
