// The recorder protocol's message texts, blocks and checks, against bytes
// written out by hand.
#include "sdk/recorder_protocol.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/endian.h"
#include "sdk/base64.h"
#include "sdk/testing/fake_recorder.h"

namespace sdk {
namespace {

// Gives a literal the type the protocol functions take. No length travels with it, so the callers
// pass the size themselves. That lets a test stop before the end, include the literal's final
// zero, or put a zero in the middle.
const uint8_t* Bytes(const char* text) { return reinterpret_cast<const uint8_t*>(text); }

TEST(Base64Test, PasswordsWithoutPaddingCredentialsWithIt) {
  const struct {
    const char* in;
    const char* bare;
    const char* padded;
  } kCases[] = {
      {"", "", ""},
      {"a", "YQ", "YQ=="},
      {"ab", "YWI", "YWI="},
      {"abc", "YWJj", "YWJj"},
      {"1234", "MTIzNA", "MTIzNA=="},
      {"\xff\xfe\xfd", "//79", "//79"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(Base64Encode(c.in, Base64Padding::kNone), c.bare) << c.in;
    EXPECT_EQ(Base64Encode(c.in, Base64Padding::kPadded), c.padded) << c.in;
  }
}

TEST(ReplyScanTest, WordThenNumbersNeverPastTheBytes) {
  // The 15 bytes are 11 characters, a zero and " 99". Up to six numbers are allowed, yet three
  // come back, because the zero ends the scan and 99 lies behind it.
  ScannedReply r = ScanReply(Bytes("OK 3 11 -22\0 99"), 15, 6);
  EXPECT_EQ(r.word, "OK");
  ASSERT_EQ(r.count, 3);
  EXPECT_EQ(r.numbers[2], -22);
  // Not terminated: the scan stops at the size given.
  const char raw[] = {'O', 'K', ' ', '4', '5', '6', '7'};
  // Five bytes cover "OK 45", so the digits are cut to 45 although 6 and 7 follow in memory.
  r = ScanReply(reinterpret_cast<const uint8_t*>(raw), 5, 2);
  ASSERT_EQ(r.count, 1);
  EXPECT_EQ(r.numbers[0], 45);
  // A number too large for 32 bits stays too large.
  r = ScanReply(Bytes("DATA 99999999999999999999"), 26, 1);
  // Twenty nines exceed even 64 bits. The result must still compare as larger than INT32_MAX, so
  // that range checks on announced lengths reject it instead of seeing a small wrapped value.
  ASSERT_EQ(r.count, 1);
  EXPECT_GT(r.numbers[0], int64_t(INT32_MAX));
  // "%s%d" takes "DATA12" as the word.
  EXPECT_EQ(ScanReply(Bytes("DATA12"), 6, 1).count, 0);
  // Case does not matter, but a zero between the letters breaks the match.
  EXPECT_TRUE(StartsWithOk(Bytes("ok 1"), 4));
  EXPECT_FALSE(StartsWithOk(Bytes("O\0K"), 3));
}

TEST(BlockTest, TalvHeaderAndBlocksAsWritten) {
  // Left uninitialised on purpose: the eight zeros after "TALV 32 " have to be written by the
  // function itself.
  uint8_t header[16];
  BuildTalvHeader(32, header);
  const uint8_t expected[16] = {'T', 'A', 'L', 'V', ' ', '3', '2', ' ', 0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(0, std::memcmp(header, expected, 16));

  uint8_t block[128];
  // The 0xAA pattern makes stale bytes visible. The text has 18 characters, so bytes 18 to 127
  // must turn to zero, including those behind the limit of 64.
  std::memset(block, 0xAA, sizeof block);
  EXPECT_TRUE(FillBlock(block, 128, "GET_VIDEO_OPEN a b", 64));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(block)), "GET_VIDEO_OPEN a b");
  for (size_t i = 18; i < 128; ++i) ASSERT_EQ(block[i], 0) << i;
  // Text and zero must fit the limit: 63 characters do, 64 do not.
  EXPECT_TRUE(FillBlock(block, 128, std::string(63, 'x'), 64));
  // Refilled because the accepted text above overwrote the block. The refusal can only be seen
  // against the pattern.
  std::memset(block, 0xAA, sizeof block);
  EXPECT_FALSE(FillBlock(block, 128, std::string(64, 'x'), 64));
  EXPECT_EQ(block[0], 0xAA) << "a refused text writes nothing";
}

TEST(CommandTextTest, TheTextsOfTheCommands) {
  // The flag decides the trailing space, which belongs to the expected text and must not be
  // trimmed.
  EXPECT_EQ(VideoOpenText("u", "cA", true), "GET_VIDEO_OPEN u cA ");
  EXPECT_EQ(VideoOpenText("u", "cA", false), "GET_VIDEO_OPEN u cA");
  EXPECT_EQ(VideoSetText(11, 22), "GET_VIDEO_SET 11 22 ");
  EXPECT_EQ(GetFrameText(5, 77, 0), "GET_FRAME 5 77 0");
  EXPECT_EQ(AudioRequestText(2, 4, "u", "cA"), "GET_AUDIO 2 4 u cA ");
  // The first two arguments change places in the text: 1, 2, 3 is sent as 2 1 3.
  EXPECT_EQ(RealTimeAdjustText(1, 2, 3), "RealTimeAdjust 2 1 3");
  EXPECT_EQ(PtzCommandText(1, 0), "PTZ_AutoPan");
  EXPECT_EQ(PtzCommandText(15, 0), "PTZ_STOP");
  EXPECT_EQ(PtzCommandText(17, 3), "PTZ_Group 3");
  // 65541 is 65536 + 5, and the text carries 5: just the low 16 bits of the parameter are used.
  EXPECT_EQ(PtzCommandText(19, 65541), "PTZ_Preset 5");
  // A type without a command gives an empty text, which callers can take as nothing to send.
  EXPECT_EQ(PtzCommandText(18, 1), "");
  EXPECT_EQ(PtzCommandText(0, 1), "");
}

TEST(NegotiationTest, VersionsChannelCountAndModels) {
  EXPECT_EQ(ServerKindForVersion("KX7.1"), "DVR");
  EXPECT_EQ(ServerKindForVersion("KX5.5"), "DVR");
  // "KX7.11" begins with the accepted "KX7.1" and is still unknown, so a prefix match would be
  // wrong here.
  EXPECT_EQ(ServerKindForVersion("KX7.11"), "");
  EXPECT_EQ(ServerKindForVersion("JW5817_1.1"), "JW_DVR");
  EXPECT_EQ(ServerKindForVersion("Hybrid_DVR_1.1"), "Hybrid_DVR");
  bool clamped = false;
  EXPECT_EQ(ParseChannelCount(Bytes("OK 16"), 5, clamped), 16);
  // A count above 32 is cut to 32 and reported through the flag, while a negative count or a reply
  // other than OK gives 0.
  EXPECT_EQ(ParseChannelCount(Bytes("OK 40"), 5, clamped), 32);
  EXPECT_TRUE(clamped);
  EXPECT_EQ(ParseChannelCount(Bytes("OK -3"), 5, clamped), 0);
  EXPECT_EQ(ParseChannelCount(Bytes("NO 5"), 4, clamped), 0);
  EXPECT_EQ(ConfigModelIndex("QV"), 0);
  // Letter case is ignored, and the 9 in "QL9" below does not disturb the match. An unknown pair
  // or a single letter gives -1, since 0 is a valid index.
  EXPECT_EQ(ConfigModelIndex("qx"), 1);
  EXPECT_EQ(ConfigModelIndex("QL9"), 4);
  EXPECT_EQ(ConfigModelIndex("QZ"), -1);
  EXPECT_EQ(ConfigModelIndex("Q"), -1);
}

TEST(ChannelTableTest, NamesAndAvailabilityFromTheConfiguration) {
  std::vector<uint8_t> config = testing::MakeConfig({"Gate", "Yard", "Hall", "Dock"}, 0xF);
  // Channel 3: first flag set, second clear: not available.
  base::StoreLe32(config.data() + 288 + 1080, 0);
  // Channel 1's name runs on without a terminator into the flags.
  std::memset(config.data() + 360 + 16, 'N', 300);
  // The 300 bytes of N cover offsets 16 to 315 of the 360-byte channel record and so both flags,
  // at 112 and 288. They are set again here to keep channel 1 available.
  base::StoreLe32(config.data() + 360 + 112, 1);
  base::StoreLe32(config.data() + 360 + 288, 1);
  const ChannelTable table = ReadChannelTable(config.data(), 4);
  EXPECT_EQ(table.names[0], "Gate");
  // An unterminated name is cut one byte short of the field size instead of being read on into the
  // flags.
  EXPECT_EQ(table.names[1].size(), kConfigNameBytes - 1);
  // Channels 0 to 2 remain: 0xF without bit 3 is 0x7. Both flags must be set for a channel to
  // count.
  EXPECT_EQ(table.availableMask, 0x7u);
  // A count above 32 reads 32 channels, all inside the configuration.
  EXPECT_EQ(ReadChannelTable(config.data(), 1000).count, 32);
  EXPECT_EQ(ReadChannelTable(config.data(), -1).count, 0);
}

TEST(LoginReplyTest, PushAndPullReplies) {
  PushLoginReply push;
  // The text has 20 characters, and the size of 21 takes in its final zero. The sign of -1 is kept
  // as a bit pattern, so it means rights on all 32 channels.
  ASSERT_TRUE(ParsePushLoginReply(Bytes("OK -1 11 22 255 7 99"), 21, push));
  EXPECT_EQ(push.ptzRights, 0xFFFFFFFFu);
  EXPECT_EQ(push.streamId1, 11);
  EXPECT_EQ(push.channelRights, 255u);
  EXPECT_EQ(push.accessTime, 99);
  EXPECT_FALSE(ParsePushLoginReply(Bytes("NO"), 2, push));
  PullLoginReply pull;
  // The pull reply has a different field order: channel rights come second and the access time
  // fourth. Here the size ends exactly at the last digit, without a zero.
  ASSERT_TRUE(ParsePullLoginReply(Bytes("OK 1 3 7 9"), 10, pull));
  EXPECT_EQ(pull.channelRights, 3u);
  EXPECT_EQ(pull.accessTime, 9);
}

TEST(PacketCheckTest, AnnouncedLengths) {
  const struct {
    const char* text;
    PacketCheck check;
  } kCases[] = {
      {"DATA 132", PacketCheck::kOk},
      {"OK 256000", PacketCheck::kOk},
      {"OK 0", PacketCheck::kEmpty},
      {"DATA -5", PacketCheck::kOutOfRange},
      {"DATA 256001", PacketCheck::kOutOfRange},
      {"DATA 131", PacketCheck::kShorterThanHeader},
      {"DATA", PacketCheck::kNoLength},
      {"DATA x", PacketCheck::kNoLength},
  };
  // Lengths from 132 to 256000 pass. Zero has its own result, 1 to 131 cannot hold the header, and
  // a negative or larger value is out of range.
  for (const auto& c : kCases) {
    // Zero-filled, so each case ends in a zero inside the 16 bytes handed over.
    uint8_t text[16] = {};
    std::memcpy(text, c.text, std::strlen(c.text));
    int64_t n = 0;
    EXPECT_EQ(CheckPacketText(text, 16, n), c.check) << c.text;
  }
}

TEST(PacketCheckTest, PayloadMustLieInsideThePacket) {
  testing::FakeFrame frame;
  frame.info.channel = 2;
  frame.info.frameType = storage::kFrameTypeKeyVideo;
  frame.payload.assign(50, 7);
  std::vector<uint8_t> packet = testing::MakeVideoPacket("DATA", frame);
  storage::FrameInfo info;
  ASSERT_EQ(ParseVideoPacket(packet.data(), packet.size(), info), PacketCheck::kOk);
  EXPECT_EQ(info.length, 50u);
  // The data pointer leads into the packet itself, right behind the 132 header bytes, so it is
  // valid only as long as the packet's buffer.
  EXPECT_EQ(info.data, packet.data() + 132);
  // Offset 24 holds the payload length. Raising it from 50 to 51 makes the payload end at byte 183
  // of a packet with 182.
  base::StoreLe32(packet.data() + 16 + 8, 51);
  EXPECT_EQ(ParseVideoPacket(packet.data(), packet.size(), info), PacketCheck::kPayloadBeyond);
}

TEST(AudioHeaderTest, LengthsAndCodecs) {
  const struct {
    const char* text;
    AudioCheck check;
    int64_t codec;
  } kCases[] = {
      {"OD 352 0 160", AudioCheck::kOk, 160},
      {"OD 32 1 1", AudioCheck::kOk, 1},
      {"OD 64000 0 609504841", AudioCheck::kOk, 609504841},
      {"OD 64001 0 1", AudioCheck::kOutOfRange, 1},
      {"OD 70000 0 1", AudioCheck::kOutOfRange, 1},
      {"OD 31 0 1", AudioCheck::kOutOfRange, 1},
      {"OD -4 0 1", AudioCheck::kOutOfRange, 1},
      {"XX 100 0 1", AudioCheck::kNotAudio, 0},
  };
  // The accepted lengths run from 32 to 64000, with both ends included.
  for (const auto& c : kCases) {
    uint8_t header[32] = {};
    std::memcpy(header, c.text, std::strlen(c.text));
    AudioPacketHeader parsed;
    EXPECT_EQ(ParseAudioHeader(header, parsed), c.check) << c.text;
    // The codec is filled in even when the length is out of range. It is left unchecked only where
    // the text is not an audio header.
    if (c.check != AudioCheck::kNotAudio) {
      EXPECT_EQ(parsed.codec, c.codec) << c.text;
    }
  }
}

}  // namespace
}  // namespace sdk
