// CRecorderSession: negotiation, logins, one-shot queries, PTZ and the
// configuration connection. Streams are in recorder_session_video.cpp, audio
// in recorder_session_audio.cpp.
#include "sdk/recorder_session.h"

#include <cstring>

#include "codec/keydialog/secure_wipe.h"
#include "sdk/base64.h"
#include "sdk/talv_transaction.h"

namespace sdk {

namespace {

constexpr size_t kMaxHostName = 127;
// Reply limits handed to Transaction, one for each kind of query.
constexpr size_t kVersionReplyCapacity = 32768;
constexpr size_t kChannelCountReplyCapacity = 4096;
constexpr size_t kConfigReplyCapacity = kConfigReplySize + 1;  // the whole reply and its terminator
constexpr size_t kQueryReplyCapacity = 4096;
constexpr size_t kConnectReplyCapacity = 8192;

// Valid only for a zero-terminated reply, as a successful Transaction delivers; an empty vector
// has no text to point at.
const char* Text(const std::vector<uint8_t>& reply) { return reinterpret_cast<const char*>(reply.data()); }

}  // namespace

// Only hands the codec libraries to the decoders; connections are opened later, by the calls that
// need them.
CRecorderSession::CRecorderSession(const SessionEnvironment& environment, int slot) : env_(environment), slot_(slot) {
  for (CChannelDecoder& decoder : decoders_) decoder.SetLibraries(env_.codecs);
}

// The stream threads are stopped before the sockets and decoders go away beneath them.
// PtzDisconnect may still write to the recorder, so destruction can include network traffic.
CRecorderSession::~CRecorderSession() {
  StopVideoThread();
  StopAudioThread();
  PtzDisconnect();
  CloseConfig();
  {
    std::lock_guard<std::mutex> guard(connections_);
    video_.reset();
    audio_.reset();
  }
  for (CChannelDecoder& decoder : decoders_) decoder.Close();
  WipeCredentials();
}

// Takes state_, which is not recursive, so code already holding that lock must write lastError_
// directly, as Connect and PtzConnect do.
void CRecorderSession::Fail(const std::string& reason) {
  std::lock_guard<std::mutex> guard(state_);
  lastError_ = reason;
}

// Returns a copy of the latest reason. Calls that succeed do not clear it, so it means something
// only after a call has reported failure or a warning.
std::string CRecorderSession::LastError() const {
  std::lock_guard<std::mutex> guard(state_);
  return lastError_;
}

SessionStats CRecorderSession::Stats() const {
  std::lock_guard<std::mutex> guard(state_);
  return stats_;
}

// The function and its user pointer are copied together under the lock and called after it is
// released, so the callback may itself set callbacks without a deadlock.
void CRecorderSession::Message(int code) {
  Callback<MessageFn> callback;
  {
    std::lock_guard<std::mutex> guard(callbacks_);
    callback = messageCallback_;
  }
  if (callback.fn != nullptr) callback.fn(callback.user, code);
}

void CRecorderSession::SetVideoCallback(VideoFrameFn fn, void* user) {
  std::lock_guard<std::mutex> guard(callbacks_);
  videoCallback_ = {fn, user};
}

void CRecorderSession::SetAudioCallback(AudioFrameFn fn, void* user) {
  std::lock_guard<std::mutex> guard(callbacks_);
  audioCallback_ = {fn, user};
}

// A thread that has already copied the old pair can still call it after this returns, so the old
// user pointer must stay valid for a while longer. Message has that gap between its copy and its
// call.
void CRecorderSession::SetMessageCallback(MessageFn fn, void* user) {
  std::lock_guard<std::mutex> guard(callbacks_);
  messageCallback_ = {fn, user};
}

// True inside callbacks that the video or audio thread runs, since those execute on the same
// thread. An id left at its default value matches no running thread.
bool CRecorderSession::OnSessionThread() const {
  const std::thread::id me = std::this_thread::get_id();
  return me == videoThreadId_.load() || me == audioThreadId_.load();
}

// Copies the address under the lock and connects without it, so a slow connection attempt does not
// block the getters. On failure the reason is already in lastError_, and the caller only has to
// report its own code.
std::shared_ptr<Socket> CRecorderSession::OpenConnection() {
  std::string host;
  uint16_t port;
  {
    std::lock_guard<std::mutex> guard(state_);
    host = host_;
    port = port_;
  }
  if (env_.connector == nullptr || host.empty()) {
    Fail("not connected to a recorder");
    return nullptr;
  }
  NetError error;
  std::unique_ptr<Socket> socket = env_.connector->Open(host, port, error);
  if (socket == nullptr) {
    Fail(error.text.empty() ? "CONNECTION FAIL" : error.text);
    return nullptr;
  }
  // Shared ownership lets one thread keep using its copy of the pointer while another removes the
  // connection from the session.
  return std::shared_ptr<Socket>(std::move(socket));
}

// Takes the member out under the lock and aborts it outside, so connections_ must not be held by
// the caller. A null connection is accepted, which makes repeated closing harmless.
void CRecorderSession::CloseConnection(std::shared_ptr<Socket>& connection) {
  std::shared_ptr<Socket> closing;
  {
    std::lock_guard<std::mutex> guard(connections_);
    closing.swap(connection);
  }
  if (closing != nullptr) closing->Abort();
}

// On failure the returned vector is empty and ok is false, so callers must test ok before they use
// the bytes. A successful reply carries a terminating zero that is counted in its size.
std::vector<uint8_t> CRecorderSession::Transaction(const void* payload, size_t length, size_t replyCapacity, bool& ok) {
  std::string host;
  uint16_t port;
  {
    std::lock_guard<std::mutex> guard(state_);
    host = host_;
    port = port_;
  }
  ok = false;
  if (env_.connector == nullptr) {
    Fail("no way to open connections");
    return {};
  }
  TransactionResult result =
      TalvTransaction(*env_.connector, host, port, payload, length, replyCapacity, ReplyBounds());
  if (!result.ok) {
    Fail(result.failure);
    return {};
  }
  ok = true;
  // The reply is a member of result, not a local variable, so without the move it would be copied.
  return std::move(result.reply);
}

// Runs three transactions in order: version, channel count, configuration. Kind, count, names and
// mask are stored only once all three have been carried out, so a failure on the way keeps the
// earlier values. Failures are also reported through the message callback; success is reported by
// the return value alone.
int CRecorderSession::Connect(const std::string& host, uint16_t port) {
  if (host.empty() || host.size() > kMaxHostName) {
    Fail("the host name must have 1 to 127 characters");
    Message(SDR_CONNECT_FAILED);
    return SDR_CONNECT_FAILED;
  }
  {
    // Stored before the first query because Transaction takes the address from these fields. They
    // stay set when a query fails.
    std::lock_guard<std::mutex> guard(state_);
    host_ = host;
    port_ = port;
  }
  uint8_t block[kCommandBlockSize];
  bool ok = false;

  // The result needs no test: the longest of the three commands has 20 characters and fits the
  // 32-byte block with its zero.
  FillBlock(block, sizeof block, "CHECK_SERVER_VERSION", sizeof block);
  std::vector<uint8_t> reply = Transaction(block, sizeof block, kVersionReplyCapacity, ok);
  if (!ok) {
    Message(SDR_CONNECT_FAILED);
    return SDR_CONNECT_FAILED;
  }
  if (!StartsWithOk(reply.data(), reply.size())) {
    Fail(std::string("the recorder refused the version query: ") + Text(reply));
    Message(SDR_NO_VERSION);
    return SDR_NO_VERSION;
  }
  std::string words[2];
  ScanWords(reply.data(), reply.size(), words, 2);
  // "OK KX5.5" gives "DVR". A reply of "OK" alone leaves the second word empty, which is handled
  // like an unknown version.
  const std::string kind = ServerKindForVersion(words[1]);
  if (kind.empty()) {
    Fail("unsupported recorder version \"" + words[1] + "\"");
    Message(SDR_BAD_VERSION);
    return SDR_BAD_VERSION;
  }

  FillBlock(block, sizeof block, "GET_NCHANNEL", sizeof block);
  reply = Transaction(block, sizeof block, kChannelCountReplyCapacity, ok);
  if (!ok) {
    Message(SDR_CONNECT_FAILED);
    return SDR_CONNECT_FAILED;
  }
  bool clamped = false;
  // A refused count is not an error here: it gives 0 channels and negotiation goes on.
  const int count = ParseChannelCount(reply.data(), reply.size(), clamped);

  FillBlock(block, sizeof block, "GET_CONFIG", sizeof block);
  reply = Transaction(block, sizeof block, kConfigReplyCapacity, ok);
  if (!ok) {
    Message(SDR_CONNECT_FAILED);
    return SDR_CONNECT_FAILED;
  }
  ChannelTable table;
  // One byte is taken off for the terminator, so a complete reply has a size of 11,569.
  // StartsWithOk is false for an empty reply and is tested first, which keeps the subtraction from
  // wrapping. A shorter configuration leaves the table empty, because ReadChannelTable reads at
  // fixed offsets without knowing the size.
  const bool haveConfig = StartsWithOk(reply.data(), reply.size()) && reply.size() - 1 >= kConfigReplySize;
  if (haveConfig) table = ReadChannelTable(reply.data() + kConfigTextSize, count);

  std::lock_guard<std::mutex> guard(state_);
  serverKind_ = kind;
  channelCount_ = count;
  // All 32 names are copied, not just the first count, so names from an earlier recorder do not
  // remain.
  for (int i = 0; i < kMaxChannels; ++i) cameraNames_[i] = table.names[i];
  availableMask_ = table.availableMask;
  if (clamped) {
    // Written directly because state_ is held here and Fail would lock it again. The call still
    // returns SDR_OK, so this text is a warning.
    lastError_ = "the recorder announced more than 32 channels; 32 are used";
  } else if (!haveConfig) {
    lastError_ = "the recorder sent no configuration: no channel is available";
  }
  return SDR_OK;
}

// Checks what the command texts cannot carry. Words are separated by blanks, so a blank, line end
// or zero inside the user name would shift or cut the fields after it.
bool CRecorderSession::CredentialsFit(const std::string& user, const std::string& password64, bool push) {
  if (password64.size() > kMaxPasswordBase64) {
    Fail("the password is too long (at most 255 characters once encoded)");
    return false;
  }
  // The length of 5 is given explicitly so that the zero character belongs to the set; a plain
  // literal would end before it.
  if (user.empty() || user.find_first_of(std::string(" \t\r\n\0", 5)) != std::string::npos) {
    Fail("the user name must be one word");
    return false;
  }
  // The stream-open block keeps the channel selection at byte 64: the
  // command with the credentials must end before it.
  if (push && VideoOpenText(user, password64, false).size() + 1 > kSelectionOffset) {
    Fail("user name and password are too long for the recorder's login block");
    return false;
  }
  return true;
}

void CRecorderSession::WipeCredentials() {
  std::lock_guard<std::mutex> guard(state_);
  keydialog::SecureWipe(password64_);
  keydialog::SecureWipe(user_);
}

// Takes no lock itself: the caller must hold state_, as Login does. A stream id of -1 is also what
// a login reply without ids gives.
void CRecorderSession::ResetChannels() {
  streamId1_ = -1;
  streamId2_ = -1;
  for (ChannelState& channel : channels_) channel = ChannelState();
}

// Both kinds send one request and read a 128-byte reply. A push login uses its connection for this
// exchange alone and drops it, while a pull login keeps the connection as video_ for the frames
// that follow. Credentials and rights are stored only after the recorder accepts, so a refused
// login leaves the earlier ones in place.
int CRecorderSession::Login(const std::string& user, const std::string& password, bool push) {
  std::string password64 = Base64Encode(password, Base64Padding::kNone);
  if (!CredentialsFit(user, password64, push)) {
    keydialog::SecureWipe(password64);
    Message(SDR_LOGIN_REFUSED);
    return SDR_LOGIN_REFUSED;
  }
  // A pull login replaces the video connection, so the thread working on the old one must end
  // first. This comes after the credential check, so unusable credentials do not stop a running
  // stream; a failed connection does leave it stopped.
  if (!push) StopVideoThread();
  std::shared_ptr<Socket> socket = OpenConnection();
  if (socket == nullptr) {
    keydialog::SecureWipe(password64);
    Message(SDR_CONNECT_FAILED);
    return SDR_CONNECT_FAILED;
  }
  std::vector<uint8_t> request;
  if (push) {
    // A push login sends a full zero-filled 128-byte block, while a pull login sends just the
    // characters, without a terminator.
    request.assign(kLoginBlockSize, 0);
    FillBlock(request.data(), request.size(), VideoOpenText(user, password64, true), kLoginBlockSize);
  } else {
    const std::string text = VideoStartText(user, password64);
    request.assign(text.begin(), text.end());
  }
  uint8_t reply[kLoginReplySize];
  NetStatus status = WriteAll(*socket, request.data(), request.size(), ReplyBounds());
  // The request holds the encoded password, so it is wiped before the write status is looked at,
  // on success and failure alike.
  keydialog::SecureWipe(request.data(), request.size());
  if (status == NetStatus::kOk) status = ReadExact(*socket, reply, sizeof reply, ReplyBounds());
  PushLoginReply pushReply;
  PullLoginReply pullReply;
  // The status is tested first because reply is not filled when writing or reading failed.
  const bool accepted = status == NetStatus::kOk && (push ? ParsePushLoginReply(reply, sizeof reply, pushReply)
                                                          : ParsePullLoginReply(reply, sizeof reply, pullReply));
  if (!accepted) {
    socket->Abort();
    keydialog::SecureWipe(password64);
    Fail(status != NetStatus::kOk ? std::string("login: ") + NetStatusText(status) : "the recorder refused the login");
    Message(SDR_LOGIN_REFUSED);
    return SDR_LOGIN_REFUSED;
  }
  {
    std::lock_guard<std::mutex> guard(state_);
    // The old values are wiped before the assignment, which could otherwise move to a new buffer
    // and release the old text unwiped.
    keydialog::SecureWipe(user_);
    keydialog::SecureWipe(password64_);
    user_ = user;
    password64_ = password64;
    if (push) {
      ptzRights_ = pushReply.ptzRights;
      channelRights_ = pushReply.channelRights;
      userRight_ = pushReply.userRight;
      accessTime_ = pushReply.accessTime;
    } else {
      ptzRights_ = pullReply.ptzRights;
      channelRights_ = pullReply.channelRights;
      userRight_ = pullReply.userRight;
      accessTime_ = pullReply.accessTime;
    }
    ResetChannels();
  }
  keydialog::SecureWipe(password64);
  if (push) {
    socket->Abort();
  } else {
    std::lock_guard<std::mutex> guard(connections_);
    // The old connection is aborted before it is replaced, so a copy held elsewhere does not keep
    // it in use.
    if (video_ != nullptr) video_->Abort();
    video_ = socket;
  }
  Message(SDR_LOGIN_OK);
  return SDR_LOGIN_OK;
}

// Checks credentials through a one-shot transaction without storing them or reporting a message.
// The recorder must answer OK with a number other than zero: "OK 1" gives SDR_LOGIN_OK, "OK 0" and
// "OK" give 0.
int CRecorderSession::PseudoLogin(const std::string& user, const std::string& password) {
  std::string password64 = Base64Encode(password, Base64Padding::kNone);
  if (!CredentialsFit(user, password64, false)) {
    keydialog::SecureWipe(password64);
    return 0;
  }
  std::string text = ConnectText(user, password64);
  keydialog::SecureWipe(password64);
  bool ok = false;
  const std::vector<uint8_t> reply = Transaction(text.data(), text.size(), kConnectReplyCapacity, ok);
  keydialog::SecureWipe(text);
  if (!ok || !StartsWithOk(reply.data(), reply.size())) return 0;
  const ScannedReply scanned = ScanReply(reply.data(), reply.size(), 1);
  return scanned.count == 1 && scanned.numbers[0] != 0 ? SDR_LOGIN_OK : 0;
}

// A result of 0 can mean a failed query, a refusal, a missing or too large number, or a real 0;
// only for a failed transaction does LastError hold a reason. The command is sent with its
// terminating zero.
int CRecorderSession::QueryService(const std::string& name) {
  const std::string text = "QUERYSERVICE " + name;
  bool ok = false;
  const std::vector<uint8_t> reply = Transaction(text.c_str(), text.size() + 1, kQueryReplyCapacity, ok);
  if (!ok || !StartsWithOk(reply.data(), reply.size())) return 0;
  const ScannedReply scanned = ScanReply(reply.data(), reply.size(), 1);
  return scanned.count == 1 && scanned.numbers[0] >= INT32_MIN && scanned.numbers[0] <= INT32_MAX
             ? int(scanned.numbers[0])
             : 0;
}

// Opens the PTZ connection on first use and keeps it; a later call for another channel sends a new
// PTZ_Connect over the same one. Missing rights are refused before any traffic and without a
// message callback.
int CRecorderSession::PtzConnect(int channel) {
  {
    std::lock_guard<std::mutex> guard(state_);
    // The range is tested before the shift, since shifting a 32-bit value by 32 or more is
    // undefined. With rights of 5, channels 0 and 2 pass and channel 1 does not.
    if (channel < 0 || channel >= kMaxChannels || ((ptzRights_ >> channel) & 1) == 0) {
      lastError_ = "no PTZ rights for channel " + std::to_string(channel);
      return SDR_PTZ_FAILED;
    }
  }
  std::shared_ptr<Socket> socket;
  {
    std::lock_guard<std::mutex> guard(connections_);
    socket = ptz_;
  }
  if (socket == nullptr) {
    socket = OpenConnection();
    if (socket == nullptr) {
      Message(SDR_PTZ_FAILED);
      return SDR_PTZ_FAILED;
    }
    std::lock_guard<std::mutex> guard(connections_);
    ptz_ = socket;
  }
  const std::string text = "PTZ_Connect " + std::to_string(int(uint16_t(channel)));
  uint8_t reply[kPtzReplySize];
  NetStatus status = WriteAll(*socket, text.c_str(), text.size() + 1, ReplyBounds());
  if (status == NetStatus::kOk) status = ReadExact(*socket, reply, sizeof reply, ReplyBounds());
  if (status != NetStatus::kOk || !StartsWithOk(reply, sizeof reply)) {
    Fail(status != NetStatus::kOk ? std::string("PTZ: ") + NetStatusText(status) : "the recorder refused PTZ");
    // After a failure part of a reply may still be on its way, and the next command would read it
    // as its own answer. Dropping the connection makes the next PtzConnect start with a fresh one.
    CloseConnection(ptz_);
    {
      std::lock_guard<std::mutex> guard(state_);
      ptzConnected_ = false;
    }
    Message(SDR_PTZ_FAILED);
    return SDR_PTZ_FAILED;
  }
  const ScannedReply scanned = ScanReply(reply, sizeof reply, 2);
  {
    std::lock_guard<std::mutex> guard(state_);
    ptzStatus_ = {scanned.count > 0 ? int(int32_t(scanned.numbers[0])) : 0,
                  scanned.count > 1 ? int(int32_t(scanned.numbers[1])) : 0};
    ptzConnected_ = true;
  }
  Message(SDR_PTZ_CONNECTED);
  return SDR_PTZ_CONNECTED;
}

// Returns SDR_OK in every case, also for an unknown type or without a connection. A failed write
// shows only through LastError and PtzConnected. No reply is read, so commands can follow one
// another without waiting for the recorder.
int CRecorderSession::PtzControl(int type, int a, int b) {
  (void)b;
  const std::string text = PtzCommandText(type, a);
  std::shared_ptr<Socket> socket;
  {
    std::lock_guard<std::mutex> guard(connections_);
    socket = ptz_;
  }
  if (text.empty() || socket == nullptr || !PtzConnected()) return SDR_OK;
  if (WriteAll(*socket, text.c_str(), text.size() + 1, ReplyBounds()) != NetStatus::kOk) {
    Fail("PTZ command not sent");
    CloseConnection(ptz_);
    std::lock_guard<std::mutex> guard(state_);
    ptzConnected_ = false;
  }
  return SDR_OK;
}

void CRecorderSession::PtzDisconnect() {
  std::shared_ptr<Socket> socket;
  {
    std::lock_guard<std::mutex> guard(connections_);
    socket = ptz_;
  }
  // The farewell is sent only after an accepted PTZ_Connect. Its result is ignored because the
  // connection is closed either way.
  if (socket != nullptr && PtzConnected()) {
    static const char kDisconnect[] = "PTZ_DisConnect";
    // sizeof counts the terminating zero, so 15 bytes are sent, in line with the other PTZ
    // commands.
    WriteAll(*socket, kDisconnect, sizeof kDisconnect, ReplyBounds());
  }
  CloseConnection(ptz_);
  std::lock_guard<std::mutex> guard(state_);
  ptzConnected_ = false;
}

bool CRecorderSession::PtzConnected() const {
  std::lock_guard<std::mutex> guard(state_);
  return ptzConnected_;
}

std::array<int, 2> CRecorderSession::PtzStatus() const {
  std::lock_guard<std::mutex> guard(state_);
  return ptzStatus_;
}

// Afterwards SetConfig and RealTimeAdjust fail until GetConfig has opened a new connection.
void CRecorderSession::CloseConfig() { CloseConnection(config_); }

// config must have room for kConfigSize bytes. It, model and number are written only on success.
// The connection stays open afterwards, because SetConfig and RealTimeAdjust work over it.
bool CRecorderSession::GetConfig(uint8_t* config, int& model, int& number) {
  std::shared_ptr<Socket> socket;
  {
    std::lock_guard<std::mutex> guard(connections_);
    socket = config_;
  }
  if (socket == nullptr) {
    socket = OpenConnection();
    if (socket == nullptr) return false;
    std::lock_guard<std::mutex> guard(connections_);
    config_ = socket;
  }
  std::string text;
  {
    std::lock_guard<std::mutex> guard(state_);
    // The credentials are those of the last accepted login. The text is a private copy, so the
    // lock is not held during the exchange, and it is wiped right after sending.
    text = GetConfigText(user_, password64_);
  }
  std::vector<uint8_t> reply(kConfigReplySize);
  NetStatus status = WriteAll(*socket, text.data(), text.size(), ReplyBounds());
  keydialog::SecureWipe(text);
  if (status == NetStatus::kOk) status = ReadExact(*socket, reply.data(), reply.size(), ReplyBounds());
  int modelIndex = -1;
  int configNumber = 0;
  // The parsers get just the 16-byte text, so configuration bytes are never taken for words or
  // numbers. A model that is not in the table refuses the whole reply.
  const bool accepted = status == NetStatus::kOk && StartsWithOk(reply.data(), kConfigTextSize) &&
                        ParseConfigReply(reply.data(), kConfigTextSize, modelIndex, configNumber);
  if (!accepted) {
    Fail(status != NetStatus::kOk ? std::string("configuration: ") + NetStatusText(status)
                                  : "the recorder refused the configuration or named an unknown model");
    CloseConfig();
    return false;
  }
  model = modelIndex;
  number = configNumber;
  std::memcpy(config, reply.data() + kConfigTextSize, kConfigSize);
  return true;
}

// Needs the connection that GetConfig opened and closes it at the end, so each write has to be
// preceded by another read. No answer is awaited: true means the bytes were sent, not that the
// recorder applied them.
bool CRecorderSession::SetConfig(const uint8_t* config) {
  std::shared_ptr<Socket> socket;
  {
    std::lock_guard<std::mutex> guard(connections_);
    socket = config_;
  }
  if (socket == nullptr) {
    Fail("the configuration was not read first");
    return false;
  }
  std::vector<uint8_t> message(kConfigReplySize, 0);
  // Copies the nine letters without their zero; the zero-filled message supplies it. The
  // configuration then starts at byte 16, as in the GETCONFIG reply.
  std::memcpy(message.data(), "SETCONFIG", 9);
  std::memcpy(message.data() + kConfigTextSize, config, kConfigSize);
  const NetStatus status = WriteAll(*socket, message.data(), message.size(), ReplyBounds());
  {
    std::lock_guard<std::mutex> guard(state_);
    // Built under the lock because it depends on channelCount_, which a Connect on another thread
    // may change.
    const ChannelTable table = ReadChannelTable(config, channelCount_);
    for (int i = 0; i < kMaxChannels; ++i) cameraNames_[i] = table.names[i];
    availableMask_ = table.availableMask;
  }
  CloseConfig();
  if (status != NetStatus::kOk) {
    Fail(std::string("configuration not sent: ") + NetStatusText(status));
    return false;
  }
  return true;
}

// Without a configuration connection it returns false and leaves LastError as it was. A failed
// write closes the connection, so GetConfig must run again.
bool CRecorderSession::RealTimeAdjust(int a, int b, int c) {
  std::shared_ptr<Socket> socket;
  {
    std::lock_guard<std::mutex> guard(connections_);
    socket = config_;
  }
  if (socket == nullptr) return false;
  const std::string text = RealTimeAdjustText(a, b, c);
  if (WriteAll(*socket, text.c_str(), text.size() + 1, ReplyBounds()) != NetStatus::kOk) {
    Fail("adjustment not sent");
    CloseConfig();
    return false;
  }
  return true;
}

// Ends streams and connections but keeps the address, credentials, rights and channel table, so
// the getters still answer and a later call can open connections again.
void CRecorderSession::Disconnect() {
  // The threads end before the decoders they use are closed.
  StopVideoThread();
  StopAudioThread();
  audioDecoder_.Close();
  for (CChannelDecoder& decoder : decoders_) decoder.Close();
  PtzDisconnect();
  CloseConfig();
  CloseConnection(video_);
  CloseConnection(audio_);
}

std::string CRecorderSession::ServerKind() const {
  std::lock_guard<std::mutex> guard(state_);
  return serverKind_;
}

int CRecorderSession::ChannelCount() const {
  std::lock_guard<std::mutex> guard(state_);
  return channelCount_;
}

// A channel outside 0 to 31 gives an empty name, the same as a channel without one.
std::string CRecorderSession::CameraName(int channel) const {
  std::lock_guard<std::mutex> guard(state_);
  return channel >= 0 && channel < kMaxChannels ? cameraNames_[channel] : std::string();
}

// The mask is 0 after a Connect that got no complete configuration.
uint32_t CRecorderSession::AvailableMask() const {
  std::lock_guard<std::mutex> guard(state_);
  return availableMask_;
}

uint32_t CRecorderSession::ChannelRights() const {
  std::lock_guard<std::mutex> guard(state_);
  return channelRights_;
}

uint32_t CRecorderSession::PtzRights() const {
  std::lock_guard<std::mutex> guard(state_);
  return ptzRights_;
}

int32_t CRecorderSession::UserRight() const {
  std::lock_guard<std::mutex> guard(state_);
  return userRight_;
}

int32_t CRecorderSession::AccessTime() const {
  std::lock_guard<std::mutex> guard(state_);
  return accessTime_;
}

// Tells whether the session holds a connection; the socket itself is not tested, so this can stay
// true after the recorder has closed its end.
bool CRecorderSession::VideoConnectionOpen() const {
  std::lock_guard<std::mutex> guard(connections_);
  return video_ != nullptr;
}

}  // namespace sdk
