// The codec host's server natively over loopback TCP: bounded and malformed
// messages are refused, a client killed in the middle of a request does not
// take the host down, and the host ends by itself when idle.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "host_protocol.h"
#include "host_server.h"
#include "test_pictures.h"

namespace outside {
namespace {

int Connect(uint16_t port)
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    if (connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

bool SendBytes(int fd, const std::vector<uint8_t> &bytes)
{
    return send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == ssize_t(bytes.size());
}

// Reads one reply; false when the host closed the connection instead.
bool ReadReply(int fd, Reply &reply)
{
    uint8_t heading_bytes[kHeadingSize];
    if (recv(fd, heading_bytes, kHeadingSize, MSG_WAITALL) != ssize_t(kHeadingSize)) {
        return false;
    }
    Heading heading{};
    if (!ParseHeading(heading_bytes, heading)) {
        return false;
    }
    std::vector<uint8_t> payload(heading.length);
    if (heading.length > 0 && recv(fd, payload.data(), payload.size(), MSG_WAITALL) != ssize_t(payload.size())) {
        return false;
    }
    return DecodeReply(payload.data(), payload.size(), reply);
}

OpenRequest DecoderRequest()
{
    OpenRequest open;
    open.kind = CoderKind::Mpeg4Decoder;
    open.width = 352;
    open.height = 288;
    return open;
}

class HostServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        HostOptions options;
        options.idle_seconds = 60;
        server_ = std::make_unique<HostServer>(options);
        ASSERT_TRUE(server_->Listen());
        thread_ = std::thread([this] { server_->Run(); });
    }
    void TearDown() override
    {
        server_->Stop();
        thread_.join();
    }
    // Opens a decoder and checks the host answers.
    void ExpectServing()
    {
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

TEST_F(HostServerTest, MalformedMessagesAreRefused)
{
    struct Case {
        const char *name;
        std::vector<uint8_t> bytes;
        bool reply_expected;
    };
    std::vector<uint8_t> bad_magic = MakeMessage(MessageType::Open, EncodeOpen(DecoderRequest()));
    bad_magic[0] ^= 0xFF;
    std::vector<uint8_t> oversized(kHeadingSize);
    WriteHeading(oversized.data(), MessageType::Frame, kMaxPayload + 1);
    const Case cases[] = {
        {"wrong magic", bad_magic, true},
        {"payload above the bound", oversized, true},
        {"frame before open", MakeMessage(MessageType::Frame, EncodeFrame(FrameRequest{0, {1, 2, 3}})), true},
        {"open of the wrong size", MakeMessage(MessageType::Open, {1, 2, 3}), true},
        {"reply sent to the host", MakeMessage(MessageType::Reply, {}), true},
    };
    for (const Case &c : cases) {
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

TEST_F(HostServerTest, ClientKilledMidRequestLeavesTheHostServing)
{
    for (int round = 0; round < 3; ++round) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            const int fd = Connect(server_->Port());
            SendBytes(fd, MakeMessage(MessageType::Open, EncodeOpen(DecoderRequest())));
            Reply reply;
            ReadReply(fd, reply);
            // Half a frame message, then the process is killed.
            std::vector<uint8_t> heading(kHeadingSize);
            WriteHeading(heading.data(), MessageType::Frame, 100000);
            SendBytes(fd, heading);
            SendBytes(fd, std::vector<uint8_t>(5000, 0x42));
            pause();
            _exit(0);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
    }
    ExpectServing();
    for (int i = 0; i < 50 && server_->ActiveClients() > 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(server_->ActiveClients(), 0);
}

TEST_F(HostServerTest, DecodesOverTheConnection)
{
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

TEST(HostServerIdle, EndsWhenIdleAndRemovesItsPortFile)
{
    HostOptions options;
    options.idle_seconds = 1;
    options.port_file = std::string(SUITE_TEST_SCRATCH) + "/idle-host.port";
    HostServer server(options);
    ASSERT_TRUE(server.Listen());
    std::ifstream written(options.port_file);
    unsigned port = 0;
    written >> port;
    EXPECT_EQ(port, server.Port());
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(server.Run(), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_FALSE(std::ifstream(options.port_file).good());
}

}  // namespace
}  // namespace outside
