// The library's exports over recorder sessions and camera clients.
//
// Handles are the addresses of objects kept in a registry of live handles:
// every export looks its handle up there (an unknown or closed one gives 200
// or the function's "nothing" value) and holds a reference for the length of
// the call, so a handle closed by another thread is freed only after the
// calls that were using it return.
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "sdk/ipcam_client.h"
#include "sdk/proxy_tunnel.h"
#include "sdk/recorder_session.h"
#include "sdk/sdk_platform.h"
#include "sdk/sedrin.h"
#include "sdk/session_slots.h"

// Turns C calls on opaque handles into calls on a CRecorderSession or a CIPCamClient. An open
// builds a SessionHandle or CameraHandle and files it in Library's map; later exports look it up
// with Find, FindSession or FindCamera and hold the shared_ptr while they work. Frames and
// messages travel the other way, from the session or camera through OnVideo, OnAudio and OnMessage
// to the client function stored in the handle. Closing takes the handle out of the map first, then
// stops the work behind it. OrvCleanup does the same for handles still open before it shuts the
// platform down.
static_assert(sizeof(::DecodedVideoFrame) == sizeof(sdk::DecodedVideoFrame), "video record");
// OnVideo and OnAudio hand the internal record to the client by casting its pointer, without
// copying, so the public and internal structs must agree in size and field offsets. A field added
// to one must be added to the other.
static_assert(offsetof(::DecodedVideoFrame, time) == offsetof(sdk::DecodedVideoFrame, time) &&
                  offsetof(::DecodedVideoFrame, lockState) == offsetof(sdk::DecodedVideoFrame, lockState) &&
                  offsetof(::DecodedVideoFrame, picture) == offsetof(sdk::DecodedVideoFrame, picture),
              "video record layout");
static_assert(sizeof(::DecodedAudioFrame) == sizeof(sdk::DecodedAudioFrame) &&
                  offsetof(::DecodedAudioFrame, samples) == offsetof(sdk::DecodedAudioFrame, samples),
              "audio record");

namespace sdk {
namespace {

// Holds a callback that one thread may replace while another fetches it. Get returns a copy and
// drops the lock before the caller invokes it, so a callback can itself set a new callback without
// deadlocking.
template <typename Fn>
class AtomicCallback {
 public:
  void Set(Fn fn) {
    std::lock_guard<std::mutex> hold(lock_);
    fn_ = fn;
  }
  Fn Get() {
    std::lock_guard<std::mutex> hold(lock_);
    return fn_;
  }

