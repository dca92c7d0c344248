// The codec host's server natively over loopback TCP: bounded and malformed
// messages are refused, a client killed in the middle of a request does not
// take the host down, requests through the shared buffer are answered whether
// either side is spinning or asleep in its socket, and the host ends by itself
// when idle.
#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <cstdio>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "base/testing/scratch_dir.h"
#include "outside/protocol/host_protocol.h"
#include "outside/codec-host/host_server.h"
#include "outside/protocol/shared_channel.h"
#include "outside/testing/test_pictures.h"

namespace outside {
namespace {

// Runs the host server on a thread of the test process and talks to it through raw sockets, so
// that tests can also send what a proper client never would. The plain helpers send whole messages
// and read one reply each. SharedClient goes further: it opens a coder, attaches a mapped file,
// then passes requests through that memory and uses the socket only for Wake messages. The order
// is fixed: Open and its reply, Attach and its reply, then requests one at a time. The idle tests
// instead run the server on their own thread until it returns.
int Connect(uint16_t port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// MSG_NOSIGNAL turns a send to a closed connection into an error; otherwise SIGPIPE would end the
// whole test process. A partial send counts as failure.
bool SendBytes(int fd, const std::vector<uint8_t>& bytes) {
  return send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == ssize_t(bytes.size());
}

// Reads one reply; false when the host closed the connection instead.
bool ReadReply(int fd, Reply& reply) {
  uint8_t heading_bytes[kHeadingSize];
  // TCP may deliver the 12 bytes in pieces; MSG_WAITALL waits for all of them, so a short count
  // means the connection ended or failed.
  if (recv(fd, heading_bytes, kHeadingSize, MSG_WAITALL) != ssize_t(kHeadingSize)) {
    return false;
  }
  Heading heading{};
  if (!ParseHeading(heading_bytes, heading)) {
    return false;
  }
  // ParseHeading has already refused lengths above kMaxPayload, so a bad heading cannot ask for
  // more than 24 MiB here.
  std::vector<uint8_t> payload(heading.length);
  if (heading.length > 0 && recv(fd, payload.data(), payload.size(), MSG_WAITALL) != ssize_t(payload.size())) {
    return false;
  }
  return DecodeReply(payload.data(), payload.size(), reply);
}

// Also the base for encoder requests: the tests change the kind and quality and keep the 352x288
// size and the default YUY2 format.
OpenRequest DecoderRequest() {
  OpenRequest open;
  open.kind = CoderKind::Mpeg4Decoder;
  open.width = 352;
  open.height = 288;
  return open;
}

class HostServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    HostOptions options;
    // Long enough that the host does not end by itself during a test; the idle tests use 1 second.
    options.idle_seconds = 60;
    server_ = std::make_unique<HostServer>(options);
    // Listening comes before the thread starts, so the port is known and a client can connect even
    // if Run has not begun accepting.
    ASSERT_TRUE(server_->Listen());
    thread_ = std::thread([this] { server_->Run(); });
  }
  void TearDown() override {
    // Run returns only when stopped or idle, so joining first would wait for the idle time to run
    // out.
    server_->Stop();
    thread_.join();
  }
  // Opens a decoder and checks the host answers.
  void ExpectServing() {
    // A fresh connection shows that the host still accepts clients, whatever happened on earlier
    // ones. A failed ASSERT leaves only this helper, not the calling test.
    const int fd = Connect(server_->Port());
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(SendBytes(fd, MakeMessage(MessageType::Open, EncodeOpen(DecoderRequest()))));
    Reply reply;
    ASSERT_TRUE(ReadReply(fd, reply));
    EXPECT_EQ(reply.status, HostStatus::Ok);
    close(fd);
  }
  std::unique_ptr<HostServer> server_;
  std::thread thread_;
};

TEST_F(HostServerTest, MalformedMessagesAreRefused) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    bool reply_expected;
  };
  std::vector<uint8_t> bad_magic = MakeMessage(MessageType::Open, EncodeOpen(DecoderRequest()));
  bad_magic[0] ^= 0xFF;
  std::vector<uint8_t> oversized(kHeadingSize);
  // Only the heading is sent, claiming 25165825 bytes. The host has to refuse on the heading
  // alone; waiting for the payload would block both sides.
  WriteHeading(oversized.data(), MessageType::Frame, kMaxPayload + 1);
  const Case cases[] = {
      {"wrong magic", bad_magic, true},
      {"payload above the bound", oversized, true},
      {"frame before open", MakeMessage(MessageType::Frame, EncodeFrame(FrameRequest{0, {1, 2, 3}})), true},
      {"open of the wrong size", MakeMessage(MessageType::Open, {1, 2, 3}), true},
      {"reply sent to the host", MakeMessage(MessageType::Reply, {}), true},
  };
  for (const Case& c : cases) {
    // Each case gets its own connection, so the state left by one bad message cannot influence the
    // next case.
    const int fd = Connect(server_->Port());
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(SendBytes(fd, c.bytes));
    Reply reply;
    ASSERT_TRUE(ReadReply(fd, reply)) << c.name;
    EXPECT_EQ(reply.status, HostStatus::BadRequest) << c.name;
    close(fd);
  }
  ExpectServing();
}

