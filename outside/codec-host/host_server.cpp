#include "outside/codec-host/host_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "outside/codec-host/coder.h"
#include "outside/protocol/host_protocol.h"
#include "outside/protocol/shared_channel.h"

namespace outside {

namespace {

bool ReadFull(int fd, uint8_t* data, size_t size) {
  while (size > 0) {
    const ssize_t n = recv(fd, data, size, 0);
    if (n <= 0) {
      return false;
    }
    data += n;
    size -= size_t(n);
  }
  return true;
}

bool WriteFull(int fd, const uint8_t* data, size_t size) {
  while (size > 0) {
    const ssize_t n = send(fd, data, size, MSG_NOSIGNAL);
    if (n <= 0) {
      return false;
    }
    data += n;
    size -= size_t(n);
  }
  return true;
}

bool SendReply(int fd, const Reply& reply) {
  const std::vector<uint8_t> start = EncodeReplyStart(reply);
  return WriteFull(fd, start.data(), start.size()) && WriteFull(fd, reply.data.data(), reply.data.size());
}

// The client's shared buffer, mapped for one connection.
class SharedBuffer {
 public:
  ~SharedBuffer() { Unmap(); }
  bool Map(const std::vector<uint8_t>& path_bytes) {
    Unmap();
    if (!IsSharedBufferPath(path_bytes.data(), path_bytes.size())) {
      return false;
    }
    const std::string path(path_bytes.begin(), path_bytes.end());
    const int fd = open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
      return false;
    }
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != getuid() ||
        size_t(info.st_size) < kMinSharedBytes || size_t(info.st_size) > kMaxSharedBytes) {
      close(fd);
      return false;
    }
    void* view = mmap(nullptr, size_t(info.st_size), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    close(fd);
    if (view == MAP_FAILED) {
      return false;
    }
    view_ = static_cast<uint8_t*>(view);
    size_ = size_t(info.st_size);
    return true;
  }
  bool Mapped() const { return view_ != nullptr; }
  uint8_t* View() const { return view_; }
  size_t Size() const { return size_; }
  // Moves the reply's data into the reply area when it fits.
  void Place(Reply& reply) {
    if (view_ != nullptr && !reply.data.empty() && reply.data.size() <= size_ - kSharedReplyOffset) {
      CopyBytes(view_ + kSharedReplyOffset, reply.data.data(), reply.data.size());
      reply.shared_bytes = int32_t(reply.data.size());
      reply.data.clear();
    }
  }
  // Waits for a request in the buffer: spins briefly, then marks the host
  // as asleep. True when one is there; false when the socket is to be read.
  bool AwaitRequest(uint32_t answered) {
    auto arrived = [this, answered] { return LoadSharedWord(view_, kRequestSeqOffset) != answered; };
    if (SpinFor(kHostSpinMicroseconds, arrived)) {
      return true;
    }
    StoreSharedWord(view_, kHostWaitingOffset, 1);
    SharedFence();
    if (arrived()) {
      StoreSharedWord(view_, kHostWaitingOffset, 0);
      return true;
    }
    return false;
  }
  void Awake() { StoreSharedWord(view_, kHostWaitingOffset, 0); }
  // Copies the request published as `sequence` out of the buffer; false for
  // one that breaks the rules (out of sequence, wrong type, too long).
  bool TakeRequest(uint32_t sequence, MessageType& type, std::vector<uint8_t>& payload) {
    const uint32_t kind = LoadSharedWord(view_, kRequestTypeOffset);
    const uint32_t length = LoadSharedWord(view_, kRequestLengthOffset);
    if (LoadSharedWord(view_, kRequestSeqOffset) != sequence ||
        (kind != uint32_t(MessageType::Frame) && kind != uint32_t(MessageType::Flush)) ||
        length > kSharedRequestBytes) {
      return false;
    }
    type = MessageType(kind);
    payload.resize(length);
    CopyBytes(payload.data(), view_ + kSharedControlBytes, length);
    return true;
  }
  // Publishes the answer to `sequence`; true when the client sleeps and
  // wants a Wake message.
  bool Answer(uint32_t sequence, Reply& reply) {
    Place(reply);
    if (!reply.data.empty()) {
      reply = StatusReply(HostStatus::NoMemory);  // cannot happen for a decoder's pictures
    }
    const std::vector<uint8_t> start = EncodeReplyStart(reply);
    std::memcpy(view_ + kReplyFieldsOffset, start.data() + kHeadingSize, kReplyFieldsSize);
    StoreSharedWord(view_, kReplySeqOffset, sequence);
    SharedFence();
    return LoadSharedWord(view_, kClientWaitingOffset) != 0;
  }

 private:
  void Unmap() {
    if (view_ != nullptr) {
      munmap(view_, size_);
      view_ = nullptr;
    }
  }
  uint8_t* view_ = nullptr;
  size_t size_ = 0;
};

int64_t NowSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// A request through the shared buffer: copied out, served, answered there.
// False ends the connection.
bool ServeShared(int fd, SharedBuffer& shared, uint32_t& answered, std::unique_ptr<Coder>& coder,
                 std::vector<uint8_t>& payload) {
  const uint32_t sequence = answered + 1;
  MessageType type{};
  Reply reply;
  const bool good = coder != nullptr && shared.TakeRequest(sequence, type, payload);
  if (!good) {
    reply = StatusReply(HostStatus::BadRequest);
  } else if (type == MessageType::Flush) {
    reply = coder->Flush();
  } else {
    FrameRequest frame;
    reply =
        DecodeFrame(payload.data(), payload.size(), frame) ? coder->Code(frame) : StatusReply(HostStatus::BadRequest);
  }
  answered = sequence;
  if (shared.Answer(sequence, reply)) {
    uint8_t wake[kHeadingSize];
    WriteHeading(wake, MessageType::Wake, 0);
    if (!WriteFull(fd, wake, sizeof wake)) {
      return false;
    }
  }
  return good;  // the stream cannot be trusted after a broken request
}

}  // namespace

