/*
 * Turns protocol values into the bytes a recorder expects and reads its replies back, without
 * sockets or shared state, so each result depends on the arguments alone. The reply readers rest
 * on TextLength, which sets the end of the text, and on ScanReply, which splits it into a word and
 * numbers; login, channel count, packet and audio readers then apply their own ranges to those
 * numbers. Command builders return plain strings, and whoever sends them decides whether a
 * terminating zero or block padding follows. A video packet is read in two steps: CheckPacketText
 * judges the announced length before the rest is read, then ParseVideoPacket checks the whole
 * packet.
 */
#include "sdk/recorder_protocol.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "base/endian.h"

namespace sdk {

namespace {

// Length of the text: up to its zero, never past size.
size_t TextLength(const uint8_t* text, size_t size) {
  const void* zero = std::memchr(text, 0, size);
  return zero != nullptr ? size_t(static_cast<const uint8_t*>(zero) - text) : size;
}

// Fixed ASCII sets, so parsing does not change with the process locale.
bool IsSpace(uint8_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }
bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }

// Numbers are kept within +-2^40: far outside every field, never overflowing.
constexpr int64_t kNumberCeiling = int64_t(1) << 40;

// Declared apart from the definition because GCC does not accept the attribute on a definition in
// this position; it makes the compiler check arguments against the format.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) {
  char buffer[512];
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  if (n < 0) return std::string();
  // vsnprintf returns the length without the zero, so 511 characters still fit the buffer and 512
  // take the second pass. That pass needs a fresh va_start, since the first call used up the
  // argument list.
  if (size_t(n) < sizeof buffer) return std::string(buffer, size_t(n));
  std::string big(size_t(n) + 1, '\0');
  va_start(args, format);
  std::vsnprintf(&big[0], big.size(), format, args);
  va_end(args);
  big.resize(size_t(n));
  return big;
}

}  // namespace

bool StartsWithOk(const uint8_t* text, size_t size) {
  const size_t n = TextLength(text, size);
  return n >= 2 && (text[0] == 'O' || text[0] == 'o') && (text[1] == 'K' || text[1] == 'k');
}

// The length is compared first, so memcmp never reads past a text shorter than the prefix.
bool StartsWith(const uint8_t* text, size_t size, const char* prefix) {
  const size_t p = std::strlen(prefix);
  return TextLength(text, size) >= p && std::memcmp(text, prefix, p) == 0;
}

