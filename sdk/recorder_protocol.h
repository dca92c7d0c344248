// The recorder protocol's messages: fixed-size command blocks, line commands,
// the one-shot transaction header, and the binary video and audio packets.
// Everything here only builds or reads bytes; the session (recorder_session.h)
// sends and receives them.
//
// Texts are 8-bit ASCII. A block of n bytes holds a zero-terminated text and
// is zero-filled. Replies are read as a word followed by decimal numbers
// separated by white space, never past the bytes that arrived.
//
// Wire lengths of the replies (the client reads exactly these many bytes, so
// a reply that arrives in pieces is still read whole and the next message
// starts where it should):
//   one-shot transaction   16-byte header "<word> <n>", then n bytes
//   GET_VIDEO_OPEN          128 bytes (login and stream open)
//   GET_VIDEO_START         128 bytes (pull login)
//   GET_FRAME               16-byte text "OK <n>"; n = 0: nothing more; else the
//                           rest of the n-byte video packet
//   push connection         32-byte messages "HELLO..." and "DATA <n>..."
//                           (the first 32 bytes of an n-byte video packet)
//   GET_AUDIO               32 bytes; then audio packets (32-byte header "OD n x codec")
//   PTZ_Connect             128 bytes
//   GETCONFIG               11,568 bytes
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "storage/frame_info.h"

