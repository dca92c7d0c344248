/*
 * Plays a recorder over real sockets so that client code can be tested against scripted frames,
 * audio, replies and faults. An accept thread gives each connection its own thread, where Serve
 * picks a session routine by the first bytes and runs it until the client leaves, the work is done
 * or the recorder stops. Sessions log commands, received bytes and the channel selection under
 * lock_, and tests read copies or wait on changed_. Stop() or the end of the configured lifetime
 * makes Running() false, which the session loops check.
 */
#include "sdk/testing/fake_recorder.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "base/endian.h"
#include "sdk/base64.h"

namespace sdk::testing {

namespace {

using Clock = std::chrono::steady_clock;

// The steady clock does not jump when the system time is set, so deadlines built on it hold.
int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count();
}

constexpr int kFirstBytesWaitMs = 2000;
// A client that pauses longer than this in the middle of a text command has it taken as two.
constexpr int kTextQuietMs = 3;

// Pads with zeros or cuts to exactly size bytes. Text that fills the block leaves no terminating
// zero.
std::vector<uint8_t> Block(const std::string& text, size_t size) {
  std::vector<uint8_t> block(size, 0);
  std::memcpy(block.data(), text.data(), std::min(text.size(), size));
  return block;
}

// Stops at the first zero, at limit bytes or at the end of the data, so a padded block gives back
// just its text.
std::string TextOf(const std::vector<uint8_t>& bytes, size_t from = 0, size_t limit = SIZE_MAX) {
  std::string text;
  for (size_t i = from; i < bytes.size() && i - from < limit && bytes[i] != 0; ++i) text += char(bytes[i]);
  return text;
}

}  // namespace

// Held by both the connection list and the serving thread, so the record outlives the session. The
// record is guarded by lock_; gone is used only by the serving thread.
struct FakeRecorder::Link {
  std::unique_ptr<Socket> socket;
  Connection record;
  bool gone = false;  // the client closed, or the connection failed
};

// Names past kMaxChannels are ignored, and a long name is cut so that its last byte stays zero.
// Bit i of the mask sets both flags of channel i: 0x5 makes channels 0 and 2 available. Channels
// without a name keep zero flags whatever the mask says.
std::vector<uint8_t> MakeConfig(const std::vector<std::string>& names, uint32_t availableMask) {
  std::vector<uint8_t> config(kConfigSize, 0);
  for (size_t i = 0; i < names.size() && i < size_t(kMaxChannels); ++i) {
    uint8_t* channel = config.data() + kConfigChannelStride * i;
    std::memcpy(channel + kConfigNameOffset, names[i].data(), std::min(names[i].size(), kConfigNameBytes - 1));
    const bool available = (availableMask >> i) & 1;
    base::StoreLe32(channel + kConfigFlag1Offset, available ? 1 : 0);
    base::StoreLe32(channel + kConfigFlag2Offset, available ? 1 : 0);
  }
  return config;
}

// Lays out the length text, the frame info and the payload in that order. The announced number
// counts the whole packet, headers included, while info.length is overwritten with the payload
// size alone, so a test need not fill it in.
std::vector<uint8_t> MakeVideoPacket(const char* word, const FakeFrame& frame) {
  storage::FrameInfo info = frame.info;
  info.length = uint32_t(frame.payload.size());
  const size_t n = kFramePacketHeaderSize + frame.payload.size();
  std::vector<uint8_t> packet(n, 0);
  const std::string text = std::string(word) + " " + std::to_string(n);
  std::memcpy(packet.data(), text.data(), std::min(text.size(), kPacketTextSize - 1));
  storage::SerializeFrameInfo(info, packet.data() + kPacketTextSize);
  if (!frame.payload.empty())
    std::memcpy(packet.data() + kFramePacketHeaderSize, frame.payload.data(), frame.payload.size());
  return packet;
}

FakeRecorder::FakeRecorder(FakeRecorderOptions options, Network& network)
    : options_(std::move(options)), network_(network) {
  // An options object with no config, or one of another size, gets four available cameras, since
  // the sessions send the block at its fixed size.
  if (options_.config.size() != kConfigSize) options_.config = MakeConfig({"CAM1", "CAM2", "CAM3", "CAM4"}, 0xF);
}