TEST_F(HostServerTest, ClientKilledMidRequestLeavesTheHostServing) {
  for (int round = 0; round < 3; ++round) {
    // The server thread exists only in the parent; the child has just the forking thread and
    // connects to the parent's host like any foreign process.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      const int fd = Connect(server_->Port());
      SendBytes(fd, MakeMessage(MessageType::Open, EncodeOpen(DecoderRequest())));
      Reply reply;
      // Waiting for the reply makes sure that the coder is open before the broken frame starts.
      ReadReply(fd, reply);
      // Half a frame message, then the process is killed.
      std::vector<uint8_t> heading(kHeadingSize);
      // The heading promises 100000 bytes but 5000 follow, so the host is left waiting for the
      // other 95000 when the child dies.
      WriteHeading(heading.data(), MessageType::Frame, 100000);
      SendBytes(fd, heading);
      SendBytes(fd, std::vector<uint8_t>(5000, 0x42));
      // Keeps the connection open until the kill, so that the host sees it end by the death of the
      // process.
      pause();
      _exit(0);
    }
    // Gives the child time to get as far as the half-sent frame.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
  }
  ExpectServing();
  // The host notices closed connections in its own time, so the count is polled for up to 50 * 20
  // ms = 1 s. The connection made by ExpectServing has to disappear too.
  for (int i = 0; i < 50 && server_->ActiveClients() > 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(server_->ActiveClients(), 0);
}

// Opens an encoder, not a decoder: one raw picture goes in as a message and a key frame comes back
// in the reply's own data, as no buffer is attached.
TEST_F(HostServerTest, DecodesOverTheConnection) {
  const int fd = Connect(server_->Port());
  OpenRequest encoder = DecoderRequest();
  encoder.kind = CoderKind::Mpeg4Encoder;
  encoder.quality = 4;
  ASSERT_TRUE(SendBytes(fd, MakeMessage(MessageType::Open, EncodeOpen(encoder))));
  Reply reply;
  ASSERT_TRUE(ReadReply(fd, reply));
  ASSERT_EQ(reply.status, HostStatus::Ok);
  FrameRequest frame{kForceKeyFrame, outside_test::MakeYuy2Frame(352, 288, 0)};
  ASSERT_TRUE(SendBytes(fd, MakeMessage(MessageType::Frame, EncodeFrame(frame))));
  ASSERT_TRUE(ReadReply(fd, reply));
  EXPECT_EQ(reply.status, HostStatus::Ok);
  EXPECT_EQ(reply.flags & kForceKeyFrame, kForceKeyFrame);
  EXPECT_GT(reply.data.size(), 100u);
  close(fd);
}