 private:
  std::mutex lock_;
  Fn fn_ = nullptr;
};

// Common base of both handle kinds. Its virtual destructor makes the type polymorphic, which the
// dynamic_pointer_cast calls telling sessions from cameras depend on. A null callback means that
// frames or messages of that kind are dropped.
struct Handle {
  virtual ~Handle() = default;
  AtomicCallback<VideoFrameCallback> video;
  AtomicCallback<AudioFrameCallback> audio;
  AtomicCallback<MessageCallback> message;
};

void OnVideo(void* user, sdk::DecodedVideoFrame* frame);
void OnAudio(void* user, sdk::DecodedAudioFrame* frame);
void OnMessage(void* user, int code);

struct SessionHandle : Handle {
  // Wires one recorder session to the platform. The timeouts and the platform's objects are read
  // once here, so a platform installed later does not change a session that is already open.
  SessionHandle(SdkPlatform& platform, int slot_) : slot(slot_) {
    const SessionTimeouts timeouts = platform.Timeouts();
    connector = std::make_unique<ProxyConnector>(SystemNetwork(), ProcessProxyState(), platform.ProxySetting(),
                                                 timeouts.connectMs, timeouts.replyWaitMs);
    // The connector calls this in the middle of Open, before it checks whether credentials are
    // enabled. A client that calls OrvSetProxyAuth from its SDR_PROXY_AUTH message therefore gets
    // its new credentials used in the same connection attempt.
    connector->SetBasicAuthNotice([this](const std::string&) { OnMessage(this, SDR_PROXY_AUTH); });
    SessionEnvironment env;
    // The session gets a raw pointer, so the connector has to outlive it. Declaring connector
    // before session, and resetting session first in the destructor, keeps that order.
    env.connector = connector.get();
    env.codecs = platform.Codecs();
    env.intSlots = platform.IntSlots();
    env.timeouts = timeouts;
    session = std::make_unique<CRecorderSession>(env, slot);
    session->SetVideoCallback(&OnVideo, this);
    session->SetAudioCallback(&OnAudio, this);
    session->SetMessageCallback(&OnMessage, this);
  }
  ~SessionHandle() override;
  int slot;
  std::unique_ptr<ProxyConnector> connector;
  std::unique_ptr<CRecorderSession> session;
};

struct CameraHandle : Handle {
  // Wires a camera client to the network, the decoder and the process-wide proxy state. Unlike a
  // session it takes no slot and registers no audio callback.
  explicit CameraHandle(SdkPlatform& platform) {
    CameraEnvironment env;
    env.network = &SystemNetwork();
    env.decoder = platform.JpegDecoder();
    env.proxy = &ProcessProxyState();
    env.proxySetting = platform.ProxySetting();
    env.timeoutMs = platform.CameraTimeoutMs();
    camera = std::make_unique<CIPCamClient>(env);
    camera->SetVideoCallback(&OnVideo, this);
    camera->SetMessageCallback(&OnMessage, this);
  }
  std::unique_ptr<CIPCamClient> camera;
};

// The user pointer was stored as the address of a SessionHandle or CameraHandle and is read back
// as a Handle. This works while Handle is their first base at offset zero; the client also
// receives this address as its handle.
void OnVideo(void* user, sdk::DecodedVideoFrame* frame) {
  auto* handle = static_cast<Handle*>(user);
  if (VideoFrameCallback fn = handle->video.Get()) fn(handle, reinterpret_cast<::DecodedVideoFrame*>(frame));
}

void OnAudio(void* user, sdk::DecodedAudioFrame* frame) {
  auto* handle = static_cast<Handle*>(user);
  if (AudioFrameCallback fn = handle->audio.Get()) fn(handle, reinterpret_cast<::DecodedAudioFrame*>(frame));
}

void OnMessage(void* user, int code) {
  auto* handle = static_cast<Handle*>(user);
  if (MessageCallback fn = handle->message.Get()) fn(handle, code);
}

// Process-wide state of the library.
struct Library {
  std::mutex lock;  // the registry, the platform and the initialised flag
  // Keyed by the object's own address, which is also the value given to the client. The shared_ptr
  // here is the registry's reference; running calls hold further ones.
  std::map<void*, std::shared_ptr<Handle>> handles;
  SdkPlatform* platform = nullptr;
  bool initialised = false;
  // Acquire and Release are called without holding lock.
  CSessionSlots slots;
  int ptzStatus[CSessionSlots::kSlots][2] = {};  // OrvPtzStatus's answers, readable after a close