FakeRecorder::~FakeRecorder() { Stop(); }

bool FakeRecorder::Start(std::string& error) {
  NetError netError;
  listener_ = network_.Listen(0, netError);
  if (listener_ == nullptr) {
    error = netError.text;
    return false;
  }
  // The port and the deadline are set before the thread starts because AcceptLoop reads the
  // deadline through Running() at once.
  port_ = listener_->Port();
  deadline_ = NowMs() + options_.lifetimeMs;
  acceptThread_ = std::thread([this] { AcceptLoop(); });
  return true;
}

// May be called more than once, as the destructor does after an explicit stop: the second time
// there is no thread left to join.
void FakeRecorder::Stop() {
  stopping_ = true;
  changed_.notify_all();
  if (listener_ != nullptr) listener_->Abort();
  // Once the accept thread has ended, no further link or thread can be added, so the lists taken
  // below are complete.
  if (acceptThread_.joinable()) acceptThread_.join();
  std::vector<std::thread> threads;
  {
    std::lock_guard<std::mutex> guard(lock_);
    for (auto& link : links_) link->socket->Abort();
    // The threads are moved out and joined without the lock, because a session may need lock_ to
    // log before it can finish. Joining under it would deadlock.
    threads.swap(linkThreads_);
  }
  for (auto& t : threads) t.join();
}

bool FakeRecorder::Running() const { return !stopping_ && NowMs() < deadline_; }

// Sleeps for ms unless Stop() is called. Other notifications on changed_ only recheck the flag and
// do not shorten the wait.
void FakeRecorder::Pause(int ms) {
  std::unique_lock<std::mutex> guard(lock_);
  changed_.wait_for(guard, std::chrono::milliseconds(ms), [this] { return stopping_.load(); });
}

void FakeRecorder::AcceptLoop() {
  while (Running()) {
    NetStatus status;
    // The short wait lets the loop notice the deadline even when no client comes.
    std::unique_ptr<Socket> socket = listener_->Accept(20, status);
    if (socket == nullptr) {
      if (status == NetStatus::kAborted || status == NetStatus::kError) break;
      continue;
    }
    auto link = std::make_shared<Link>();
    link->socket = std::move(socket);
    std::lock_guard<std::mutex> guard(lock_);
    // Finished links stay in links_ so that Connections() can report them. The limit therefore
    // counts connections accepted so far, not open ones.
    if (links_.size() >= 512) {
      link->socket->Abort();
      continue;
    }
    links_.push_back(link);
    ++openConnections_;
    // The lambda holds its own shared pointer to the link. The abort after Serve ends the
    // connection whichever way the session returned, and the count drops before waiters are woken.
    linkThreads_.emplace_back([this, link] {
      Serve(link);
      link->socket->Abort();
      --openConnections_;
      changed_.notify_all();
    });
  }
}

std::vector<FakeRecorder::Connection> FakeRecorder::Connections() const {
  std::lock_guard<std::mutex> guard(lock_);
  std::vector<Connection> out;
  for (const auto& link : links_) out.push_back(link->record);
  return out;
}

std::vector<std::string> FakeRecorder::Commands() const {
  std::lock_guard<std::mutex> guard(lock_);
  return commands_;
}

std::vector<uint8_t> FakeRecorder::LastSetConfig() const {
  std::lock_guard<std::mutex> guard(lock_);
  return lastSetConfig_;
}

// The condition runs without lock_ held, so it may call Commands() or Connections(), which take
// that lock themselves. The 5 ms wait limits the delay when a change is notified between the test
// and the wait. With ms at 0 the condition is still tried once.
bool FakeRecorder::WaitUntil(const std::function<bool()>& condition, int ms) {
  const auto until = Clock::now() + std::chrono::milliseconds(ms);
  while (!condition()) {
    if (Clock::now() >= until) return false;
    std::unique_lock<std::mutex> guard(lock_);
    changed_.wait_for(guard, std::chrono::milliseconds(5));
  }
  return true;
}

void FakeRecorder::Log(const std::string& command) {
  {
    std::lock_guard<std::mutex> guard(lock_);
    commands_.push_back(command);
  }
  changed_.notify_all();
}