// Reads "OK 12 -3x 7" as the word "OK" and the numbers 12 and -3: the scan ends at 'x', so 7 is
// not reached. Callers must look at count to tell a missing number from a zero.
ScannedReply ScanReply(const uint8_t* text, size_t size, int maxNumbers) {
  ScannedReply out;
  const size_t n = TextLength(text, size);
  size_t i = 0;
  while (i < n && IsSpace(text[i])) ++i;
  while (i < n && !IsSpace(text[i])) out.word += char(text[i++]);
  // The numbers array has eight places.
  if (maxNumbers > 8) maxNumbers = 8;
  while (out.count < maxNumbers) {
    while (i < n && IsSpace(text[i])) ++i;
    bool negative = false;
    if (i < n && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    if (i >= n || !IsDigit(text[i])) break;
    int64_t value = 0;
    while (i < n && IsDigit(text[i])) {
      value = value * 10 + (text[i++] - '0');
      // Clamping after each digit keeps the next multiplication by ten far inside 64 bits, however
      // many digits arrive.
      if (value > kNumberCeiling) value = kNumberCeiling;
    }
    out.numbers[out.count++] = negative ? -value : value;
  }
  return out;
}

// Entries from the returned count onward are left as they were, so a caller that reads them must
// pass empty strings.
int ScanWords(const uint8_t* text, size_t size, std::string* words, int maxWords) {
  const size_t n = TextLength(text, size);
  size_t i = 0;
  int count = 0;
  while (count < maxWords) {
    while (i < n && IsSpace(text[i])) ++i;
    if (i >= n) break;
    std::string& word = words[count++];
    word.clear();
    while (i < n && !IsSpace(text[i])) word += char(text[i++]);
  }
  return count;
}

bool FillBlock(uint8_t* block, size_t blockSize, const std::string& text, size_t limit) {
  if (limit > blockSize) limit = blockSize;
  // The terminating zero counts: with a limit of 64, 63 characters fit and 64 do not. A text with
  // a zero inside is refused because a reader would take it as ending there.
  if (text.size() + 1 > limit || std::memchr(text.data(), 0, text.size()) != nullptr) return false;
  std::memset(block, 0, blockSize);
  std::memcpy(block, text.data(), text.size());
  return true;
}

void BuildTalvHeader(uint32_t payloadLength, uint8_t out[kTalvHeaderSize]) {
  std::memset(out, 0, kTalvHeaderSize);
  char text[kTalvHeaderSize + 1];
  std::snprintf(text, sizeof text, "TALV %u ", payloadLength);
  // The longest text, "TALV 4294967295 ", is exactly 16 characters and fills the header without a
  // terminating zero; a shorter one such as "TALV 32 " leaves zeros after it.
  std::memcpy(out, text, std::strlen(text) < kTalvHeaderSize ? std::strlen(text) : kTalvHeaderSize);
}

// The length is passed on unchecked: it can be negative or as large as the number ceiling, so the
// caller must bound it before allocating or reading.
bool ParseTalvReplyHeader(const uint8_t in[kTalvHeaderSize], std::string& word, int64_t& length) {
  const ScannedReply reply = ScanReply(in, kTalvHeaderSize, 1);
  word = reply.word;
  length = reply.count == 1 ? reply.numbers[0] : 0;
  return reply.count == 1;
}

std::string ServerKindForVersion(const std::string& version) {
  if (version == "KX5.5" || version == "KX7.1") return "DVR";
  if (version == "JW5817_1.1") return "JW_DVR";
  if (version == "Hybrid_DVR_1.1") return "Hybrid_DVR";
  return std::string();
}

// "OK 40" gives 32 with clamped set, while "OK" without a number, or with a negative one, gives 0.
int ParseChannelCount(const uint8_t* reply, size_t size, bool& clamped) {
  clamped = false;
  if (!StartsWithOk(reply, size)) return 0;
  const ScannedReply scanned = ScanReply(reply, size, 1);
  if (scanned.count < 1 || scanned.numbers[0] < 0) return 0;
  if (scanned.numbers[0] > kMaxChannels) {
    clamped = true;
    return kMaxChannels;
  }
  return int(scanned.numbers[0]);
}

// config must hold the full configuration: channel 2, for example, starts at byte 720, with its
// name at 736 and its flags at 832 and 1008.
ChannelTable ReadChannelTable(const uint8_t* config, int count) {
  ChannelTable table;
  table.count = count < 0 ? 0 : (count > kMaxChannels ? kMaxChannels : count);
  for (int i = 0; i < table.count; ++i) {
    const uint8_t* channel = config + kConfigChannelStride * size_t(i);
    const uint8_t* name = channel + kConfigNameOffset;
    // At most 95 bytes are taken, so a name without a zero cannot run into the first flag.
    table.names[i].assign(reinterpret_cast<const char*>(name), TextLength(name, kConfigNameBytes - 1));
    if (base::LoadLe32(channel + kConfigFlag1Offset) != 0 && base::LoadLe32(channel + kConfigFlag2Offset) != 0)
      table.availableMask |= uint32_t(1) << i;
  }
  return table;
}

namespace {

// Accepts both the signed and the unsigned 32-bit range, because a mask may be written either way:
// -1 and 4294967295 both become all bits set. 4294967296 is refused, and the login readers then
// use 0.
bool InInt32(int64_t v) { return v >= INT32_MIN && v <= int64_t(UINT32_MAX); }

}  // namespace

bool ParsePushLoginReply(const uint8_t* reply, size_t size, PushLoginReply& out) {
  if (!StartsWithOk(reply, size)) return false;
  const ScannedReply s = ScanReply(reply, size, 6);
  // Numbers the reply leaves out keep these defaults: "OK 5 7 8" sets ptzRights 5 and the stream
  // ids 7 and 8, and the remaining fields are 0.
  int64_t v[6] = {0, -1, -1, 0, 0, 0};
  for (int i = 0; i < s.count; ++i) v[i] = InInt32(s.numbers[i]) ? s.numbers[i] : 0;
  out.ptzRights = uint32_t(v[0]);
  out.streamId1 = int32_t(v[1]);
  out.streamId2 = int32_t(v[2]);
  out.channelRights = uint32_t(v[3]);
  out.userRight = int32_t(v[4]);
  out.accessTime = int32_t(v[5]);
  return true;
}

// This reply carries no stream ids, so its second number is already the channel rights.
bool ParsePullLoginReply(const uint8_t* reply, size_t size, PullLoginReply& out) {
  if (!StartsWithOk(reply, size)) return false;
  const ScannedReply s = ScanReply(reply, size, 4);
  int64_t v[4] = {0, 0, 0, 0};
  for (int i = 0; i < s.count; ++i) v[i] = InInt32(s.numbers[i]) ? s.numbers[i] : 0;
  out.ptzRights = uint32_t(v[0]);
  out.channelRights = uint32_t(v[1]);
  out.userRight = int32_t(v[2]);
  out.accessTime = int32_t(v[3]);
  return true;
}

std::string VideoOpenText(const std::string& user, const std::string& password64, bool login) {
  return "GET_VIDEO_OPEN " + user + " " + password64 + (login ? " " : "");
}

std::string VideoSetText(int32_t streamId1, int32_t streamId2) {
  return Format("GET_VIDEO_SET %d %d ", streamId1, streamId2);
}

std::string VideoStartText(const std::string& user, const std::string& password64) {
  return "GET_VIDEO_START " + user + " " + password64;
}

// The sequence is written as a signed number: 0xFFFFFFFF goes out as "-1".
std::string GetFrameText(int channel, uint32_t lastSequence, int qualityMinusOne) {
  return Format("GET_FRAME %d %d %d", channel, int32_t(lastSequence), qualityMinusOne);
}

std::string AudioRequestText(int channel, int kind, const std::string& user, const std::string& password64) {
  return Format("GET_AUDIO %d %d ", channel, kind) + user + " " + password64 + " ";
}

std::string GetConfigText(const std::string& user, const std::string& password64) {
  return "GETCONFIG " + user + " " + password64;
}

std::string RealTimeAdjustText(int a, int b, int c) { return Format("RealTimeAdjust %d %d %d", b, a, c); }

std::string ConnectText(const std::string& user, const std::string& password64) {
  return "CONNECT " + user + " " + password64 + " ";
}

// Types 1 to 15 index the table from zero, so 15 is "PTZ_STOP". For 17 and 19 only the low 16 bits
// of a are sent: 65537 becomes 1. Types without a command give an empty text, which PtzControl
// takes as nothing to send.
std::string PtzCommandText(int type, int a) {
  static const char* const kNamed[] = {
      "PTZ_AutoPan",    "PTZ_StopPan",   "PTZ_FocusIn",    "PTZ_FocusOut",  "PTZ_ZoomIn",
      "PTZ_ZoomOut",    "PTZ_Up",        "PTZ_Down",       "PTZ_Left",      "PTZ_Right",
      "PTZ_UPPERRIGHT", "PTZ_UPPERLEFT", "PTZ_LOWERRIGHT", "PTZ_LOWERLEFT", "PTZ_STOP",
  };
  if (type >= 1 && type <= 15) return kNamed[type - 1];
  if (type == 17) return Format("%s %d", "PTZ_Group", int(uint16_t(a)));
  if (type == 19) return Format("%s %d", "PTZ_Preset", int(uint16_t(a)));
  return std::string();
}

int ConfigModelIndex(const std::string& modelWord) {
  static const char* const kModels[] = {"QV", "QX", "QJ", "QK", "QL"};
  for (int i = 0; i < 5; ++i) {
    // Clearing bit 0x20 turns an ASCII lower-case letter into upper case, so "qx" matches "QX" and
    // gives 1.
    if (modelWord.size() >= 2 && (modelWord[0] & ~0x20) == kModels[i][0] && (modelWord[1] & ~0x20) == kModels[i][1])
      return i;
  }
  return -1;
}

bool ParseConfigReply(const uint8_t* text, size_t size, int& model, int& number) {
  std::string words[3];
  if (ScanWords(text, size, words, 3) < 2) return false;
  model = ConfigModelIndex(words[1]);
  // ScanReply expects a word before the numbers, so a filler word is put in front. "OK QX 12"
  // gives model 1 and number 12; without a third word the number is 0 and the reply still counts.
  const std::string rest = "n " + words[2];
  const ScannedReply scanned = ScanReply(reinterpret_cast<const uint8_t*>(rest.data()), rest.size(), 1);
  number = scanned.count == 1 && InInt32(scanned.numbers[0]) ? int(int32_t(scanned.numbers[0])) : 0;
  return model >= 0;
}

const char* PacketCheckText(PacketCheck check) {
  switch (check) {
    case PacketCheck::kOk:
      return "ok";
    case PacketCheck::kNoLength:
      return "packet header without a length";
    case PacketCheck::kEmpty:
      return "empty packet";
    case PacketCheck::kOutOfRange:
      return "packet length outside 1..256000";
    case PacketCheck::kShorterThanHeader:
      return "packet shorter than its 132-byte header";
    case PacketCheck::kPayloadBeyond:
      return "frame payload longer than its packet";
  }
  return "unknown";
}

// length is set before the checks, so a caller can report the value that was refused. Zero is told
// apart from the range error because it is a normal answer to a pull: "OK 0" gives kEmpty, "DATA
// 100" kShorterThanHeader and "DATA 300000" kOutOfRange.
PacketCheck CheckPacketText(const uint8_t* text, size_t size, int64_t& length) {
  const ScannedReply s = ScanReply(text, size, 1);
  length = s.count == 1 ? s.numbers[0] : 0;
  if (s.count != 1) return PacketCheck::kNoLength;
  if (length == 0) return PacketCheck::kEmpty;
  if (length < 0 || length > int64_t(kMaxVideoPacket)) return PacketCheck::kOutOfRange;
  if (length < int64_t(kFramePacketHeaderSize)) return PacketCheck::kShorterThanHeader;
  return PacketCheck::kOk;
}

PacketCheck ParseVideoPacket(uint8_t* packet, size_t size, storage::FrameInfo& info) {
  // Must come first: the subtraction for capacity below would wrap for a shorter packet, and the
  // FrameInfo would be read past its end.
  if (size < kFramePacketHeaderSize) return PacketCheck::kShorterThanHeader;
  if (size > kMaxVideoPacket) return PacketCheck::kOutOfRange;
  storage::ParseFrameInfo(packet + kPacketTextSize, info);
  // info points into packet and owns nothing, so the packet buffer must outlive it. A packet of
  // 1132 bytes has a capacity of 1000, and a stated length of 1001 is refused.
  info.data = packet + kFramePacketHeaderSize;
  info.capacity = uint32_t(size - kFramePacketHeaderSize);
  if (info.length > info.capacity) return PacketCheck::kPayloadBeyond;
  return PacketCheck::kOk;
}

AudioCheck ParseAudioHeader(const uint8_t header[kAudioHeaderSize], AudioPacketHeader& out) {
  if (!StartsWith(header, kAudioHeaderSize, "OD")) return AudioCheck::kNotAudio;
  const ScannedReply s = ScanReply(header, kAudioHeaderSize, 3);
  // A missing length becomes 0 and so fails the range check below; x and codec are passed on
  // without a check.
  out.length = s.count > 0 ? s.numbers[0] : 0;
  out.x = s.count > 1 ? s.numbers[1] : 0;
  out.codec = s.count > 2 ? s.numbers[2] : 0;
  if (out.length < int64_t(kAudioHeaderSize) || out.length > int64_t(kMaxAudioPacket)) return AudioCheck::kOutOfRange;
  return AudioCheck::kOk;
}

}  // namespace sdk
