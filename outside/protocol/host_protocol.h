// Messages between the codec stand-ins and the codec host.
//
// Transport: one TCP connection on 127.0.0.1 per coder. Every message is a
// 12-byte heading {magic "OCH3", type, payload length} (little-endian 32-bit
// numbers) followed by the payload, at most kMaxPayload bytes.
// The first request of a connection opens a coder (OpenRequest); the later
// ones code one frame each (FrameRequest) or flush (kFlush). Each request is
// answered by one kReply (Reply). Closing the connection closes the coder.
// Pictures travel tightly packed (no row padding) in the PixelFormat named by
// the request; kFlipRows marks a picture whose bottom row comes first.
#ifndef OUTSIDE_HOST_PROTOCOL_H
#define OUTSIDE_HOST_PROTOCOL_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace outside {

constexpr uint32_t kProtocolMagic = 0x3348434FU;  // "OCH3"
// The host's lock and port files carry the protocol version, so that a host
// of an older build that is still running is never asked in a newer protocol.
constexpr const char* kHostLockFile = "codec-host-v3.lock";
constexpr const char* kHostPortFile = "codec-host-v3.port";
constexpr size_t kHeadingSize = 12;
constexpr uint32_t kMaxPayload = 24u << 20;
constexpr int kMaxPictureSide = 4096;

enum class MessageType : uint32_t { Open = 1, Frame = 2, Flush = 3, Attach = 4, Wake = 5, Reply = 100 };

// Attach: the payload names a file "/dev/shm/codec-host-<name>" (at most
// kMaxSharedPathLength bytes) that the client has mapped. The host maps it too
// and from then on puts reply data that fits into it instead of the message
// (Reply::shared_bytes tells how much), and both sides may pass Frame and
// Flush requests and their replies through it (shared_channel.h; Wake messages,
// without payload, only say "look at the shared buffer"). Optional: without
// it, or when it is refused, everything travels in the messages.
constexpr const char* kSharedPathPrefix = "/dev/shm/codec-host-";
constexpr size_t kMaxSharedPathLength = 200;
constexpr size_t kMaxSharedBytes = 64u << 20;

enum class CoderKind : int32_t {
  Mpeg4Decoder = 1,  // MPEG-4 Part 2 frames to pictures
  Mpeg4Encoder = 2,  // pictures to MPEG-4 Part 2 frames
  H264Decoder = 3,   // Annex B access units to pictures
  H264Encoder = 4,   // pictures to Annex B access units
  JpegDecoder = 5,   // JPEG to pictures (kHeaderOnly: size and channels)
  JpegEncoder = 6,   // pictures to JPEG
  Mpeg1Encoder = 7,  // pictures to an MPEG-1 video elementary stream
};

enum class PixelFormat : int32_t {
  Yuy2 = 1,
  I420 = 2,
  Yv12 = 3,
  Bgr24 = 4,
  Rgb24 = 5,
  Gray8 = 6,
  Yvu9 = 7,
  Rgb555 = 8,
  Bgra32 = 9,
};

// Flags of FrameRequest.flags.
constexpr int32_t kForceKeyFrame = 1;    // encoders: code an intra picture
constexpr int32_t kFlipRows = 2;         // the picture's bottom row comes first
constexpr int32_t kHeaderOnly = 4;       // JPEG decoder: read the size only
constexpr int32_t kDeblockNone = 8;      // H.264 decoder: no deblocking
constexpr int32_t kDeblockRefOnly = 16;  // H.264 decoder: deblock reference pictures only

// Reply statuses.
enum class HostStatus : int32_t {
  Ok = 0,
  NoOutput = 1,      // the request was fine but produced nothing (yet)
  Failed = -1,       // the codec refused or failed on the data
  BadRequest = -2,   // malformed or out-of-order request
  TooLarge = -3,     // picture larger than the coder's bound
  Unsupported = -4,  // kind or format not supported
  NoMemory = -5,
};

// Keyed-stream outcome of a decode (codec_keying.h).
enum class KeyedState : int32_t { Plain = 0, Unlocked = 1, WrongKey = 2, NoKey = 3 };

struct OpenRequest {
  CoderKind kind = CoderKind::Mpeg4Decoder;
  int32_t width = 0;  // encoders: picture size; decoders: largest picture accepted
  int32_t height = 0;
  PixelFormat format = PixelFormat::Yuy2;  // the uncompressed side
  int32_t quality = 0;                     // encoders: quantiser (MPEG-4, H.264, MPEG-1) or JPEG quality 1..100
  int32_t key_interval = 0;                // encoders: largest distance between key frames
  int32_t bitrate_kbps = 0;                // informational
  int32_t key_word1 = 0;                   // keyed streams: 0 = none
  int32_t key_word2 = 0;
  int32_t subsampling = 0;  // JPEG encoder: 0 4:2:0, 1 4:2:2, 2 grey
  int32_t fps = 30;
};

struct FrameRequest {
  int32_t flags = 0;
  std::vector<uint8_t> data;
};

struct Reply {
  HostStatus status = HostStatus::Ok;
  int32_t flags = 0;  // kForceKeyFrame: the frame written is a key frame
  int32_t width = 0;  // decoders: picture size
  int32_t height = 0;
  int32_t channels = 0;  // JPEG decoder: 1 or 3
  KeyedState keyed = KeyedState::Plain;
  int32_t sealed = 0;        // encoders: the output is a sealed (keyed) frame
  int32_t shared_bytes = 0;  // the data lies in the shared buffer, this many bytes
  std::vector<uint8_t> data;
  // Client side: the shared buffer holding the data (valid until the next call).
  const uint8_t* shared = nullptr;

  const uint8_t* Bytes() const { return shared != nullptr ? shared : data.data(); }
  size_t Size() const { return shared != nullptr ? size_t(shared_bytes) : data.size(); }
};

// Copies picture rows fast also where the C library's memcpy is slow (the
// stand-ins under Wine): 16-byte moves, then the tail.
void CopyBytes(void* dst, const void* src, size_t size);

struct Heading {
  MessageType type;
  uint32_t length;
};

// Heading bytes; false for a wrong magic, an unknown type or a payload above kMaxPayload.
bool ParseHeading(const uint8_t* bytes, Heading& heading);
void WriteHeading(uint8_t* bytes, MessageType type, uint32_t length);

std::vector<uint8_t> EncodeOpen(const OpenRequest& request);
bool DecodeOpen(const uint8_t* payload, size_t size, OpenRequest& request);
std::vector<uint8_t> EncodeFrame(const FrameRequest& request);
bool DecodeFrame(const uint8_t* payload, size_t size, FrameRequest& request);
std::vector<uint8_t> EncodeReply(const Reply& reply);
bool DecodeReply(const uint8_t* payload, size_t size, Reply& reply);
// The reply's fixed fields come first in its payload, then its data.
constexpr size_t kReplyFieldsSize = 32;
// Heading and fixed fields of a reply message, to be followed by reply.data.
std::vector<uint8_t> EncodeReplyStart(const Reply& reply);
// Reads the fixed fields (kReplyFieldsSize bytes); reply.data is left alone.
bool DecodeReplyFields(const uint8_t* fields, Reply& reply);

// A whole message: heading and payload.
std::vector<uint8_t> MakeMessage(MessageType type, const std::vector<uint8_t>& payload);

// True for a path the host accepts in an Attach message.
bool IsSharedBufferPath(const uint8_t* path, size_t size);

// Bytes of a tightly packed picture; 0 for an unknown format or a bad size.
size_t PictureBytes(PixelFormat format, int width, int height);

}  // namespace outside

#endif