bool FakeRecorder::SendBytes(Link& link, const void* data, size_t size) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  if (!options_.oneByteAtATime) return link.socket->Send(p, size, 2000) == NetStatus::kOk;
  // Sending single bytes makes the client put messages together from small pieces. Running() is
  // checked for each so that a long packet does not hold up Stop().
  for (size_t i = 0; i < size; ++i) {
    if (!Running() || link.socket->Send(p + i, 1, 2000) != NetStatus::kOk) return false;
  }
  return true;
}

// Appends received bytes until buffer holds at least atLeast bytes.
bool FakeRecorder::ReadMore(Link& link, std::vector<uint8_t>& buffer, size_t atLeast, int waitMs) {
  uint8_t chunk[16384];
  // The limit covers the whole call, not each piece. A buffer that already holds enough returns
  // true without touching the socket.
  const int64_t until = NowMs() + waitMs;
  while (buffer.size() < atLeast) {
    if (!Running() || link.gone || NowMs() >= until) return false;
    size_t got = 0;
    const NetStatus status = link.socket->Receive(chunk, sizeof chunk, got, 20);
    // Receiving in 20 ms slices lets the loop recheck the deadline and Running().
    if (status == NetStatus::kTimeout) continue;
    if (status != NetStatus::kOk) {
      link.gone = true;
      return false;
    }
    // A piece may bring more than was asked for. The surplus stays in the buffer, so callers must
    // expect bytes of a following message there.
    buffer.insert(buffer.end(), chunk, chunk + got);
    std::lock_guard<std::mutex> guard(lock_);
    link.record.received.insert(link.record.received.end(), chunk, chunk + got);
  }
  return true;
}

// A text command comes without a terminator: whatever arrives until the
// connection is quiet for a moment belongs to it.
void FakeRecorder::ReadQuiet(Link& link, std::vector<uint8_t>& buffer) {
  uint8_t chunk[4096];
  // There is no result to check: a lost connection shows only in link.gone, and the bytes read
  // before it stay in the buffer.
  while (!link.gone) {
    size_t got = 0;
    const NetStatus status = link.socket->Receive(chunk, sizeof chunk, got, kTextQuietMs);
    if (status == NetStatus::kTimeout) return;
    if (status != NetStatus::kOk) {
      link.gone = true;
      return;
    }
    buffer.insert(buffer.end(), chunk, chunk + got);
    std::lock_guard<std::mutex> guard(lock_);
    link.record.received.insert(link.record.received.end(), chunk, chunk + got);
  }
}

bool FakeRecorder::CredentialsMatch(const std::string& user, const std::string& password64) const {
  // The client sends the password as unpadded Base64, so "ab" must arrive as "YWI", not "YWI=".
  return user == options_.user && password64 == Base64Encode(options_.password, Base64Padding::kNone);
}

void FakeRecorder::Serve(std::shared_ptr<Link> link) {
  std::vector<uint8_t> head;
  // Four bytes are enough to begin with, as the shortest prefix below, "TALV", has that length.
  if (!ReadMore(*link, head, 4, kFirstBytesWaitMs)) return;
  std::string word;
  for (uint8_t c : head) word += char(c);
  const struct {
    const char* prefix;
    void (FakeRecorder::*serve)(Link&, std::vector<uint8_t>&);
  } kKinds[] = {
      {"TALV", &FakeRecorder::Transaction},        {"GET_VIDEO_OPEN", &FakeRecorder::VideoOpen},
      {"GET_VIDEO_SET", &FakeRecorder::VideoSet},  {"GET_VIDEO_START", &FakeRecorder::PullSession},
      {"GET_AUDIO", &FakeRecorder::AudioSession},  {"PTZ_Connect", &FakeRecorder::PtzSession},
      {"GETCONFIG", &FakeRecorder::ConfigSession},
  };
  // Every first command arrives in one piece from the client.
  ReadQuiet(*link, head);
  // No prefix in the table begins another, so the order of the entries does not matter. The bytes
  // read so far are passed on, as they are part of the session's first message.
  for (const auto& kind : kKinds) {
    const size_t n = std::strlen(kind.prefix);
    if (head.size() >= n && std::memcmp(head.data(), kind.prefix, n) == 0) {
      {
        std::lock_guard<std::mutex> guard(lock_);
        link->record.kind = kind.prefix;
      }
      (this->*kind.serve)(*link, head);
      return;
    }
  }
  Log("unknown connection");
}