// A client of the shared buffer, as the stand-ins' client speaks it.
class SharedClient {
 public:
  // Closing the socket is what ends the coder on the host; tests that wait for ActiveClients to
  // reach 0 depend on it.
  ~SharedClient() {
    if (view_ != nullptr) {
      munmap(view_, size_);
    }
    if (fd_ >= 0) {
      close(fd_);
    }
  }
  // Connects, opens a decoder of 352x288 and attaches a buffer.
  bool Open(uint16_t port) {
    fd_ = Connect(port);
    Reply reply;
    if (fd_ < 0 || !SendBytes(fd_, MakeMessage(MessageType::Open, EncodeOpen(DecoderRequest()))) ||
        !ReadReply(fd_, reply) || reply.status != HostStatus::Ok) {
      return false;
    }
    // The process id and counter give each client its own file name; O_EXCL makes a clash fail
    // instead of sharing a buffer with another client.
    static int counter = 0;
    const std::string path =
        std::string(kSharedPathPrefix) + "test-" + std::to_string(getpid()) + "-" + std::to_string(++counter);
    const int file = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    // Control block, request area and one YUY2 picture: 4096 + 1048576 + 202752 = 1255424 bytes.
    // With less room the picture would not fit and would come back in a message.
    size_ = kSharedReplyOffset + 352 * 288 * 2;
    // Extending the new file fills it with zeros, so both sequence words start at 0, in step with
    // sequence_.
    if (file < 0 || ftruncate(file, off_t(size_)) != 0) {
      return false;
    }
    void* view = mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_SHARED, file, 0);
    // The mapping stays valid after its descriptor is closed.
    close(file);
    const bool attached =
        view != MAP_FAILED &&
        SendBytes(fd_, MakeMessage(MessageType::Attach, std::vector<uint8_t>(path.begin(), path.end()))) &&
        ReadReply(fd_, reply) && reply.status == HostStatus::Ok;
    // The host opens the file by name, so the name may go only after its reply. The memory itself
    // lasts until both sides have unmapped it.
    unlink(path.c_str());
    view_ = view != MAP_FAILED ? static_cast<uint8_t*>(view) : nullptr;
    return attached;
  }
  // Waits until the host has given up spinning and sleeps in its socket.
  bool HostAsleep() {
    // Polls for up to 500 * 2 ms = 1 s, far beyond the 1000 microseconds the host spins.
    for (int i = 0; i < 500; ++i) {
      if (LoadSharedWord(view_, kHostWaitingOffset) != 0) {
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  }
  // Publishes a request. `spin`: wait for the answer by spinning; otherwise
  // sleep in the socket at once, so the host must send a Wake.
  bool Request(uint32_t type, const std::vector<uint8_t>& payload, bool spin, Reply& reply) {
    const uint32_t sequence = ++sequence_;
    if (!payload.empty()) {
      // The copy stops at the end of the request area while the length word below keeps the full
      // size, so a test can claim too much without overwriting the reply area.
      std::memcpy(view_ + kSharedControlBytes, payload.data(), std::min(payload.size(), kSharedRequestBytes));
    }
    StoreSharedWord(view_, kRequestTypeOffset, type);
    StoreSharedWord(view_, kRequestLengthOffset, uint32_t(payload.size()));
    // The sequence word must be stored last: its release order ensures that a host seeing the new
    // number also sees the payload, type and length.
    StoreSharedWord(view_, kRequestSeqOffset, sequence);
    // Pairs with the host's fence between setting its waiting word and reading the sequence.
    // Without it both sides could read old values, and the host would sleep on with no Wake sent.
    SharedFence();
    if (LoadSharedWord(view_, kHostWaitingOffset) != 0) {
      std::vector<uint8_t> wake(kHeadingSize);
      WriteHeading(wake.data(), MessageType::Wake, 0);
      if (!SendBytes(fd_, wake)) {
        return false;
      }
    }
    auto answered = [this, sequence] { return LoadSharedWord(view_, kReplySeqOffset) == sequence; };
    // With spin false, SpinFor is not even called and the client goes straight to the waiting
    // loop.
    if (!spin || !SpinFor(kClientSpinMicroseconds, answered)) {
      for (;;) {
        // The waiting word is set first and the reply checked again afterwards. A host that
        // answered before seeing the word sends no Wake, so calling recv without this check could
        // block for good.
        StoreSharedWord(view_, kClientWaitingOffset, 1);
        SharedFence();
        if (answered()) {
          break;
        }
        uint8_t bytes[kHeadingSize];
        Heading heading{};
        // After Attach the socket should carry nothing but Wakes during a shared request; another
        // message or a closed connection fails the request.
        if (recv(fd_, bytes, kHeadingSize, MSG_WAITALL) != ssize_t(kHeadingSize) || !ParseHeading(bytes, heading) ||
            heading.type != MessageType::Wake) {
          return false;
        }
        // A Wake is only a hint and may be a spare one from an earlier request, so the loop tests
        // the sequence again before believing it.
        ++wakes_;
      }
      // Cleared so that the host does not send a Wake for a later reply that the client is
      // spinning for.
      StoreSharedWord(view_, kClientWaitingOffset, 0);
    }
    // Read only after the reply sequence matched, since until then the host may still be writing
    // the fields. Picture data stays in the buffer.
    return DecodeReplyFields(view_ + kReplyFieldsOffset, reply);
  }
  // True when the host has closed the connection (spare Wakes skipped).
  bool Closed() {
    uint8_t bytes[kHeadingSize];
    ssize_t n;
    // Blocks until the host closes. An orderly close gives 0 and thus true; a partial heading or a
    // socket error gives false.
    while ((n = recv(fd_, bytes, kHeadingSize, MSG_WAITALL)) == ssize_t(kHeadingSize)) {
    }
    return n == 0;
  }
  // Holds good only until the next request, whose reply is written to the same place.
  const uint8_t* Picture() const { return view_ + kSharedReplyOffset; }
  int Wakes() const { return wakes_; }

 private:
  int fd_ = -1;
  uint8_t* view_ = nullptr;
  size_t size_ = 0;
  uint32_t sequence_ = 0;
  int wakes_ = 0;
};

// Key frame and next frame of a 352x288 MPEG-4 stream, made by the host.
std::vector<std::vector<uint8_t>> EncodeTwoFrames(uint16_t port) {
  // A failed step just leaves frames out, so callers must check that two came back. Both pictures
  // go through one encoder, which lets the second frame refer to the first.
  const int fd = Connect(port);
  OpenRequest encoder = DecoderRequest();
  encoder.kind = CoderKind::Mpeg4Encoder;
  encoder.quality = 4;
  std::vector<std::vector<uint8_t>> frames;
  Reply reply;
  if (SendBytes(fd, MakeMessage(MessageType::Open, EncodeOpen(encoder))) && ReadReply(fd, reply)) {
    for (int i = 0; i < 2; ++i) {
      FrameRequest frame{i == 0 ? kForceKeyFrame : 0, outside_test::MakeYuy2Frame(352, 288, i)};
      if (SendBytes(fd, MakeMessage(MessageType::Frame, EncodeFrame(frame))) && ReadReply(fd, reply) &&
          reply.status == HostStatus::Ok) {
        frames.push_back(reply.data);
      }
    }
  }
  close(fd);
  return frames;
}

TEST_F(HostServerTest, DecodesThroughTheSharedBufferAwakeOrAsleep) {
  const auto frames = EncodeTwoFrames(server_->Port());
  ASSERT_EQ(frames.size(), 2u);
  struct Case {
    const char* name;
    bool host_asleep;   // the host has stopped spinning before the request
    bool client_spins;  // else the client sleeps in its socket at once
  };
  const Case cases[] = {
      {"both spinning", false, true},
      {"host asleep, client spinning", true, true},
      {"host spinning, client asleep", false, false},
      {"both asleep", true, false},
  };
  for (const Case& c : cases) {
    SharedClient client;
    ASSERT_TRUE(client.Open(server_->Port())) << c.name;
    for (size_t i = 0; i < frames.size(); ++i) {
      // Repeated for each frame, because the host goes back to spinning after it has answered one.
      if (c.host_asleep) {
        ASSERT_TRUE(client.HostAsleep()) << c.name;
      }
      Reply reply;
      ASSERT_TRUE(
          client.Request(uint32_t(MessageType::Frame), EncodeFrame(FrameRequest{0, frames[i]}), c.client_spins, reply))
          << c.name;
      EXPECT_EQ(reply.status, HostStatus::Ok) << c.name;
      EXPECT_EQ(reply.width, 352) << c.name;
      EXPECT_EQ(reply.height, 288) << c.name;
      // A full 202752 shows that the picture travelled through the buffer and not in a message.
      EXPECT_EQ(reply.shared_bytes, 352 * 288 * 2) << c.name;
      const uint8_t* picture = client.Picture();
      // The file started as zeros, so a nonzero byte here shows that the host wrote into the
      // mapping.
      EXPECT_TRUE(picture[1] != 0 || picture[3] != 0 || picture[352 * 288] != 0) << c.name;
    }
    Reply flushed;
    ASSERT_TRUE(client.Request(uint32_t(MessageType::Flush), {}, c.client_spins, flushed)) << c.name;
    // A decoder may have nothing left to give, so NoOutput is fine; BadRequest would mean that the
    // flush was not understood.
    EXPECT_NE(flushed.status, HostStatus::BadRequest) << c.name;
    if (!c.client_spins) {
      // At least one Wake over the three requests, not one for each: a quick reply may already be
      // there when the client checks before sleeping.
      EXPECT_GE(client.Wakes(), 1) << c.name;
    }
  }
  for (int i = 0; i < 50 && server_->ActiveClients() > 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(server_->ActiveClients(), 0);
}

TEST_F(HostServerTest, BrokenSharedRequestsEndTheConnection) {
  struct Case {
    const char* name;
    uint32_t type;
    uint32_t length;
    bool closes;  // else the request is refused and the connection goes on, as over the socket
  };
  // Open is a known type but is refused here, as only Frame and Flush may pass through the buffer.
  // The short frame is well addressed and merely unreadable, so it costs the request and not the
  // connection.
  const Case cases[] = {
      {"longer than the request area", uint32_t(MessageType::Frame), uint32_t(kSharedRequestBytes + 1), true},
      {"open through the buffer", uint32_t(MessageType::Open), 44, true},
      {"unknown type", 77, 4, true},
      {"frame too short to parse", uint32_t(MessageType::Frame), 2, false},
  };
  for (const Case& c : cases) {
    SharedClient client;
    ASSERT_TRUE(client.Open(server_->Port())) << c.name;
    Reply reply;
    std::vector<uint8_t> payload(std::min<size_t>(c.length, kSharedRequestBytes), 0x5A);
    std::vector<uint8_t> claimed = payload;
    // Restores the claimed length. For the first case that is 1048577 bytes, one more than the
    // request area, of which Request copies only 1048576.
    claimed.resize(c.length);
    ASSERT_TRUE(client.Request(c.type, claimed, true, reply)) << c.name;
    // Even the cases that end the connection are answered first, so the client learns the reason
    // before the close.
    EXPECT_EQ(reply.status, HostStatus::BadRequest) << c.name;
    if (c.closes) {
      EXPECT_TRUE(client.Closed()) << c.name;
    } else {
      // A flush on the same connection shows that the refused frame left the coder usable.
      ASSERT_TRUE(client.Request(uint32_t(MessageType::Flush), {}, true, reply)) << c.name;
      EXPECT_NE(reply.status, HostStatus::BadRequest) << c.name;
    }
  }
  ExpectServing();
}

TEST(HostServerIdle, EndsWhenIdleAndRemovesItsPortFile) {
  HostOptions options;
  options.idle_seconds = 1;
  const base::testing::ScratchDir scratch;
  options.port_file = scratch.Path("idle-host.port");
  HostServer server(options);
  ASSERT_TRUE(server.Listen());
  // Read before Run is called, so Listen itself must have written the file.
  std::ifstream written(options.port_file);
  unsigned port = 0;
  written >> port;
  EXPECT_EQ(port, server.Port());
  const auto start = std::chrono::steady_clock::now();
  // Runs on the test's own thread and returns because no client ever connects; the 5 second bound
  // below leaves slack over the 1 second idle limit.
  EXPECT_EQ(server.Run(), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_FALSE(std::ifstream(options.port_file).good());
}

// A host whose installation folder was replaced while it ran leaves the
// port file of the host that serves the new folder in place.
TEST(HostServerIdle, LeavesAPortFileThatNamesAnotherHost) {
  HostOptions options;
  options.idle_seconds = 1;
  const base::testing::ScratchDir scratch;
  options.port_file = scratch.Path("idle-host.port");
  HostServer server(options);
  ASSERT_TRUE(server.Listen());
  // Any port but the server's own will do. Adding 1 to 65535 would leave the valid range, so 1024
  // is used in that case.
  const unsigned other = server.Port() == 65535 ? 1024u : server.Port() + 1u;
  // The temporary stream closes at the end of this statement, so the new number is on disk before
  // Run starts.
  std::ofstream(options.port_file, std::ios::trunc) << other << "\n";
  EXPECT_EQ(server.Run(), 0);
  std::ifstream left(options.port_file);
  unsigned port = 0;
  left >> port;
  // The host has to compare the file's content with its own port before removing it; deleting by
  // name alone would lose the other host's entry.
  EXPECT_EQ(port, other);
}

}  // namespace
}  // namespace outside
