/*
 * Turns bytes from a socket into one classified result per call. Each reader takes a fixed-size
 * first piece, decides from it what kind of message has arrived, and then reads the remainder
 * behind it in the same buffer. The two video readers share ReadPacketRest and differ in how many
 * bytes are already in hand when they call it. No state is kept between calls, so a result that
 * points into the buffer lasts until the caller reuses that buffer.
 */
#include "sdk/stream_reader.h"

namespace sdk {

namespace {

StreamRead End(NetStatus net, PacketCheck check = PacketCheck::kOk) {
  StreamRead read;
  read.event = StreamEvent::kEnd;
  read.net = net;
  read.check = check;
  return read;
}

// The rest of a packet whose first `have` bytes are in the buffer.
StreamRead ReadPacketRest(Socket& socket, uint8_t* buffer, size_t have, PacketCheck check, int64_t length,
                          const WaitBounds& bounds) {
  // The first three verdicts give no usable count of bytes to skip. The last test keeps the
  // subtraction below from wrapping: with 32 bytes read and 20 announced, it would ask for a huge
  // size_t.
  if (check == PacketCheck::kNoLength || check == PacketCheck::kEmpty || check == PacketCheck::kOutOfRange ||
      length < int64_t(have))
    return End(NetStatus::kOk, check);
  const NetStatus net = ReadExact(socket, buffer + have, size_t(length) - have, bounds);
  if (net != NetStatus::kOk) return End(net);
  StreamRead read;
  // The packet is parsed only if its length text passed; otherwise the earlier verdict is kept and
  // info stays at its defaults.
  read.check = check == PacketCheck::kOk ? ParseVideoPacket(buffer, size_t(length), read.info) : check;
  read.event = read.check == PacketCheck::kOk ? StreamEvent::kPacket : StreamEvent::kDropped;
  return read;
}

}  // namespace

StreamRead ReadPushMessage(Socket& socket, uint8_t* buffer, const WaitBounds& bounds) {
  const NetStatus net = ReadExact(socket, buffer, kPushMessageSize, bounds);
  if (net != NetStatus::kOk) return End(net);
  StreamRead read;
  if (StartsWith(buffer, kPushMessageSize, "HELLO")) {
    read.event = StreamEvent::kHello;
    return read;
  }
  if (!StartsWith(buffer, kPushMessageSize, "DATA")) {
    read.event = StreamEvent::kIgnored;
    return read;
  }
  int64_t length = 0;
  const PacketCheck check = CheckPacketText(buffer, kPacketTextSize, length);
  return ReadPacketRest(socket, buffer, kPushMessageSize, check, length, bounds);
}

StreamRead ReadPullReply(Socket& socket, uint8_t* buffer, const WaitBounds& bounds) {
  const NetStatus net = ReadExact(socket, buffer, kPacketTextSize, bounds);
  if (net != NetStatus::kOk) return End(net);
  StreamRead read;
  if (!StartsWithOk(buffer, kPacketTextSize)) {
    read.event = StreamEvent::kNotOk;
    return read;
  }
  int64_t length = 0;
  const PacketCheck check = CheckPacketText(buffer, kPacketTextSize, length);
  // ReadPacketRest would end the stream on these two verdicts, so they are caught here first.
  if (check == PacketCheck::kEmpty || check == PacketCheck::kNoLength) {
    read.event = StreamEvent::kNoFrame;
    return read;
  }
  return ReadPacketRest(socket, buffer, kPacketTextSize, check, length, bounds);
}

AudioRead ReadAudioPacket(Socket& socket, uint8_t* buffer, const WaitBounds& bounds) {
  AudioRead read;
  read.net = ReadExact(socket, buffer, kAudioHeaderSize, bounds);
  if (read.net != NetStatus::kOk) return read;
  read.check = ParseAudioHeader(buffer, read.header);
  if (read.check == AudioCheck::kNotAudio) {
    read.event = AudioEvent::kSkipped;
    return read;
  }
  // The event is still its default kEnd here, as it is when either read fails.
  if (read.check != AudioCheck::kOk) return read;
  read.size = size_t(read.header.length) - kAudioHeaderSize;
  read.net = ReadExact(socket, buffer + kAudioHeaderSize, read.size, bounds);
  if (read.net != NetStatus::kOk) return read;
  read.data = buffer + kAudioHeaderSize;
  read.event = AudioEvent::kPacket;
  return read;
}

}  // namespace sdk