// Serves one framed command: the header names the payload size, the command is answered, and the
// connection is done.
void FakeRecorder::Transaction(Link& link, std::vector<uint8_t>& head) {
  if (!ReadMore(link, head, kTalvHeaderSize, 2000)) return;
  const ScannedReply talv = ScanReply(head.data(), kTalvHeaderSize, 1);
  // The upper bound limits how much a wrong header can make this read. For a bad count the
  // connection ends without a reply or a log entry.
  if (talv.count != 1 || talv.numbers[0] <= 0 || talv.numbers[0] > 65536) return;
  if (!ReadMore(link, head, kTalvHeaderSize + size_t(talv.numbers[0]), 2000)) return;
  const std::string command = TextOf(head, kTalvHeaderSize, size_t(talv.numbers[0]));
  Log(command);
  // The command is logged before the silence, so a test can see that it arrived while the client
  // waits for an answer. The connection is held open until the recorder stops.
  if (options_.silentReplies) {
    while (Running()) Pause(20);
    return;
  }
  std::vector<uint8_t> answer;
  auto text = [&answer](const std::string& s) { answer.assign(s.begin(), s.end()); };
  std::string words[3];
  const int n = ScanWords(reinterpret_cast<const uint8_t*>(command.data()), command.size(), words, 3);
  if (command == "CHECK_SERVER_VERSION") {
    text("OK " + options_.version);
  } else if (command == "GET_NCHANNEL") {
    text("OK " + std::to_string(options_.channelCount));
  } else if (command == "GET_CONFIG") {
    // This answer is a text block padded to kConfigTextSize with the binary configuration behind
    // it; the other answers are plain text.
    answer = Block("OK", kConfigTextSize);
    answer.insert(answer.end(), options_.config.begin(), options_.config.end());
  } else if (n >= 1 && words[0] == "QUERYSERVICE") {
    text("OK " + std::to_string(options_.queryServiceValue));
  } else if (n == 3 && words[0] == "CONNECT") {
    text(CredentialsMatch(words[1], words[2]) ? "OK 1" : "NO 0");
  } else {
    text("ERR unknown");
  }
  // The header counts the answer's bytes, so "OK 1" travels behind "OK 4". A refused login still
  // has an OK header; the refusal is in the answer itself.
  std::vector<uint8_t> reply = Block("OK " + std::to_string(answer.size()), kTalvHeaderSize);
  reply.insert(reply.end(), answer.begin(), answer.end());
  SendBytes(link, reply.data(), reply.size());
  // The client closes; wait for it, so every byte it sends is recorded.
  std::vector<uint8_t> rest;
  ReadMore(link, rest, 1, 500);
}

// Handles two uses of the same block: a login, which gets only the reply, and a stream opening,
// which goes on to push video.
void FakeRecorder::VideoOpen(Link& link, std::vector<uint8_t>& head) {
  if (!ReadMore(link, head, kLoginBlockSize, 2000)) return;
  const std::string text = TextOf(head, 0, kLoginBlockSize);
  Log(text);
  if (options_.silentReplies) {
    while (Running()) Pause(20);
    return;
  }
  std::string words[3];
  // A trailing space in the text marks the login form. TextOf stops at the first zero, so padding
  // does not hide it.
  const bool login = !text.empty() && text.back() == ' ';
  const bool ok = ScanWords(head.data(), kLoginBlockSize, words, 3) == 3 && CredentialsMatch(words[1], words[2]);
  char reply[128];
  if (ok) {
    // The two stream ids sent here are what VideoSet later compares. The pull login's reply has
    // the same fields without them.
    std::snprintf(reply, sizeof reply, "OK %d %d %d %d %d %d", int32_t(options_.ptzRights), options_.streamId1,
                  options_.streamId2, int32_t(options_.channelRights), options_.userRight, options_.accessTime);
  } else {
    std::snprintf(reply, sizeof reply, "NO access");
  }
  const std::vector<uint8_t> block = Block(reply, kLoginReplySize);
  if (!SendBytes(link, block.data(), block.size()) || !ok) return;
  if (login) {
    std::vector<uint8_t> rest;
    ReadMore(link, rest, 1, 500);
    return;
  }
  {
    // The selection is stored before the push starts. It is shared by the whole recorder, so a
    // GET_VIDEO_SET on another connection can change what this stream sends.
    std::lock_guard<std::mutex> guard(lock_);
    std::memcpy(selection_, head.data() + kSelectionOffset, kSelectionSize);
  }
  PushLoop(link);
}