namespace sdk {

constexpr int kMaxChannels = 32;   // channels with a bit in the masks
constexpr int kChannelSlots = 33;  // per-channel state and decoders (0..32)

constexpr size_t kTalvHeaderSize = 16;
constexpr size_t kPacketTextSize = 16;
constexpr size_t kFramePacketHeaderSize = kPacketTextSize + storage::kFrameInfoSize;  // 132
constexpr size_t kMaxVideoPacket = 256000;
constexpr size_t kPushMessageSize = 32;
constexpr size_t kAudioHeaderSize = 32;
constexpr size_t kMaxAudioPacket = 64000;
constexpr size_t kCommandBlockSize = 32;  // CHECK_SERVER_VERSION, GET_NCHANNEL, GET_CONFIG
constexpr size_t kLoginBlockSize = 128;
constexpr size_t kLoginReplySize = 128;
constexpr size_t kSelectionOffset = 64;  // channel selection inside a GET_VIDEO_OPEN block
constexpr size_t kSelectionSize = 32;
constexpr size_t kVideoSetBlockSize = 64;
constexpr size_t kVideoSetSelectionOffset = 32;
constexpr size_t kAudioRequestBlockSize = 256;
constexpr size_t kAudioReplySize = 32;
constexpr size_t kPtzReplySize = 128;
constexpr size_t kConfigSize = 11552;
constexpr size_t kConfigReplySize = 11568;  // 16-byte text, then the configuration
constexpr size_t kConfigTextSize = 16;
constexpr size_t kConfigChannelStride = 360;
constexpr size_t kConfigNameOffset = 16;
constexpr size_t kConfigNameBytes = 96;  // up to the channel's first flag at 112
constexpr size_t kConfigFlag1Offset = 112;
constexpr size_t kConfigFlag2Offset = 288;
constexpr size_t kMaxPasswordBase64 = 255;

// Audio codecs of the "OD" packets.
constexpr int64_t kAudioCodecG721 = 1;
constexpr int64_t kAudioCodecOutside3 = 3;
constexpr int64_t kAudioCodecOutside4 = 4;
constexpr int64_t kAudioCodecImaAdpcm = 9;
constexpr int64_t kAudioCodecPcm16 = 160;
constexpr int64_t kAudioCodecRaw = 609504841;  // the FourCC 'INT$' read as a number

// True when the text (size bytes, or up to its zero) starts with "OK" in any case.
bool StartsWithOk(const uint8_t* text, size_t size);
// True when the text starts with prefix exactly.
bool StartsWith(const uint8_t* text, size_t size, const char* prefix);

// A reply read as "%s%d%d...": the first word, then the numbers that follow
// it. A number stops the scan at the first character that cannot continue
// it; numbers too large for 32 bits are kept as they are in 64 bits, so
// callers see them out of range.
struct ScannedReply {
  std::string word;
  int64_t numbers[8] = {};
  int count = 0;
};
ScannedReply ScanReply(const uint8_t* text, size_t size, int maxNumbers);
// The words of a text (up to maxWords), split at white space.
int ScanWords(const uint8_t* text, size_t size, std::string* words, int maxWords);

// Writes text into a zero-filled block of blockSize bytes. False, writing
// nothing, when the text and its zero need more than limit bytes (limit is
// at most blockSize; a smaller limit keeps the rest of the block for data).
bool FillBlock(uint8_t* block, size_t blockSize, const std::string& text, size_t limit);

// One-shot transaction: "TALV %d " zero-filled to 16 bytes.
void BuildTalvHeader(uint32_t payloadLength, uint8_t out[kTalvHeaderSize]);
// The reply header: a word and the reply length. False when it has no number.
bool ParseTalvReplyHeader(const uint8_t in[kTalvHeaderSize], std::string& word, int64_t& length);

// CHECK_SERVER_VERSION reply: the server kind text ("DVR", "JW_DVR",
// "Hybrid_DVR") for the versions known, else empty.
std::string ServerKindForVersion(const std::string& version);

// GET_NCHANNEL reply: the channel count, 0 when the reply is not OK. A count
// above 32 is taken as 32 (clamped is set).
int ParseChannelCount(const uint8_t* reply, size_t size, bool& clamped);

// The channel table of a configuration (kConfigSize bytes): camera names and
// the available mask for the first count channels (at most 32).
struct ChannelTable {
  int count = 0;
  std::string names[kMaxChannels];
  uint32_t availableMask = 0;  // bit n: channel n has both flags set
};
ChannelTable ReadChannelTable(const uint8_t* config, int count);

// Replies to the login and stream-open commands.
struct PushLoginReply {
  uint32_t ptzRights = 0;
  int32_t streamId1 = -1;
  int32_t streamId2 = -1;
  uint32_t channelRights = 0;
  int32_t userRight = 0;
  int32_t accessTime = 0;
};
bool ParsePushLoginReply(const uint8_t* reply, size_t size, PushLoginReply& out);
struct PullLoginReply {
  uint32_t ptzRights = 0;
  uint32_t channelRights = 0;
  int32_t userRight = 0;
  int32_t accessTime = 0;
};
bool ParsePullLoginReply(const uint8_t* reply, size_t size, PullLoginReply& out);

// Command texts.
std::string VideoOpenText(const std::string& user, const std::string& password64, bool login);
std::string VideoSetText(int32_t streamId1, int32_t streamId2);
std::string VideoStartText(const std::string& user, const std::string& password64);
std::string GetFrameText(int channel, uint32_t lastSequence, int qualityMinusOne);
std::string AudioRequestText(int channel, int kind, const std::string& user, const std::string& password64);
std::string GetConfigText(const std::string& user, const std::string& password64);
std::string RealTimeAdjustText(int a, int b, int c);  // sent as b, a, c
std::string ConnectText(const std::string& user, const std::string& password64);
// The PTZ command of a type (1..15, 17, 19), or empty for any other type.
std::string PtzCommandText(int type, int a);

// Model index of a GETCONFIG reply's second word ("QV" 0 .. "QL" 4, compared
// as a prefix in any case), -1 for any other.
int ConfigModelIndex(const std::string& modelWord);
// A GETCONFIG reply's text "%s %s %d": false for an unknown model word.
bool ParseConfigReply(const uint8_t* text, size_t size, int& model, int& number);

// Video packets: the 16-byte text ("DATA <n>" or "OK <n>"), a FrameInfo and
// the payload.
enum class PacketCheck {
  kOk,
  kNoLength,           // the text carries no number
  kEmpty,              // n = 0 (pull: no frame now)
  kOutOfRange,         // n negative or above 256,000
  kShorterThanHeader,  // n below the 132-byte header
  kPayloadBeyond,      // the FrameInfo's payload length exceeds n - 132
};
const char* PacketCheckText(PacketCheck check);

// The announced length of a packet text, checked: kOk only for 132..256,000.
PacketCheck CheckPacketText(const uint8_t* text, size_t size, int64_t& length);
// A whole packet of size bytes (already read): the FrameInfo with its data
// pointer set to the payload, and the payload length checked against size.
PacketCheck ParseVideoPacket(uint8_t* packet, size_t size, storage::FrameInfo& info);

// Audio packets: a 32-byte header "OD <n> <x> <codec>", then n - 32 bytes.
struct AudioPacketHeader {
  int64_t length = 0;  // n, the whole packet with its header
  int64_t x = 0;
  int64_t codec = 0;
};
enum class AudioCheck {
  kOk,
  kNotAudio,    // the header does not start with "OD": skipped
  kOutOfRange,  // n below 32 (shorter than its own header) or above 64,000
};
AudioCheck ParseAudioHeader(const uint8_t header[kAudioHeaderSize], AudioPacketHeader& out);

}  // namespace sdk