void ServeConnection(int fd) {
  SharedBuffer shared;  // outlives the coder, which may write pictures into it
  std::unique_ptr<Coder> coder;
  uint32_t answered = 0;  // the last request of the shared buffer answered
  std::vector<uint8_t> payload;
  for (;;) {
    if (shared.Mapped() && shared.AwaitRequest(answered)) {
      if (!ServeShared(fd, shared, answered, coder, payload)) {
        return;
      }
      continue;
    }
    uint8_t heading_bytes[kHeadingSize];
    Heading heading{};
    if (!ReadFull(fd, heading_bytes, kHeadingSize)) {
      return;
    }
    if (shared.Mapped()) {
      shared.Awake();
    }
    if (!ParseHeading(heading_bytes, heading) || heading.type == MessageType::Reply ||
        (heading.type == MessageType::Wake && heading.length != 0)) {
      SendReply(fd, StatusReply(HostStatus::BadRequest));
      return;  // the stream cannot be trusted any more
    }
    if (heading.type == MessageType::Wake) {
      continue;  // look at the shared buffer again
    }
    payload.resize(heading.length);
    if (heading.length > 0 && !ReadFull(fd, payload.data(), heading.length)) {
      return;
    }
    Reply reply;
    if (heading.type == MessageType::Open) {
      OpenRequest open;
      HostStatus status = HostStatus::BadRequest;
      if (coder == nullptr && DecodeOpen(payload.data(), payload.size(), open)) {
        coder = MakeCoder(open, status);
      }
      if (coder != nullptr && shared.Mapped()) {
        coder->SetPictureTarget(shared.View() + kSharedReplyOffset, shared.Size() - kSharedReplyOffset);
      }
      reply = StatusReply(coder != nullptr ? HostStatus::Ok : status);
    } else if (heading.type == MessageType::Attach) {
      // Once only: the client's sequence words start at 0 in a new buffer.
      reply = StatusReply(!shared.Mapped() && shared.Map(payload) ? HostStatus::Ok : HostStatus::BadRequest);
      if (coder != nullptr && shared.Mapped()) {
        coder->SetPictureTarget(shared.View() + kSharedReplyOffset, shared.Size() - kSharedReplyOffset);
      }
    } else if (coder == nullptr) {
      reply = StatusReply(HostStatus::BadRequest);
    } else if (heading.type == MessageType::Flush) {
      reply = coder->Flush();
    } else {
      FrameRequest frame;
      reply =
          DecodeFrame(payload.data(), payload.size(), frame) ? coder->Code(frame) : StatusReply(HostStatus::BadRequest);
    }
    shared.Place(reply);
    if (!SendReply(fd, reply)) {
      return;
    }
  }
}

HostServer::HostServer(HostOptions options) : options_(std::move(options)) {}

HostServer::~HostServer() {
  if (listen_fd_ >= 0) {
    close(listen_fd_);
  }
}

bool HostServer::Listen() {
  listen_fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listen_fd_ < 0) {
    return false;
  }
  const int on = 1;
  setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(options_.port);
  if (bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listen_fd_, 64) != 0) {
    return false;
  }
  socklen_t length = sizeof address;
  getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);
  if (!options_.port_file.empty()) {
    const std::string temporary = options_.port_file + ".tmp";
    FILE* file = std::fopen(temporary.c_str(), "w");
    if (file == nullptr) {
      return false;
    }
    std::fprintf(file, "%u\n", unsigned(port_));
    std::fclose(file);
    if (std::rename(temporary.c_str(), options_.port_file.c_str()) != 0) {
      return false;
    }
  }
  return true;
}

void HostServer::Serve(int fd) {
  const int on = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  const int buffer = 4 << 20;  // a whole D1 picture in flight
  setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer);
  setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
  ServeConnection(fd);
  close(fd);
  --active_;
}

int HostServer::Run() {
  int64_t last_busy = NowSeconds();
  while (!stop_) {
    pollfd waiting{listen_fd_, POLLIN, 0};
    const int ready = poll(&waiting, 1, 200);
    if (ready > 0 && (waiting.revents & POLLIN)) {
      const int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd >= 0) {
        if (active_ >= options_.max_clients) {
          close(fd);
        } else {
          ++active_;
          std::thread(&HostServer::Serve, this, fd).detach();
        }
      }
    }
    if (active_ > 0) {
      last_busy = NowSeconds();
    } else if (NowSeconds() - last_busy >= options_.idle_seconds) {
      break;
    }
  }
  // The port file goes only while it still names this host: when the
  // installation folder was replaced while this host ran, the file at that
  // path belongs to the host that serves the new folder.
  if (!options_.port_file.empty()) {
    unsigned named = 0;
    FILE* file = std::fopen(options_.port_file.c_str(), "r");
    if (file != nullptr) {
      if (std::fscanf(file, "%u", &named) != 1) named = 0;
      std::fclose(file);
    }
    if (named == port_) std::remove(options_.port_file.c_str());
  }
  // Connections still open (after Stop) end when their clients go.
  while (active_ > 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return 0;
}

}  // namespace outside
