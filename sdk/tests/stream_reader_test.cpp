// The stream readers over a connection that hands out its bytes in pieces:
// every message is read whole, malformed packets whose length is known are
// dropped with the stream kept in step, and the rest ends the stream.
#include "sdk/stream_reader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "sdk/testing/fake_recorder.h"
#include "sdk/testing/memory_socket.h"

namespace sdk {
namespace {

// The text is zero-padded to the full block. It must not be longer than size, since the copy is
// bounded by the text and not by the block.
std::vector<uint8_t> Text(const std::string& text, size_t size) {
  std::vector<uint8_t> block(size, 0);
  std::memcpy(block.data(), text.data(), text.size());
  return block;
}

testing::FakeFrame Frame(uint32_t channel, uint32_t sequence, size_t payload) {
  testing::FakeFrame frame;
  frame.info.channel = channel;
  frame.info.sequence = sequence;
  frame.info.frameType = storage::kFrameTypeKeyVideo;
  frame.info.width = 352;
  frame.info.height = 288;
  // The pattern depends on position and sequence, so shifted bytes or bytes of another frame are
  // noticed. For sequence 9, byte 999 is 999 * 7 + 9 = 7002, which is 90 in eight bits.
  for (size_t i = 0; i < payload; ++i) frame.payload.push_back(uint8_t(i * 7 + sequence));
  return frame;
}

void Append(std::vector<uint8_t>& to, const std::vector<uint8_t>& bytes) {
  to.insert(to.end(), bytes.begin(), bytes.end());
}

// The parameter is the size of the pieces in which the socket hands out its bytes. The tests
// expect the same results for every size, so a reader may not rely on a message arriving in one
// read.
class StreamReaderTest : public ::testing::TestWithParam<size_t> {
 protected:
  std::vector<uint8_t> buffer_ = std::vector<uint8_t>(kMaxVideoPacket);
  WaitBounds bounds_{50, nullptr};
};

TEST_P(StreamReaderTest, PushMessagesInAnyPieces) {
  std::vector<uint8_t> wire;
  Append(wire, Text("HELLO", 32));
  Append(wire, testing::MakeVideoPacket("DATA", Frame(3, 9, 1000)));
  std::vector<uint8_t> lying = testing::MakeVideoPacket("DATA", Frame(3, 10, 20));
  // Only the length inside the header is changed; the packet size announced in the text stays
  // true. The reader can therefore drop the packet and still find the next message.
  lying[16 + 8] = 200;  // payload length 200 in a packet with room for 20
  Append(wire, lying);
  // The number after DATA counts the whole packet including this text, so 100 bytes follow the
  // rule even though the header does not fit. That makes it droppable as well.
  std::vector<uint8_t> shortPacket = Text("DATA 100", 100);  // shorter than its header
  Append(wire, shortPacket);
  Append(wire, Text("PING", 32));
  Append(wire, testing::MakeVideoPacket("DATA", Frame(4, 11, 5)));
  // Once the announced size is out of range it cannot be used to find the next message, so the
  // stream ends here and sequence 12 stays unread.
  Append(wire, Text("DATA 256001", 32));
  Append(wire, testing::MakeVideoPacket("DATA", Frame(4, 12, 5)));  // never reached
  testing::MemorySocket socket(wire.data(), wire.size(), GetParam());

  const StreamEvent kExpected[] = {StreamEvent::kHello,   StreamEvent::kPacket,  StreamEvent::kDropped,
                                   StreamEvent::kDropped, StreamEvent::kIgnored, StreamEvent::kPacket,
                                   StreamEvent::kEnd};
  std::vector<StreamRead> reads;
  // The events must come in exactly this order. A reader that consumed too few or too many bytes
  // would misread the following message, so the first mismatch ends the test.
  for (StreamEvent expected : kExpected) {
    reads.push_back(ReadPushMessage(socket, buffer_.data(), bounds_));
    ASSERT_EQ(reads.back().event, expected) << reads.size();
  }
  EXPECT_EQ(reads[1].info.channel, 3u);
  EXPECT_EQ(reads[1].info.length, 1000u);
  EXPECT_EQ(reads[1].info.data[999], uint8_t(999 * 7 + 9));
  EXPECT_EQ(reads[2].check, PacketCheck::kPayloadBeyond);
  EXPECT_EQ(reads[3].check, PacketCheck::kShorterThanHeader);
  EXPECT_EQ(reads[5].info.sequence, 11u);
  EXPECT_EQ(reads[6].check, PacketCheck::kOutOfRange);
}

TEST_P(StreamReaderTest, PullRepliesInAnyPieces) {
  std::vector<uint8_t> wire;
  // Pull replies start with a 16-byte block. "OK 0" and "NO" consist of that block alone and leave
  // the stream usable, while the negative size at the end does not.
  Append(wire, Text("OK 0", 16));
  Append(wire, Text("NO", 16));
  Append(wire, testing::MakeVideoPacket("OK", Frame(1, 5, 300)));
  Append(wire, Text("OK -1", 16));
  testing::MemorySocket socket(wire.data(), wire.size(), GetParam());
  EXPECT_EQ(ReadPullReply(socket, buffer_.data(), bounds_).event, StreamEvent::kNoFrame);
  EXPECT_EQ(ReadPullReply(socket, buffer_.data(), bounds_).event, StreamEvent::kNotOk);
  const StreamRead packet = ReadPullReply(socket, buffer_.data(), bounds_);
  ASSERT_EQ(packet.event, StreamEvent::kPacket);
  EXPECT_EQ(packet.info.length, 300u);
  const StreamRead negative = ReadPullReply(socket, buffer_.data(), bounds_);
  EXPECT_EQ(negative.event, StreamEvent::kEnd);
  EXPECT_EQ(negative.check, PacketCheck::kOutOfRange);
}

TEST_P(StreamReaderTest, AudioPackets) {
  std::vector<uint8_t> wire;
  // The first number is the packet size including the 32-byte header: 42 leaves 10 bytes of sound,
  // 32 leaves none and is still a valid packet, and 20 is less than the header and ends the
  // stream.
  Append(wire, Text("OD 42 0 160", 32));
  Append(wire, std::vector<uint8_t>(10, 0x5A));
  Append(wire, Text("XX", 32));
  Append(wire, Text("OD 32 0 1", 32));
  Append(wire, Text("OD 20 0 1", 32));
  testing::MemorySocket socket(wire.data(), wire.size(), GetParam());
  AudioRead read = ReadAudioPacket(socket, buffer_.data(), bounds_);
  ASSERT_EQ(read.event, AudioEvent::kPacket);
  EXPECT_EQ(read.header.codec, 160);
  ASSERT_EQ(read.size, 10u);
  EXPECT_EQ(read.data[9], 0x5A);
  // The unknown "XX" block is skipped as one 32-byte header. The packet read next shows that the
  // reader is still in step.
  EXPECT_EQ(ReadAudioPacket(socket, buffer_.data(), bounds_).event, AudioEvent::kSkipped);
  read = ReadAudioPacket(socket, buffer_.data(), bounds_);
  EXPECT_EQ(read.event, AudioEvent::kPacket);
  EXPECT_EQ(read.size, 0u);
  read = ReadAudioPacket(socket, buffer_.data(), bounds_);
  EXPECT_EQ(read.event, AudioEvent::kEnd);
  EXPECT_EQ(read.check, AudioCheck::kOutOfRange);
}

TEST_P(StreamReaderTest, AConnectionClosedInsideAMessageEndsTheStream) {
  std::vector<uint8_t> wire = testing::MakeVideoPacket("DATA", Frame(0, 1, 500));
  // With the last byte missing, the announced size can never be reached. The result must name the
  // closed connection as the reason and not deliver the 499 payload bytes that did arrive.
  wire.resize(wire.size() - 1);
  testing::MemorySocket socket(wire.data(), wire.size(), GetParam());
  const StreamRead read = ReadPushMessage(socket, buffer_.data(), bounds_);
  EXPECT_EQ(read.event, StreamEvent::kEnd);
  EXPECT_EQ(read.net, NetStatus::kClosed);
}

// Single bytes split every field, and 7 divides neither 16 nor 32, so pieces straddle block
// borders. The last size exceeds any wire built here, so nothing is split by the socket.
INSTANTIATE_TEST_SUITE_P(Pieces, StreamReaderTest, ::testing::Values(size_t(1), size_t(7), size_t(1 << 20)));

}  // namespace
}  // namespace sdk