void FakeRecorder::VideoSet(Link& link, std::vector<uint8_t>& head) {
  if (!ReadMore(link, head, kVideoSetBlockSize, 2000)) return;
  Log(TextOf(head, 0, kVideoSetSelectionOffset));
  const ScannedReply ids = ScanReply(head.data(), kVideoSetSelectionOffset, 2);
  // A request with other stream ids is logged but changes nothing. The client gets no reply in
  // either case.
  if (ids.count == 2 && ids.numbers[0] == options_.streamId1 && ids.numbers[1] == options_.streamId2) {
    std::lock_guard<std::mutex> guard(lock_);
    std::memcpy(selection_, head.data() + kVideoSetSelectionOffset, kSelectionSize);
  }
  changed_.notify_all();
  std::vector<uint8_t> rest;
  ReadMore(link, rest, 1, 500);
}

// Returns a copy of the current choice. PushLoop asks again before each packet, so a new selection
// takes effect from the next one.
std::vector<int> FakeRecorder::SelectedChannels() {
  std::lock_guard<std::mutex> guard(lock_);
  std::vector<int> channels;
  for (int i = 0; i < int(kSelectionSize); ++i)
    if (selection_[i] != 0) channels.push_back(i);
  return channels;
}

// The cursor belongs to the session, so each connection starts at a channel's first frame. Three
// looping frames give 0, 1, 2, 0; without looping, null follows the third. The pointer leads into
// options_, so the frame is not copied here.
const FakeFrame* FakeRecorder::NextFrame(int channel, std::map<int, size_t>& cursor) {
  auto it = options_.frames.find(channel);
  if (it == options_.frames.end() || it->second.empty()) return nullptr;
  size_t& k = cursor[channel];
  if (k >= it->second.size()) {
    if (!options_.loopFrames) return nullptr;
    k = 0;
  }
  return &it->second[k++];
}

bool FakeRecorder::SendPacket(Link& link, const char* word, const FakeFrame& frame, Fault fault) {
  std::vector<uint8_t> packet = MakeVideoPacket(word, frame);
  // Rewrites only the length text. Clearing the field first keeps digits of a longer number from
  // showing behind a shorter one.
  auto announce = [&](int64_t n) {
    std::memset(packet.data(), 0, kPacketTextSize);
    const std::string text = std::string(word) + " " + std::to_string(n);
    std::memcpy(packet.data(), text.data(), std::min(text.size(), kPacketTextSize - 1));
  };
  switch (fault) {
    case Fault::kNone:
      break;
    case Fault::kLengthAboveLimit:
      // One byte over the limit is enough to be refused. At most 64 bytes are really sent.
      announce(int64_t(kMaxVideoPacket) + 1);
      packet.resize(std::min(packet.size(), size_t(64)));
      break;
    case Fault::kLengthBelowHeader:
      // Here the announced and the sent sizes agree, so a reader that drops the packet finds the
      // next one where it should be.
      announce(100);
      packet.resize(100);
      break;
    case Fault::kNegativeLength:
      announce(-5);
      packet.resize(kPushMessageSize);
      break;
    case Fault::kPayloadBeyond:
      // The announced total stays true; the contradiction is inside the frame info, which now
      // claims 5,000 bytes more than the payload has.
      base::StoreLe32(packet.data() + kPacketTextSize + 8, uint32_t(frame.payload.size() + 5000));
      break;
    case Fault::kLyingHeader:
      // The packet is sent at its real size, so a reader waiting for the other 1,000 bytes takes
      // them from whatever follows, or waits in vain.
      announce(int64_t(packet.size()) + 1000);
      break;
    case Fault::kCloseMidPacket:
      // Returning false ends the session, so nothing follows the half packet.
      SendBytes(link, packet.data(), packet.size() / 2);
      link.socket->Abort();
      return false;
    case Fault::kSilence:
      while (Running()) Pause(20);
      return false;
  }
  if (!SendBytes(link, packet.data(), packet.size())) return false;
  // Packets sent with a fault count too, as long as their bytes went out.
  ++videoPackets_;
  changed_.notify_all();
  return true;
}

