// Reads the recorder's stream messages from a connection: push messages
// (HELLO and DATA), pull replies to GET_FRAME, and audio packets. Each call
// reads exactly one message whatever pieces it arrives in; a malformed packet
// whose length is still known is read and dropped so that the stream stays in
// step, and anything that leaves the stream out of step ends it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "sdk/network.h"
#include "sdk/recorder_protocol.h"
#include "sdk/wire_io.h"
#include "storage/frame_info.h"

namespace sdk {

enum class StreamEvent {
  kPacket,   // a video packet: info describes it, its data points into the buffer
  kHello,    // push: a HELLO message (the buffer's first 32 bytes, to be echoed)
  kIgnored,  // push: another 32-byte message
  kNoFrame,  // pull: "OK 0", nothing now
  kNotOk,    // pull: a reply that does not start with "OK"
  kDropped,  // a malformed packet was read and dropped (check tells why)
  kEnd,      // the stream cannot go on (net and check tell why)
};

struct StreamRead {
  StreamEvent event = StreamEvent::kEnd;
  NetStatus net = NetStatus::kOk;
  PacketCheck check = PacketCheck::kOk;
  storage::FrameInfo info;
};

// buffer: kMaxVideoPacket bytes.
StreamRead ReadPushMessage(Socket& socket, uint8_t* buffer, const WaitBounds& bounds);
StreamRead ReadPullReply(Socket& socket, uint8_t* buffer, const WaitBounds& bounds);

enum class AudioEvent { kPacket, kSkipped, kEnd };

struct AudioRead {
  AudioEvent event = AudioEvent::kEnd;
  NetStatus net = NetStatus::kOk;
  AudioCheck check = AudioCheck::kOk;
  AudioPacketHeader header;
  const uint8_t* data = nullptr;  // the n - 32 data bytes, inside the buffer
  size_t size = 0;
};

// buffer: kMaxAudioPacket bytes.
AudioRead ReadAudioPacket(Socket& socket, uint8_t* buffer, const WaitBounds& bounds);

}  // namespace sdk