  // Falls back to the default platform while none is installed. The callers hold lock, since
  // SetSdkPlatform may change the pointer.
  SdkPlatform& Platform() { return platform ? *platform : DefaultSdkPlatform(); }
};

Library& Lib() {
  static Library* library = new Library();  // never destroyed: callbacks may outlive static destruction order
  return *library;
}

// The slot goes back only after the session is gone, so a new session cannot be given the number
// while the old one's threads still run under it.
SessionHandle::~SessionHandle() {
  session.reset();  // stops its threads
  Lib().slots.Release(slot);
}

// Uses the pointer purely as a map key and never dereferences it, so a closed or made-up value
// simply misses. The returned reference keeps the object alive after the lock is dropped.
std::shared_ptr<Handle> Find(void* handle) {
  if (handle == nullptr) return nullptr;
  Library& lib = Lib();
  std::lock_guard<std::mutex> hold(lib.lock);
  auto found = lib.handles.find(handle);
  return found == lib.handles.end() ? nullptr : found->second;
}

// Gives null for a camera handle as well as for an unknown one, so exports built on it treat both
// alike.
std::shared_ptr<SessionHandle> FindSession(void* handle) {
  return std::dynamic_pointer_cast<SessionHandle>(Find(handle));
}

std::shared_ptr<CameraHandle> FindCamera(void* handle) { return std::dynamic_pointer_cast<CameraHandle>(Find(handle)); }

// Removes a handle from the registry; null when it is unknown.
std::shared_ptr<Handle> Take(void* handle) {
  Library& lib = Lib();
  std::lock_guard<std::mutex> hold(lib.lock);
  auto found = lib.handles.find(handle);
  if (found == lib.handles.end()) return nullptr;
  std::shared_ptr<Handle> taken = found->second;
  lib.handles.erase(found);
  return taken;
}

// Tells whether the caller is running on the handle's own worker thread, that is, inside one of
// its callbacks. The close functions ask this before they touch the registry.
bool OnOwnThread(const std::shared_ptr<Handle>& handle) {
  if (auto session = std::dynamic_pointer_cast<SessionHandle>(handle)) return session->session->OnSessionThread();
  if (auto camera = std::dynamic_pointer_cast<CameraHandle>(handle)) return camera->camera->OnPollThread();
  return false;
}

// Maps null to an empty string, because building a std::string from a null pointer is undefined.
std::string Text(const char* text) { return text ? std::string(text) : std::string(); }

// Copies text with its terminator into a buffer of `capacity` bytes.
void CopyName(const std::string& text, char* buffer, size_t capacity) {
  // Keeps one byte for the terminator: with a capacity of 4, "abcdef" is stored as "abc" plus the
  // zero. The capacity must be at least 1, or the subtraction wraps around.
  const size_t n = text.size() < capacity - 1 ? text.size() : capacity - 1;
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
}

// Closes a camera for both close exports. A null handle counts as success, and a successful close
// nulls the client's variable, so closing twice through the same variable is harmless. A refused
// close leaves the variable and the registry as they were.
int CloseCamera(ORV_HANDLE* handle) {
  if (handle == nullptr || *handle == nullptr) return SDR_OK;
  std::shared_ptr<CameraHandle> camera = FindCamera(*handle);
  if (!camera || OnOwnThread(camera)) return SDR_NULL_HANDLE;  // a callback cannot close its own camera
  Take(*handle);
  // Stopped explicitly, because another call may still hold a reference and put off the
  // destructor.
  camera->camera->Stop();
  camera->video.Set(nullptr);
  camera->message.Set(nullptr);
  *handle = nullptr;
  return SDR_OK;
}

}  // namespace

// Stores the pointer without taking ownership; null brings back the default platform. Install it
// before OrvInitialize, since initialising and cleaning up each go to whichever platform is
// current at that moment.
void SetSdkPlatform(SdkPlatform* platform) {
  Library& lib = Lib();
  std::lock_guard<std::mutex> hold(lib.lock);
  lib.platform = platform;
}

}  // namespace sdk

using namespace sdk;  // NOLINT: the exports below are the library's C face