void FakeRecorder::PushLoop(Link& link) {
  std::map<int, size_t> cursor;
  size_t turn = 0;
  // Only a packet that was sent advances the count, so rounds without a frame do not use up
  // maxVideoPackets.
  for (int sent = 0; sent < options_.maxVideoPackets && Running();) {
    // The client closing its side ends the stream.
    uint8_t probe[64];
    size_t got = 0;
    // A wait of 0 makes this a poll: it notices a closed connection without delaying the stream.
    const NetStatus status = link.socket->Receive(probe, sizeof probe, got, 0);
    if (status == NetStatus::kClosed || status == NetStatus::kError || status == NetStatus::kAborted) return;
    if (status == NetStatus::kOk) {
      std::lock_guard<std::mutex> guard(lock_);
      link.record.received.insert(link.record.received.end(), probe, probe + got);
    }
    // With helloEvery at 3, a HELLO goes out before packets 0, 3 and 6. The stream does not go on
    // until the 32-byte echo is back, and it ends if none comes within two seconds.
    if (options_.helloEvery > 0 && sent % options_.helloEvery == 0) {
      const std::vector<uint8_t> hello = Block("HELLO", kPushMessageSize);
      std::vector<uint8_t> echo;
      if (!SendBytes(link, hello.data(), hello.size()) || !ReadMore(link, echo, kPushMessageSize, 2000)) return;
      Log(echo == hello ? "HELLO echo" : "HELLO bad echo");
    }
    const std::vector<int> channels = SelectedChannels();
    const FakeFrame* frame = nullptr;
    // turn carries over between rounds, so selected channels 1 and 4 alternate. A channel without
    // a frame is passed over, and each is tried at most once per round.
    for (size_t tries = 0; tries < channels.size() && frame == nullptr; ++tries)
      frame = NextFrame(channels[turn++ % channels.size()], cursor);
    if (frame == nullptr) {
      // There may be no selection yet, or the frames may be used up; a short rest avoids a busy
      // loop until that changes.
      Pause(5);
      continue;
    }
    // The fault strikes a single packet, counted from 0.
    const Fault fault = sent == options_.videoFaultAt ? options_.videoFault : Fault::kNone;
    if (!SendPacket(link, "DATA", *frame, fault)) return;
    ++sent;
    if (options_.pushIntervalMs > 0) Pause(options_.pushIntervalMs);
  }
}

