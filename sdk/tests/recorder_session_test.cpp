// A session against the fake recorder: negotiation, logins, PTZ commands and
// the configuration, checked as bytes on the wire.
#include "sdk/recorder_session.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "sdk/base64.h"
#include "sdk/testing/session_rig.h"

namespace sdk {
namespace {

using testing::FakeRecorderOptions;
using testing::SessionRig;

// Builds the expected form of a fixed-size block: the text, then zeros up to the size. The text
// must not be longer than the size, as the copy does not check it.
std::vector<uint8_t> Block(const std::string& text, size_t size) {
  std::vector<uint8_t> block(size, 0);
  std::memcpy(block.data(), text.data(), text.size());
  return block;
}

// The bytes the recorder received on its connections of one kind.
std::vector<uint8_t> Received(testing::FakeRecorder& recorder, const std::string& kind) {
  // Connections of the same kind are joined in the recorder's order, so a comparison with one
  // expected block also fails if a second such connection was made.
  std::vector<uint8_t> bytes;
  for (const auto& connection : recorder.Connections())
    if (connection.kind == kind) bytes.insert(bytes.end(), connection.received.begin(), connection.received.end());
  return bytes;
}

// The mask 0xB7 is 1011 0111 in binary, so channels 3 and 6 are unavailable. That lets a test tell
// names and availability apart.
FakeRecorderOptions EightCameras() {
  FakeRecorderOptions options;
  options.channelCount = 8;
  options.config = testing::MakeConfig({"Gate", "Yard", "Hall", "Dock", "Roof", "Lift", "Shop", "Door"}, 0xB7);
  return options;
}

TEST(NegotiationTest, VersionChannelsAndNames) {
  SessionRig rig(EightCameras());
  std::string error;
  // The recorder has to be started before its port is asked for, since the session connects to
  // that port.
  ASSERT_TRUE(rig.Start(error)) << error;
  ASSERT_EQ(rig.Session().Connect("127.0.0.1", rig.Recorder().Port()), SDR_OK) << rig.Session().LastError();
  EXPECT_EQ(rig.Session().ServerKind(), "DVR");
  EXPECT_EQ(rig.Session().ChannelCount(), 8);
  // Channel 3 has its name although its bit in the mask is clear.
  EXPECT_EQ(rig.Session().CameraName(3), "Dock");
  EXPECT_EQ(rig.Session().AvailableMask(), 0xB7u);
  // The comparison covers the whole list, so an extra, missing or reordered command fails the
  // test.
  EXPECT_EQ(rig.Recorder().Commands(),
            (std::vector<std::string>{"CHECK_SERVER_VERSION", "GET_NCHANNEL", "GET_CONFIG"}));
}

TEST(NegotiationTest, RefusalsAndOddAnswers) {
  const struct {
    const char* version;
    int channels;
    int result;
    int expectedChannels;
  } kCases[] = {
      {"KX7.11", 4, SDR_BAD_VERSION, 0},
      {"JW5817_1.1", 4, SDR_OK, 4},
      {"Hybrid_DVR_1.1", 40, SDR_OK, 32},
  };
  for (const auto& c : kCases) {
    // Each case gets its own recorder and session, so no channel count or message is carried over
    // from the case before.
    FakeRecorderOptions options;
    options.version = c.version;
    options.channelCount = c.channels;
    SessionRig rig(options);
    std::string error;
    ASSERT_TRUE(rig.Start(error)) << error;
    EXPECT_EQ(rig.Session().Connect("127.0.0.1", rig.Recorder().Port()), c.result) << c.version;
    EXPECT_EQ(rig.Session().ChannelCount(), c.expectedChannels) << c.version;
    if (c.result != SDR_OK) {
      // A refused version is reported twice, as the return value and as exactly one message with
      // the same code.
      EXPECT_EQ(rig.Collected().Messages(), std::vector<int>{c.result});
    }
  }
}

TEST(NegotiationTest, SilentOrAbsentRecorderFailsWithinTheBound) {
  FakeRecorderOptions options;
  // The recorder accepts the connection but does not answer, so the session's own time limit has
  // to end the wait.
  options.silentReplies = true;
  SessionRig rig(options);
  std::string error;
  ASSERT_TRUE(rig.Start(error)) << error;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(rig.Session().Connect("127.0.0.1", rig.Recorder().Port()), SDR_CONNECT_FAILED);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
  EXPECT_NE(rig.Session().LastError().find("timed out"), std::string::npos) << rig.Session().LastError();
  // A host name of 128 characters gives the same result as a recorder that does not answer.
  EXPECT_EQ(rig.Session().Connect(std::string(128, 'h'), 1), SDR_CONNECT_FAILED);
}

TEST(LoginTest, PushLoginBlockAndReply) {
  SessionRig rig({});
  std::string error;
  ASSERT_TRUE(rig.Start(error)) << error;
  ASSERT_TRUE(rig.ConnectAndLogin(true)) << rig.Session().LastError();
  EXPECT_EQ(rig.Session().ChannelRights(), 0xFFFFFFFFu);
  EXPECT_EQ(rig.Session().UserRight(), 7);
  EXPECT_EQ(rig.Session().AccessTime(), 99);
  // Waits until the recorder has seen the connections close. Comparing earlier could find the
  // block only partly received.
  ASSERT_TRUE(rig.Recorder().WaitUntil([&] { return rig.Recorder().OpenConnections() == 0; }, 2000));
  // "1234" in Base64 without padding is "MTIzNA".
  EXPECT_EQ(Received(rig.Recorder(), "GET_VIDEO_OPEN"), Block("GET_VIDEO_OPEN admin MTIzNA ", 128));
  // The whole run leaves a single message: connecting without trouble posts none.
  EXPECT_EQ(rig.Collected().Messages(), std::vector<int>{SDR_LOGIN_OK});
}

TEST(LoginTest, PullLoginKeepsTheVideoConnection) {
  SessionRig rig({});
  std::string error;
  ASSERT_TRUE(rig.Start(error)) << error;
  ASSERT_TRUE(rig.ConnectAndLogin(false)) << rig.Session().LastError();
  EXPECT_TRUE(rig.Session().VideoConnectionOpen());
  const std::string sent = "GET_VIDEO_START admin MTIzNA";
  // This connection stays open, so the wait is for the number of bytes, not for the closing as in
  // the push login.
  ASSERT_TRUE(rig.Recorder().WaitUntil(
      [&] { return Received(rig.Recorder(), "GET_VIDEO_START").size() >= sent.size(); }, 2000));
  // Exactly 28 bytes are expected, with no padding and no final zero, unlike the 128-byte push
  // block.
  EXPECT_EQ(Received(rig.Recorder(), "GET_VIDEO_START"), std::vector<uint8_t>(sent.begin(), sent.end()));
}

TEST(LoginTest, RefusedAndOverlongCredentials) {
  SessionRig rig({});
  std::string error;
  ASSERT_TRUE(rig.Start(error)) << error;
  ASSERT_EQ(rig.Session().Connect("127.0.0.1", rig.Recorder().Port()), SDR_OK);
  EXPECT_EQ(rig.Session().Login("admin", "wrong", true), SDR_LOGIN_REFUSED);
  // Taken after the wrong password, which did reach the recorder. The next two logins must not add
  // to it. 33 characters become 44 in Base64, and with the 21 characters of "GET_VIDEO_OPEN admin
  // " in front that makes 65.
  const size_t before = rig.Recorder().Connections().size();
  // "GET_VIDEO_OPEN admin <password>" must end before byte 64 of its block,
  // where the channel selection lies: a 33-character password does not fit.
  EXPECT_EQ(rig.Session().Login("admin", std::string(33, 'p'), true), SDR_LOGIN_REFUSED);
  // Spaces separate the fields of the command, so a user name with a space would shift the
  // password into the wrong place.
  EXPECT_EQ(rig.Session().Login("two words", "1234", true), SDR_LOGIN_REFUSED);
  EXPECT_EQ(rig.Recorder().Connections().size(), before) << "refused before anything was sent";
  EXPECT_NE(rig.Session().LastError().find("one word"), std::string::npos);
  // The pull login has no such block.
  EXPECT_EQ(rig.Session().Login("admin", std::string(33, 'p'), false), SDR_LOGIN_REFUSED);
  // 200 characters become 267 in Base64, which alone is more than the 255 named in the error text.
  EXPECT_EQ(rig.Session().Login("admin", std::string(200, 'p'), false), SDR_LOGIN_REFUSED);
  EXPECT_NE(rig.Session().LastError().find("255"), std::string::npos);
}

TEST(LoginTest, PseudoLoginAndQueries) {
  SessionRig rig({});
  std::string error;
  ASSERT_TRUE(rig.Start(error)) << error;
  ASSERT_EQ(rig.Session().Connect("127.0.0.1", rig.Recorder().Port()), SDR_OK);
  EXPECT_EQ(rig.Session().PseudoLogin("admin", "1234"), SDR_LOGIN_OK);
  // A failed pseudo login returns 0, not SDR_LOGIN_REFUSED as Login does. Neither call needs a
  // login before it, just the connection.
  EXPECT_EQ(rig.Session().PseudoLogin("admin", "nope"), 0);
  EXPECT_EQ(rig.Session().QueryService("RECORD"), 5);
}

TEST(PtzTest, CommandsAsBytesOnTheWire) {
  FakeRecorderOptions options;
  // Bit 1 stands for channel 1.
  options.ptzRights = 0x2;  // channel 1 only
  SessionRig rig(options);
  std::string error;
  ASSERT_TRUE(rig.Start(error)) << error;
  ASSERT_TRUE(rig.ConnectAndLogin(true));
  CRecorderSession& session = rig.Session();
  // Channel 0 has no right. The expected bytes further down begin with "PTZ_Connect 1", so this
  // attempt must leave nothing on the wire.
  EXPECT_EQ(session.PtzConnect(0), SDR_PTZ_FAILED);
  ASSERT_EQ(session.PtzConnect(1), SDR_PTZ_CONNECTED);
  EXPECT_EQ(session.PtzStatus(), (std::array<int, 2>{3, 4}));
  // Type 18 has no command text: the call succeeds and sends nothing, so six calls give five
  // texts. The parameter 65541 arrives as 5 in the group and preset commands.
  for (int type : {7, 10, 15, 18, 17, 19}) EXPECT_EQ(session.PtzControl(type, 65541, 0), SDR_OK);
  session.PtzDisconnect();
  EXPECT_EQ(session.PtzControl(7, 0, 0), SDR_OK);  // not connected: nothing sent
  // Each text goes out with its final zero, hence the added 1 below: "PTZ_Up" takes seven bytes.
  // The zeros are what separates the commands in the stream.
  std::string expected;
  for (const char* text :
       {"PTZ_Connect 1", "PTZ_Up", "PTZ_Right", "PTZ_STOP", "PTZ_Group 5", "PTZ_Preset 5", "PTZ_DisConnect"})
    expected.append(text, std::strlen(text) + 1);
  ASSERT_TRUE(rig.Recorder().WaitUntil([&] { return rig.Recorder().OpenConnections() == 0; }, 2000));
  EXPECT_EQ(Received(rig.Recorder(), "PTZ_Connect"), std::vector<uint8_t>(expected.begin(), expected.end()));
}

TEST(ConfigTest, ReadAndWrittenBackByteExact) {
  FakeRecorderOptions options = EightCameras();
  // Changes every seventh byte by the low byte of its index, so the comparison runs over varied
  // values and not long stretches of zeros. Camera 0's name at offset 16 stays readable.
  for (size_t i = 0; i < options.config.size(); i += 7) options.config[i] ^= uint8_t(i);
  SessionRig rig(options);
  std::string error;
  ASSERT_TRUE(rig.Start(error)) << error;
  ASSERT_TRUE(rig.ConnectAndLogin(true));
  std::vector<uint8_t> config(kConfigSize);
  int model = -1, number = -1;
  ASSERT_TRUE(rig.Session().GetConfig(config.data(), model, number)) << rig.Session().LastError();
  EXPECT_EQ(config, options.config);
  EXPECT_EQ(model, 1);
  EXPECT_EQ(number, 7);
  // Runs on the connection GetConfig left open, so it has to come after the read and before the
  // write.
  EXPECT_TRUE(rig.Session().RealTimeAdjust(1, 2, 3));
  // Rename camera 0 and write it back.
  std::memcpy(config.data() + 16, "Gate2", 6);
  ASSERT_TRUE(rig.Session().SetConfig(config.data()));
  // SetConfig can return before the recorder has taken in the whole configuration, so its copy is
  // awaited before comparing.
  ASSERT_TRUE(rig.Recorder().WaitUntil([&] { return !rig.Recorder().LastSetConfig().empty(); }, 2000));
  EXPECT_EQ(rig.Recorder().LastSetConfig(), config);
  // The session takes the new names over from the written configuration without reading it again.
  EXPECT_EQ(rig.Session().CameraName(0), "Gate2");
  EXPECT_FALSE(rig.Session().SetConfig(config.data())) << "the connection closes after a write";
  // The last three commands show the order on the wire. SETCONFIG comes once, so the second,
  // failed write sent no command.
  const std::vector<std::string> commands = rig.Recorder().Commands();
  EXPECT_EQ(commands[commands.size() - 3], "GETCONFIG admin MTIzNA");
  EXPECT_EQ(commands[commands.size() - 2], "RealTimeAdjust 2 1 3");
  EXPECT_EQ(commands.back(), "SETCONFIG");
}

TEST(ConfigTest, UnknownModelClosesTheConnection) {
  FakeRecorderOptions options;
  // "QZ" has no model index, so GetConfig fails although the recorder did answer.
  options.configModel = "QZ";
  SessionRig rig(options);
  std::string error;
  ASSERT_TRUE(rig.Start(error)) << error;
  ASSERT_TRUE(rig.ConnectAndLogin(true));
  std::vector<uint8_t> config(kConfigSize);
  int model = 0, number = 0;
  EXPECT_FALSE(rig.Session().GetConfig(config.data(), model, number));
  // Fails because the refused read left no configuration connection to send on.
  EXPECT_FALSE(rig.Session().RealTimeAdjust(1, 2, 3));
}

}  // namespace
}  // namespace sdk