extern "C" {

// Repeated calls succeed without starting anything again, and they are not counted: a single
// OrvCleanup undoes them all. If the network fails to start, the flag stays false and a later call
// tries again.
int SEDRIN_API OrvInitialize(void) {
  Library& lib = Lib();
  std::lock_guard<std::mutex> hold(lib.lock);
  if (lib.initialised) return SDR_OK;
  // Windows Sockets start here, on the client's thread, not while the
  // library loads; without them the library cannot work.
  NetError netError;
  if (!StartSystemNetwork(netError)) return SDR_CONNECT_FAILED;
  std::string why;
  lib.Platform().Initialize(why);  // a missing library leaves its frames undecoded
  lib.initialised = true;
  return SDR_OK;
}

// Empties the registry under the lock but closes the handles outside it. Their threads may be
// inside a client callback that calls an export, and that export needs the same lock to look up
// its handle.
int SEDRIN_API OrvCleanup(void) {
  Library& lib = Lib();
  std::map<void*, std::shared_ptr<Handle>> open;
  {
    std::lock_guard<std::mutex> hold(lib.lock);
    if (!lib.initialised) return SDR_OK;
    open.swap(lib.handles);
  }
  // Close what the client left open before the libraries go away.
  for (auto& entry : open) {
    if (auto camera = std::dynamic_pointer_cast<CameraHandle>(entry.second)) camera->camera->Stop();
  }
  // Destroys the sessions, whose destructor stops their threads and frees their slots. A handle
  // still held by a running call is destroyed when that call returns.
  open.clear();
  std::lock_guard<std::mutex> hold(lib.lock);
  lib.Platform().Cleanup();
  lib.initialised = false;
  return SDR_OK;
}

// The value is only range-checked: 65535 is accepted, 65536 gives null. Null also comes back when
// no slot is free. A session opened here is not yet connected; OrvConnect does that.
ORV_HANDLE SEDRIN_API OrvOpenSocket(unsigned int value) {
  if (value >= 65536) return nullptr;
  Library& lib = Lib();
  const int slot = lib.slots.Acquire();
  if (slot < 0) return nullptr;
  std::shared_ptr<SessionHandle> handle;
  {
    std::lock_guard<std::mutex> hold(lib.lock);
    handle = std::make_shared<SessionHandle>(lib.Platform(), slot);
    lib.handles[handle.get()] = handle;
    // Clears what the slot's previous session left, so the new one does not start with old PTZ
    // answers.
    lib.ptzStatus[slot][0] = lib.ptzStatus[slot][1] = 0;
  }
  return handle.get();
}

// Accepts either kind of handle and passes cameras on to CloseCamera. An attempt from the
// session's own thread is refused before anything changes, so the session stays usable.
int SEDRIN_API OrvCloseSocket(ORV_HANDLE* handle) {
  if (handle == nullptr || *handle == nullptr) return SDR_OK;
  std::shared_ptr<Handle> found = Find(*handle);
  if (!found) return SDR_NULL_HANDLE;
  if (std::dynamic_pointer_cast<CameraHandle>(found)) return CloseCamera(handle);
  if (OnOwnThread(found)) return SDR_NULL_HANDLE;  // a callback cannot close its own session
  auto session = std::static_pointer_cast<SessionHandle>(found);
  Take(*handle);
  // The callbacks are cleared before Disconnect, so messages raised by the disconnecting itself
  // find no client function. CloseCamera works the other way round and stops the camera first.
  session->video.Set(nullptr);
  session->audio.Set(nullptr);
  session->message.Set(nullptr);
  session->session->Disconnect();
  *handle = nullptr;
  return SDR_OK;  // freed when the last call using it returns
}

int SEDRIN_API OrvSetMessageCALLBACK(ORV_HANDLE handle, MessageCallback callback) {
  std::shared_ptr<Handle> found = Find(handle);
  if (!found) return SDR_NULL_HANDLE;
  found->message.Set(callback);
  return SDR_OK;
}

// A camera handle succeeds at once, before host and port are looked at. For a session the range
// check on the port makes the narrowing to 16 bits lossless.
int SEDRIN_API OrvConnect(ORV_HANDLE handle, const char* host, int port) {
  std::shared_ptr<Handle> found = Find(handle);
  if (!found) return SDR_NULL_HANDLE;
  auto session = std::dynamic_pointer_cast<SessionHandle>(found);
  if (!session) return SDR_OK;
  if (host == nullptr || port < 1 || port > 65535) return SDR_CONNECT_FAILED;
  return session->session->Connect(host, uint16_t(port));
}

int SEDRIN_API OrvDisconnect(ORV_HANDLE handle) {
  std::shared_ptr<Handle> found = Find(handle);
  if (!found) return SDR_NULL_HANDLE;
  if (auto session = std::dynamic_pointer_cast<SessionHandle>(found)) session->session->Disconnect();
  return SDR_OK;
}

// Returns 0 rather than SDR_NULL_HANDLE for an unknown handle, and reports a camera as logged in
// without contacting it. Null user or password is passed on as empty text.
int SEDRIN_API OrvLogin(ORV_HANDLE handle, const char* user, const char* password, int push) {
  std::shared_ptr<Handle> found = Find(handle);
  if (!found) return 0;
  auto session = std::dynamic_pointer_cast<SessionHandle>(found);
  if (!session) return SDR_LOGIN_OK;
  return session->session->Login(Text(user), Text(password), push != 0);
}

int SEDRIN_API OrvPseudoLogin(ORV_HANDLE handle, const char* user, const char* password) {
  auto session = FindSession(handle);
  return session ? session->session->PseudoLogin(Text(user), Text(password)) : 0;
}

// Has no handle to act on and changes nothing.
int SEDRIN_API OrvLogout(void) { return SDR_OK; }

// Sets the credentials for the whole process, so they apply to sessions and cameras already open
// too. Text over the length limit is refused and the earlier credentials stay in force.
int SEDRIN_API OrvSetProxyAuth(const char* user, const char* password, int enable) {
  return ProcessProxyState().Credentials().Set(Text(user), Text(password), enable != 0) ? SDR_OK : SDR_LOGIN_REFUSED;
}

// The buffer must have room for ORV_PROXY_NAME_BYTES. The name is that of the proxy last tried by
// this session's connector, whether or not the tunnel opened.
int SEDRIN_API OrvGetProxyServerName(ORV_HANDLE handle, char* buffer) {
  auto session = FindSession(handle);
  if (!session) return SDR_NULL_HANDLE;
  if (buffer) CopyName(session->connector->ProxyServerName(), buffer, ORV_PROXY_NAME_BYTES);
  return SDR_OK;
}

// Success is 1 here, not SDR_OK. The length leaves out the terminator: 9 for "IP Camera", 2 for
// "KX".
int SEDRIN_API OrvGetServerName(ORV_HANDLE handle, char* buffer, int* length) {
  std::shared_ptr<Handle> found = Find(handle);
  if (!found) return SDR_NULL_HANDLE;
  const std::string name = std::dynamic_pointer_cast<CameraHandle>(found) ? "IP Camera" : "KX";
  if (buffer) CopyName(name, buffer, ORV_SERVER_NAME_BYTES);
  if (length) *length = int(name.size());
  return 1;
}

// The length means different things by kind: a camera gives 8 for "IPCamera" without the
// terminator, while a recorder channel named "Lobby" gives 6 with it.
int SEDRIN_API OrvGetCameraName(ORV_HANDLE handle, int channel, char* buffer, int* length) {
  std::shared_ptr<Handle> found = Find(handle);
  if (!found) return SDR_NULL_HANDLE;
  std::string name;
  if (std::dynamic_pointer_cast<CameraHandle>(found)) {
    name = "IPCamera";
    if (length) *length = int(name.size());
  } else {
    CRecorderSession& session = *std::static_pointer_cast<SessionHandle>(found)->session;
    const uint32_t allowed = session.AvailableMask() & session.ChannelRights();
    // The range is checked before the shift, which would be undefined for a negative or too large
    // channel. With allowed at binary 0101, channel 2 passes and channel 1 gives SDR_NO_CAMERA,
    // leaving buffer and length untouched.
    if (channel < 0 || channel >= kMaxChannels || ((allowed >> channel) & 1) == 0) return SDR_NO_CAMERA;
    name = session.CameraName(channel);
    // Shortened before the length is reported, so the length matches what CopyName stores.
    if (name.size() > ORV_CAMERA_NAME_BYTES - 1) name.resize(ORV_CAMERA_NAME_BYTES - 1);
    if (length) *length = int(name.size()) + 1;
  }
  if (buffer) CopyName(name, buffer, ORV_CAMERA_NAME_BYTES);
  return SDR_OK;
}

// A channel shows in the mask only if it is both present and permitted: available 1110 and rights
// 0111 give 0110. The return value is the recorder's own channel count, not the number of bits
// set. A camera counts as one channel with no rights bits.
int SEDRIN_API OrvAvailableCameras(ORV_HANDLE handle, unsigned int* mask, unsigned int* rights) {
  std::shared_ptr<Handle> found = Find(handle);
  if (!found) return 0;
  if (std::dynamic_pointer_cast<CameraHandle>(found)) {
    if (mask) *mask = 1;
    if (rights) *rights = 0;
    return 1;
  }
  CRecorderSession& session = *std::static_pointer_cast<SessionHandle>(found)->session;
  if (mask) *mask = session.AvailableMask() & session.ChannelRights();
  if (rights) *rights = session.ChannelRights();
  return session.ChannelCount();
}

int SEDRIN_API OrvQueryService(ORV_HANDLE handle, const char* name) {
  auto session = FindSession(handle);
  return session && name ? session->session->QueryService(name) : 0;
}

int SEDRIN_API OrvGetUserRight(ORV_HANDLE handle) {
  auto session = FindSession(handle);
  return session ? session->session->UserRight() : 0;
}

int SEDRIN_API OrvGetUserAccessTime(ORV_HANDLE handle) {
  auto session = FindSession(handle);
  return session ? session->session->AccessTime() : 0;
}

// Maps the kind to a number, with 2 for any camera handle. An unknown handle and an unrecognised
// recorder kind both give 0, so the result cannot tell them apart.
int SEDRIN_API OrvCheckServerType(ORV_HANDLE handle) {
  std::shared_ptr<Handle> found = Find(handle);
  if (!found) return 0;
  if (std::dynamic_pointer_cast<CameraHandle>(found)) return 2;
  const std::string kind = std::static_pointer_cast<SessionHandle>(found)->session->ServerKind();
  if (kind == "DVR") return 1;
  if (kind == "JW_DVR") return 3;
  if (kind == "Hybrid_DVR") return 4;
  return 0;
}

// Only stores the callback; OrvStartStreaming starts the flow. For a camera it sets the same
// callback as OrvIPCamSetupStreaming, so the later call wins.
int SEDRIN_API OrvSetupStreaming(ORV_HANDLE handle, VideoFrameCallback callback) {
  std::shared_ptr<Handle> found = Find(handle);
  if (!found) return SDR_NULL_HANDLE;
  found->video.Set(callback);
  return SDR_OK;
}

// For a camera the mask is just an on/off switch between Continue and Pause. For a recorder, a and
// b both nonzero return success without starting anything; if either is 0 the mask goes to the
// session.
int SEDRIN_API OrvStartStreaming(ORV_HANDLE handle, unsigned int mask, int push, int a, int b) {
  std::shared_ptr<Handle> found = Find(handle);
  if (!found) return SDR_NULL_HANDLE;
  if (auto camera = std::dynamic_pointer_cast<CameraHandle>(found)) {
    if (mask) {
      camera->camera->Continue();
    } else {
      camera->camera->Pause();
    }
    return SDR_OK;
  }
  if (a != 0 && b != 0) return SDR_OK;
  return std::static_pointer_cast<SessionHandle>(found)->session->StartStreaming(mask, push != 0);
}

int SEDRIN_API OrvStopStreaming(ORV_HANDLE handle) {
  std::shared_ptr<Handle> found = Find(handle);
  if (!found) return SDR_NULL_HANDLE;
  if (auto session = std::dynamic_pointer_cast<SessionHandle>(found)) session->session->StopStreaming();
  return SDR_OK;
}

int SEDRIN_API OrvGetQuality(ORV_HANDLE handle, int channel) {
  auto session = FindSession(handle);
  return session ? session->session->GetQuality(channel) : 0;
}

int SEDRIN_API OrvSetQuality(ORV_HANDLE handle, int channel, int quality, int noWait) {
  auto session = FindSession(handle);
  return session ? session->session->SetQuality(channel, quality, noWait != 0) : 0;
}

int SEDRIN_API OrvSetDecryptionKey(ORV_HANDLE handle, int channel, int key1, int key2) {
  std::shared_ptr<Handle> found = Find(handle);
  if (!found) return SDR_NULL_HANDLE;
  if (auto session = std::dynamic_pointer_cast<SessionHandle>(found)) {
    session->session->SetDecryptionKey(channel, key1, key2);
  }
  return SDR_OK;
}

// Cameras are refused here, as they deliver no audio.
int SEDRIN_API OrvSetAudioCALLBACK(ORV_HANDLE handle, AudioFrameCallback callback) {
  auto session = FindSession(handle);
  if (!session) return SDR_NULL_HANDLE;
  session->audio.Set(callback);
  return SDR_OK;
}

int SEDRIN_API OrvStartAudio(ORV_HANDLE handle, int channel, int type) {
  auto session = FindSession(handle);
  if (!session) return SDR_NULL_HANDLE;
  return session->session->StartAudio(channel, type);
}

int SEDRIN_API OrvStopAudio(ORV_HANDLE handle) {
  std::shared_ptr<Handle> found = Find(handle);
  if (!found) return SDR_NULL_HANDLE;
  if (auto session = std::dynamic_pointer_cast<SessionHandle>(found)) session->session->StopAudio();
  return SDR_OK;
}

int SEDRIN_API OrvPtzConnect(ORV_HANDLE handle, int channel) {
  auto session = FindSession(handle);
  return session ? session->session->PtzConnect(channel) : SDR_PTZ_FAILED;
}

// Copies the answer into the slot's row and returns a pointer to it. The row belongs to the
// never-destroyed Library, so the pointer stays valid after a close, but a later session given the
// same slot resets and reuses it.
int* SEDRIN_API OrvPtzStatus(ORV_HANDLE handle) {
  auto session = FindSession(handle);
  if (!session) return nullptr;
  Library& lib = Lib();
  const std::array<int, 2> status = session->session->PtzStatus();
  std::lock_guard<std::mutex> hold(lib.lock);
  lib.ptzStatus[session->slot][0] = status[0];
  lib.ptzStatus[session->slot][1] = status[1];
  return lib.ptzStatus[session->slot];
}

int SEDRIN_API OrvPtzControl(ORV_HANDLE handle, int type, int a, int b) {
  std::shared_ptr<Handle> found = Find(handle);
  if (!found) return SDR_NULL_HANDLE;
  if (auto session = std::dynamic_pointer_cast<SessionHandle>(found)) return session->session->PtzControl(type, a, b);
  return SDR_OK;
}

// A channel counts only if PTZ is permitted, the channel itself is permitted and it is present,
// hence the AND of three masks.
unsigned int SEDRIN_API OrvAvailablePTZs(ORV_HANDLE handle) {
  auto session = FindSession(handle);
  if (!session) return 0;
  CRecorderSession& s = *session->session;
  return s.PtzRights() & s.ChannelRights() & s.AvailableMask();
}

int SEDRIN_API OrvPtzDisconnect(ORV_HANDLE handle) {
  std::shared_ptr<Handle> found = Find(handle);
  if (!found) return SDR_NULL_HANDLE;
  if (auto session = std::dynamic_pointer_cast<SessionHandle>(found)) session->session->PtzDisconnect();
  return SDR_OK;
}

// The model and number are written even when GetConfig fails; they are then 0 unless it changed
// them. Both pointers may be null, but a null buffer returns 0 before the session is asked.
int SEDRIN_API OrvRemoteGetConfig(ORV_HANDLE handle, unsigned char* buffer, int* model, int* number) {
  auto session = FindSession(handle);
  if (!session || buffer == nullptr) return 0;
  int m = 0, n = 0;
  const bool ok = session->session->GetConfig(buffer, m, n);
  if (model) *model = m;
  if (number) *number = n;
  return ok ? 1 : 0;
}

int SEDRIN_API OrvRemoteSetConfig(ORV_HANDLE handle, const unsigned char* buffer) {
  auto session = FindSession(handle);
  return session && buffer && session->session->SetConfig(buffer) ? 1 : 0;
}

int SEDRIN_API OrvRealTimeAdjust(ORV_HANDLE handle, int a, int b, int c) {
  auto session = FindSession(handle);
  return session && session->session->RealTimeAdjust(a, b, c) ? 1 : 0;
}

// Needs no session slot, so the slot limit on recorders does not apply to cameras.
ORV_HANDLE SEDRIN_API OrvIPCamOpenSocket(void) {
  Library& lib = Lib();
  std::lock_guard<std::mutex> hold(lib.lock);
  std::shared_ptr<CameraHandle> handle = std::make_shared<CameraHandle>(lib.Platform());
  lib.handles[handle.get()] = handle;
  return handle.get();
}

int SEDRIN_API OrvSetIPCamInfo(ORV_HANDLE handle, IPCamInfo info) {
  auto camera = FindCamera(handle);
  if (!camera) return SDR_NULL_HANDLE;
  camera->camera->SetInfo(info);
  return SDR_OK;
}

// SDR_LOGIN_REFUSED here means that the camera client did not accept the texts; null counts as
// empty.
int SEDRIN_API OrvSetIPCamWWWAcount(ORV_HANDLE handle, const char* user, const char* password) {
  auto camera = FindCamera(handle);
  if (!camera) return SDR_NULL_HANDLE;
  return camera->camera->SetAccount(Text(user), Text(password)) ? SDR_OK : SDR_LOGIN_REFUSED;
}

int SEDRIN_API OrvSetIPCamMessageCALLBACK(ORV_HANDLE handle, MessageCallback callback) {
  auto camera = FindCamera(handle);
  if (!camera) return SDR_NULL_HANDLE;
  camera->message.Set(callback);
  return SDR_OK;
}

int SEDRIN_API OrvIPCamSetupStreaming(ORV_HANDLE handle, VideoFrameCallback callback) {
  auto camera = FindCamera(handle);
  if (!camera) return SDR_NULL_HANDLE;
  camera->video.Set(callback);
  return SDR_OK;
}

int SEDRIN_API OrvIPCamTest(ORV_HANDLE handle) {
  auto camera = FindCamera(handle);
  return camera ? camera->camera->Test() : SDR_NULL_HANDLE;
}

int SEDRIN_API OrvIPCamStart(ORV_HANDLE handle) {
  auto camera = FindCamera(handle);
  return camera ? camera->camera->Start() : SDR_NULL_HANDLE;
}

// Stops the camera but keeps its handle registered; OrvIPCamCloseSocket is what ends the handle.
int SEDRIN_API OrvIPCamStop(ORV_HANDLE handle) {
  auto camera = FindCamera(handle);
  if (!camera) return SDR_NULL_HANDLE;
  camera->camera->Stop();
  return SDR_OK;
}

int SEDRIN_API OrvIPCamPause(ORV_HANDLE handle) {
  auto camera = FindCamera(handle);
  if (!camera) return SDR_NULL_HANDLE;
  camera->camera->Pause();
  return SDR_OK;
}

int SEDRIN_API OrvIPCamContin(ORV_HANDLE handle) {
  auto camera = FindCamera(handle);
  if (!camera) return SDR_NULL_HANDLE;
  camera->camera->Continue();
  return SDR_OK;
}

// Refuses a recorder handle with SDR_NULL_HANDLE, whereas OrvCloseSocket takes both kinds.
int SEDRIN_API OrvIPCamCloseSocket(ORV_HANDLE* handle) { return CloseCamera(handle); }

}  // extern "C"