void FakeRecorder::PullSession(Link& link, std::vector<uint8_t>& head) {
  // The login text has no fixed size, so it ends where the connection falls quiet.
  ReadQuiet(link, head);
  const std::string login = TextOf(head);
  Log(login);
  if (options_.silentReplies) {
    while (Running()) Pause(20);
    return;
  }
  std::string words[3];
  const bool ok = ScanWords(head.data(), head.size(), words, 3) == 3 && CredentialsMatch(words[1], words[2]);
  char reply[128];
  if (ok) {
    std::snprintf(reply, sizeof reply, "OK %d %d %d %d", int32_t(options_.ptzRights), int32_t(options_.channelRights),
                  options_.userRight, options_.accessTime);
  } else {
    std::snprintf(reply, sizeof reply, "NO access");
  }
  const std::vector<uint8_t> block = Block(reply, kLoginReplySize);
  if (!SendBytes(link, block.data(), block.size()) || !ok) return;
  std::map<int, size_t> cursor;
  std::vector<uint8_t> text;
  for (int sent = 0; sent < options_.maxVideoPackets && Running();) {
    text.clear();
    if (!ReadMore(link, text, 1, 1000)) {
      // A second without a command is not an error; only a lost connection ends the session.
      if (link.gone) return;
      continue;
    }
    ReadQuiet(link, text);
    const std::string command = TextOf(text);
    Log(command);
    if (command == "GET_VIDEO_STOP") return;
    const ScannedReply request = ScanReply(text.data(), text.size(), 3);
    // A command that is not GET_FRAME with three numbers is refused, but the session stays open
    // for the next one.
    if (request.word != "GET_FRAME" || request.count != 3) {
      const std::vector<uint8_t> refuse = Block("ERR", kPacketTextSize);
      if (!SendBytes(link, refuse.data(), refuse.size())) return;
      continue;
    }
    // Only the first number, the channel, decides which frame is sent.
    const FakeFrame* frame = NextFrame(int(request.numbers[0]), cursor);
    if (frame == nullptr) {
      // Having no frame is an ordinary answer, and it does not count towards maxVideoPackets.
      const std::vector<uint8_t> none = Block("OK 0", kPacketTextSize);
      if (!SendBytes(link, none.data(), none.size())) return;
      continue;
    }
    const Fault fault = sent == options_.videoFaultAt ? options_.videoFault : Fault::kNone;
    if (!SendPacket(link, "OK", *frame, fault)) return;
    ++sent;
  }
}

void FakeRecorder::AudioSession(Link& link, std::vector<uint8_t>& head) {
  if (!ReadMore(link, head, kAudioRequestBlockSize, 2000)) return;
  const std::string text = TextOf(head, 0, kAudioRequestBlockSize);
  Log(text);
  if (options_.silentReplies) {
    while (Running()) Pause(20);
    return;
  }
  std::string words[5];
  // The credentials are the fourth and fifth words here, not the second and third as in the other
  // logins.
  const bool ok = ScanWords(head.data(), kAudioRequestBlockSize, words, 5) == 5 && CredentialsMatch(words[3], words[4]);
  const std::vector<uint8_t> reply = Block(ok ? "OK" : "NO", kAudioReplySize);
  if (!SendBytes(link, reply.data(), reply.size()) || !ok) return;
  for (int sent = 0; sent < options_.maxAudioPackets && Running() && !options_.audio.empty(); ++sent) {
    uint8_t probe[64];
    size_t got = 0;
    const NetStatus status = link.socket->Receive(probe, sizeof probe, got, 0);
    if (status == NetStatus::kClosed || status == NetStatus::kError || status == NetStatus::kAborted) return;
    const FakeAudioPacket& packet = options_.audio[size_t(sent) % options_.audio.size()];
    // The announced length includes the header: 320 data bytes behind the 32-byte header give 352.
    int64_t n = int64_t(kAudioHeaderSize + packet.data.size());
    std::vector<uint8_t> bytes(kAudioHeaderSize, 0);
    bytes.insert(bytes.end(), packet.data.begin(), packet.data.end());
    const Fault fault = sent == options_.audioFaultAt ? options_.audioFault : Fault::kNone;
    switch (fault) {
      case Fault::kLengthAboveLimit:
        // Only the number changes; the real bytes still follow the false header.
        n = 70000;
        break;
      case Fault::kLengthBelowHeader:
        n = 20;
        // Just the header is sent, since the announced length leaves no room for data.
        bytes.resize(kAudioHeaderSize);
        break;
      case Fault::kNegativeLength:
        n = -5;
        bytes.resize(kAudioHeaderSize);
        break;
      case Fault::kLyingHeader:
        n += 1000;
        break;
      case Fault::kCloseMidPacket:
        bytes.resize(bytes.size() / 2);
        break;
      case Fault::kSilence:
        while (Running()) Pause(20);
        return;
      // Faults that concern only video fall through to an ordinary packet.
      default:
        break;
    }
    // The header is written after the switch so that it carries the altered length.
    const std::string header = "OD " + std::to_string(n) + " 0 " + std::to_string(packet.codec);
    std::memcpy(bytes.data(), header.data(), std::min(header.size(), kAudioHeaderSize - 1));
    if (!SendBytes(link, bytes.data(), bytes.size())) return;
    if (fault == Fault::kCloseMidPacket) return;
    ++audioPackets_;
    changed_.notify_all();
    if (options_.audioIntervalMs > 0) Pause(options_.audioIntervalMs);
  }
  // After the last packet the connection stays open until the client leaves, so the end of the
  // audio is not taken for a lost connection. Asking for one byte more each time keeps ReadMore
  // waiting.
  std::vector<uint8_t> rest;
  while (Running() && !link.gone) ReadMore(link, rest, rest.size() + 1, 100);
}

