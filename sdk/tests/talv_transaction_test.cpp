// One-shot transactions against the fake recorder over loopback TCP.
#include "sdk/talv_transaction.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>

#include "sdk/recorder_protocol.h"
#include "sdk/testing/fake_recorder.h"

namespace sdk {
namespace {

using testing::FakeRecorder;
using testing::FakeRecorderOptions;

// The text may have at most 32 characters, as the copy is not limited to the block. Shorter text
// is followed by zeros.
std::vector<uint8_t> Block32(const char* text) {
  std::vector<uint8_t> block(32, 0);
  std::memcpy(block.data(), text, std::strlen(text));
  return block;
}

// A test calls Start with its options before Run, because Run takes the port from the recorder.
// The recorder is held by pointer so that it can be created after those options are known.
class TransactionTest : public ::testing::Test {
 protected:
  void Start(FakeRecorderOptions options) {
    recorder_ = std::make_unique<FakeRecorder>(std::move(options));
    std::string error;
    ASSERT_TRUE(recorder_->Start(error)) << error;
  }
  TransactionResult Run(const char* command, size_t capacity, int idleMs = 2000) {
    const std::vector<uint8_t> block = Block32(command);
    // The command block is a local, which is enough because the transaction finishes before this
    // returns and hands back its result by value.
    return TalvTransaction(connector_, "127.0.0.1", recorder_->Port(), block.data(), block.size(), capacity,
                           WaitBounds{idleMs, nullptr});
  }

  DirectConnector connector_{SystemNetwork(), 2000};
  std::unique_ptr<FakeRecorder> recorder_;
};

TEST_F(TransactionTest, VersionQueryAsItCrossesTheWire) {
  Start({});
  const TransactionResult result = Run("CHECK_SERVER_VERSION", 32768);
  ASSERT_TRUE(result.ok) << result.failure;
  EXPECT_STREQ(reinterpret_cast<const char*>(result.reply.data()), "OK KX7.1");
  // Once no connection is open the recorder has received everything, so the comparison below
  // cannot run against a half-filled buffer.
  ASSERT_TRUE(recorder_->WaitUntil([&] { return recorder_->OpenConnections() == 0; }, 2000));
  const auto connections = recorder_->Connections();
  ASSERT_EQ(connections.size(), 1u);
  // The wire starts with a 16-byte header holding the size of the block that follows, 32, as text
  // padded with zeros. Header and block together make 48 bytes.
  std::vector<uint8_t> expected = {'T', 'A', 'L', 'V', ' ', '3', '2', ' ', 0, 0, 0, 0, 0, 0, 0, 0};
  const std::vector<uint8_t> block = Block32("CHECK_SERVER_VERSION");
  expected.insert(expected.end(), block.begin(), block.end());
  EXPECT_EQ(connections[0].received, expected);
}

TEST_F(TransactionTest, TheWholeConfigurationReplyNeedsRoomForItsTerminator) {
  Start({});
  // 11,568 bytes of answer: a buffer of that size minus its terminator is
  // too small; one byte more holds it.
  EXPECT_FALSE(Run("GET_CONFIG", kConfigReplySize).ok);
  const TransactionResult result = Run("GET_CONFIG", kConfigReplySize + 1);
  ASSERT_TRUE(result.ok) << result.failure;
  EXPECT_EQ(result.reply.size(), kConfigReplySize + 1);
  // The first camera name starts at byte 32 of the reply. The string ends at the first zero byte,
  // so the padding after the name does not matter.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(result.reply.data() + 16 + 16)), "CAM1");
}

TEST_F(TransactionTest, ReplyArrivingOneByteAtATimeIsReadWhole) {
  FakeRecorderOptions options;
  options.oneByteAtATime = true;
  Start(options);
  // The first read may return just the "O". The transaction has to go on reading, or the
  // comparison with "OK 4" fails.
  const TransactionResult result = Run("GET_NCHANNEL", 4096);
  ASSERT_TRUE(result.ok) << result.failure;
  EXPECT_STREQ(reinterpret_cast<const char*>(result.reply.data()), "OK 4");
}

TEST_F(TransactionTest, SilentRecorderTimesOut) {
  FakeRecorderOptions options;
  options.silentReplies = true;
  Start(options);
  const auto start = std::chrono::steady_clock::now();
  // The idle limit of 150 ms replaces the default of 2000. The bound of two seconds below leaves a
  // slow machine some room, yet would fail if the default were used.
  const TransactionResult result = Run("GET_NCHANNEL", 4096, 150);
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_FALSE(result.ok);
  EXPECT_NE(result.failure.find("timed out"), std::string::npos) << result.failure;
  EXPECT_LT(took, std::chrono::seconds(2));
}

TEST_F(TransactionTest, NobodyListeningIsConnectionFail) {
  uint16_t port = 0;
  {
    // Port 0 lets the system choose a free port. The listener is destroyed at the end of this
    // block, which leaves a port number on which nobody listens.
    NetError error;
    auto listener = SystemNetwork().Listen(0, error);
    ASSERT_NE(listener, nullptr) << error.text;
    port = listener->Port();
  }
  // The transaction is called directly because Run needs a recorder, and none has been started
  // here.
  const std::vector<uint8_t> block = Block32("GET_NCHANNEL");
  const TransactionResult result =
      TalvTransaction(connector_, "127.0.0.1", port, block.data(), block.size(), 4096, WaitBounds{500, nullptr});
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.failure, "CONNECTION FAIL");
}

}  // namespace
}  // namespace sdk