void FakeRecorder::PtzSession(Link& link, std::vector<uint8_t>& head) {
  // Commands end with their zero; the first is "PTZ_Connect <channel>".
  size_t start = 0;
  bool connected = false;
  for (int commands = 0; commands < 10000 && Running();) {
    // start marks where the unread part begins, so several commands that arrived together are
    // taken one by one before more is read.
    const auto zero = std::find(head.begin() + long(start), head.end(), uint8_t(0));
    if (zero == head.end()) {
      if (!ReadMore(link, head, head.size() + 1, 1000) && link.gone) return;
      continue;
    }
    const std::string command(head.begin() + long(start), zero);
    start = size_t(zero - head.begin()) + 1;
    ++commands;
    Log(command);
    // Only the first command gets a reply, whatever its text is. Later ones are just logged.
    if (!connected) {
      connected = true;
      if (options_.silentReplies) {
        while (Running()) Pause(20);
        return;
      }
      char reply[128];
      std::snprintf(reply, sizeof reply, "OK %d %d", options_.ptzStatus1, options_.ptzStatus2);
      const std::vector<uint8_t> block = Block(reply, kPtzReplySize);
      if (!SendBytes(link, block.data(), block.size())) return;
    }
    if (command == "PTZ_DisConnect") return;
  }
}

void FakeRecorder::ConfigSession(Link& link, std::vector<uint8_t>& head) {
  ReadQuiet(link, head);
  Log(TextOf(head));
  if (options_.silentReplies) {
    while (Running()) Pause(20);
    return;
  }
  std::string words[3];
  const bool ok = ScanWords(head.data(), head.size(), words, 3) == 3 && CredentialsMatch(words[1], words[2]);
  // The configuration follows the text block even when the login is refused, so both replies have
  // the same size.
  std::vector<uint8_t> reply =
      Block(ok ? "OK " + options_.configModel + " " + std::to_string(options_.configNumber) : "NO", kConfigTextSize);
  reply.insert(reply.end(), options_.config.begin(), options_.config.end());
  if (!SendBytes(link, reply.data(), reply.size()) || !ok) return;
  // Then SETCONFIG (11,568 bytes) or RealTimeAdjust texts with their zero;
  // what has arrived is handled before more is read.
  std::vector<uint8_t> buffer;
  while (Running()) {
    // This must be tested before looking for a zero: the binary block contains zeros and would be
    // cut up into texts. An incomplete block waits for more bytes.
    if (buffer.size() >= 9 && std::memcmp(buffer.data(), "SETCONFIG", 9) == 0) {
      if (buffer.size() >= kConfigReplySize) {
        {
          std::lock_guard<std::mutex> guard(lock_);
          // Only the configuration behind the text block is kept, for LastSetConfig().
          lastSetConfig_.assign(buffer.begin() + long(kConfigTextSize), buffer.begin() + long(kConfigReplySize));
        }
        Log("SETCONFIG");
        // Bytes behind the block belong to the next command and stay in the buffer.
        buffer.erase(buffer.begin(), buffer.begin() + long(kConfigReplySize));
        continue;
      }
    } else {
      const auto zero = std::find(buffer.begin(), buffer.end(), uint8_t(0));
      if (zero != buffer.end()) {
        Log(std::string(buffer.begin(), zero));
        buffer.erase(buffer.begin(), zero + 1);
        continue;
      }
    }
    // One more byte is enough to look again. A quiet second only repeats the loop, so the session
    // lasts until the client leaves or the recorder stops.
    if (!ReadMore(link, buffer, buffer.size() + 1, 1000) && link.gone) return;
  }
}

}  // namespace sdk::testing
