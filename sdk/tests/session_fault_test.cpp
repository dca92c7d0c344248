// Every fault knob of the fake recorder against a streaming session: the
// packet is dropped and the stream goes on, or the stream ends cleanly with
// a connection-lost message; never a crash, a hang or a wrong picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "sdk/recorder_session.h"
#include "sdk/testing/session_rig.h"

namespace sdk {
namespace {

using testing::FakeFrame;
using testing::FakeRecorderOptions;
using testing::Fault;
using testing::SessionRig;

// One row of the table below. The name becomes part of the test's name, so it must be unique and
// made of letters and digits.
struct VideoFaultCase {
  const char* name;
  Fault fault;
  bool push;
  bool ends;  // the stream ends (message 700); otherwise the packet is dropped and frames keep coming
};

// Empty because the fixture just carries the parameter; each test builds its own recorder and
// session.
class VideoFaultTest : public ::testing::TestWithParam<VideoFaultCase> {};

TEST_P(VideoFaultTest, DroppedOrEndedCleanly) {
  const VideoFaultCase& c = GetParam();
  FakeRecorderOptions options;
  options.frames[0] = testing::MakeFakeStream(0, 20, kFourccXvid, 64, 48, 1);
  options.videoFault = c.fault;
  // Three good packets go out before the damaged one, which gives the bound of 3 in the branch
  // where the stream ends.
  options.videoFaultAt = 3;
  SessionRig rig(options);
  std::string error;
  ASSERT_TRUE(rig.Start(error)) << error;
  ASSERT_TRUE(rig.ConnectAndLogin(c.push));
  ASSERT_EQ(rig.Session().StartStreaming(0x1, c.push), SDR_OK);
  if (c.ends) {
    // The message comes from the session while the test waits, so the list is searched again at
    // each check until the 3 seconds are up.
    ASSERT_TRUE(rig.Collected().WaitFor(
        [](const testing::Collector& col) {
          const auto m = col.Messages();
          return std::find(m.begin(), m.end(), SDR_CONNECTION_LOST) != m.end();
        },
        3000))
        << rig.Session().LastError();
    // The message can arrive while the video thread is still winding down, so the end of the
    // thread is waited for on its own.
    ASSERT_TRUE(
        rig.Collected().WaitFor([&](const testing::Collector&) { return !rig.Session().VideoThreadRunning(); }, 1000));
    // An upper bound, because what matters is that nothing from the faulty packet or after it was
    // delivered.
    EXPECT_LE(rig.Collected().FrameCount(), 3u);
  } else {
    // Twelve pictures are more than the three sent before the fault, so reaching that count proves
    // the stream went on past it.
    ASSERT_TRUE(rig.Collected().WaitFor([](const testing::Collector& col) { return col.FrameCount() >= 12; }, 3000))
        << rig.Session().LastError();
    EXPECT_GE(rig.Session().Stats().packetsDropped, 1);
  }
  // Stopping has to be quick both for a thread that is still receiving and for one that has
  // already ended by itself.
  const auto start = std::chrono::steady_clock::now();
  rig.Session().StopStreaming();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  for (const auto& frame : rig.Collected().Frames()) {
    // extra16 names the frame that was sent, and FakePicture works out the picture its payload
    // must give. A damaged packet passed on as a picture would fail here.
    const FakeFrame& sent = options.frames.at(0).at(frame.extra16);
    ASSERT_EQ(frame.picture, testing::FakePicture(sent.payload, 64, 48)) << "frame " << frame.extra16;
  }
  if (!c.ends) {
    // Looked at after StopStreaming, so this also shows that a stop on request is not reported as
    // a lost connection.
    const auto m = rig.Collected().Messages();
    EXPECT_EQ(std::find(m.begin(), m.end(), SDR_CONNECTION_LOST), m.end());
  }
}

// A length above the limit or below zero ends the stream, while one below the header size or a
// payload reaching beyond its packet costs that packet alone. The lying header is listed for pull
// but not for push, where the outcome is not fixed; the test after this table covers it.
INSTANTIATE_TEST_SUITE_P(Knobs, VideoFaultTest,
                         ::testing::Values(VideoFaultCase{"PushAboveLimit", Fault::kLengthAboveLimit, true, true},
                                           VideoFaultCase{"PushBelowHeader", Fault::kLengthBelowHeader, true, false},
                                           VideoFaultCase{"PushNegative", Fault::kNegativeLength, true, true},
                                           VideoFaultCase{"PushPayloadBeyond", Fault::kPayloadBeyond, true, false},
                                           VideoFaultCase{"PushCloseMidPacket", Fault::kCloseMidPacket, true, true},
                                           VideoFaultCase{"PushSilence", Fault::kSilence, true, true},
                                           VideoFaultCase{"PullAboveLimit", Fault::kLengthAboveLimit, false, true},
                                           VideoFaultCase{"PullBelowHeader", Fault::kLengthBelowHeader, false, false},
                                           VideoFaultCase{"PullNegative", Fault::kNegativeLength, false, true},
                                           VideoFaultCase{"PullPayloadBeyond", Fault::kPayloadBeyond, false, false},
                                           VideoFaultCase{"PullLyingHeader", Fault::kLyingHeader, false, true},
                                           VideoFaultCase{"PullCloseMidPacket", Fault::kCloseMidPacket, false, true},
                                           VideoFaultCase{"PullSilence", Fault::kSilence, false, true}),
                         [](const ::testing::TestParamInfo<VideoFaultCase>& info) {
                           return std::string(info.param.name);
                         });

// A push stream whose header lies about its size loses step with the
// recorder: whatever follows, no wrong picture is delivered and the session
// stops on request.
TEST(VideoFaultTest, PushLyingHeaderNeverDeliversAWrongPicture) {
  // This is a plain TEST, so it takes no case from the table and sets the fault itself.
  FakeRecorderOptions options;
  options.frames[0] = testing::MakeFakeStream(0, 20, kFourccXvid, 64, 48, 1);
  options.videoFault = Fault::kLyingHeader;
  options.videoFaultAt = 3;
  SessionRig rig(options);
  std::string error;
  ASSERT_TRUE(rig.Start(error)) << error;
  ASSERT_TRUE(rig.ConnectAndLogin(true));
  ASSERT_EQ(rig.Session().StartStreaming(0x1, true), SDR_OK);
  // A fixed wait, because the stream may either end or go on and there is no single event to wait
  // for.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  rig.Session().StopStreaming();
  // Passes with any number of frames, even none; just the pictures that did arrive are checked.
  for (const auto& frame : rig.Collected().Frames()) {
    const FakeFrame& sent = options.frames.at(0).at(frame.extra16);
    ASSERT_EQ(frame.picture, testing::FakePicture(sent.payload, 64, 48)) << "frame " << frame.extra16;
  }
}

// Has no push field, unlike the video cases, as StartAudio takes no such choice.
struct AudioFaultCase {
  const char* name;
  Fault fault;
  bool ends;
};

class AudioFaultTest : public ::testing::TestWithParam<AudioFaultCase> {};

TEST_P(AudioFaultTest, EndsSilentlyOrGoesOn) {
  const AudioFaultCase& c = GetParam();
  FakeRecorderOptions options;
  // 320 bytes are 160 samples of 16 bits.
  options.audio.push_back({kAudioCodecPcm16, std::vector<uint8_t>(320, 0x33)});
  options.audioFault = c.fault;
  // Two good packets come first, so a stream that ends must have delivered exactly two.
  options.audioFaultAt = 2;
  SessionRig rig(options);
  std::string error;
  ASSERT_TRUE(rig.Start(error)) << error;
  ASSERT_TRUE(rig.ConnectAndLogin(true));
  ASSERT_EQ(rig.Session().StartAudio(0, 0), SDR_OK) << rig.Session().LastError();
  if (c.ends) {
    // No message announces the end of an audio stream, so the thread's state is the sign to wait
    // for.
    ASSERT_TRUE(
        rig.Collected().WaitFor([&](const testing::Collector&) { return !rig.Session().AudioThreadRunning(); }, 3000));
    EXPECT_EQ(rig.Collected().Audio().size(), 2u);
  } else {
    // The packet is read whole with the bytes it claims; the stream then
    // has lost step and every header after it is skipped.
    ASSERT_TRUE(rig.Collected().WaitFor([](const testing::Collector& col) { return col.Audio().size() >= 3; }, 3000));
    // Gives the thread time to meet the misplaced headers that follow, so the check below shows
    // that it skips them and does not give up.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_TRUE(rig.Session().AudioThreadRunning());
  }
  // Also called when the thread has already ended by itself, and must then leave the session
  // stopped all the same.
  rig.Session().StopAudio();
  EXPECT_FALSE(rig.Session().AudioThreadRunning());
  EXPECT_EQ(rig.Collected().Messages(), std::vector<int>{SDR_LOGIN_OK}) << "a lost audio connection is silent";
  // The limit holds for the packet with the lying header too, whatever size it claims.
  for (const auto& packet : rig.Collected().Audio()) EXPECT_LE(packet.data.size(), kMaxAudioDelivery);
}

// Audio is stricter than video about a length below the header size: here it ends the stream,
// where video drops the packet. The lying header is the one fault in this table that the audio
// stream outlives.
INSTANTIATE_TEST_SUITE_P(Knobs, AudioFaultTest,
                         ::testing::Values(AudioFaultCase{"AboveLimit", Fault::kLengthAboveLimit, true},
                                           AudioFaultCase{"BelowHeader", Fault::kLengthBelowHeader, true},
                                           AudioFaultCase{"Negative", Fault::kNegativeLength, true},
                                           AudioFaultCase{"LyingHeader", Fault::kLyingHeader, false},
                                           AudioFaultCase{"CloseMidPacket", Fault::kCloseMidPacket, true},
                                           AudioFaultCase{"Silence", Fault::kSilence, true}),
                         [](const ::testing::TestParamInfo<AudioFaultCase>& info) {
                           return std::string(info.param.name);
                         });

TEST(ReplyFaultTest, SilentRecorderBoundsEveryClientCall) {
  FakeRecorderOptions options;
  SessionTimeouts timeouts = testing::FastTimeouts();
  // The test makes seven calls to the mute recorder. If each waited once for 200 ms, that would
  // come to 1.4 seconds, inside the 3 seconds allowed below.
  timeouts.replyWaitMs = 200;
  SessionRig rig(options, 0, timeouts);
  std::string error;
  ASSERT_TRUE(rig.Start(error)) << error;
  // The session first logs in to a recorder that answers, so the refusals below also show that
  // this login does not carry over to the next connection.
  ASSERT_TRUE(rig.ConnectAndLogin(true));
  // Another recorder that reads every request and never answers.
  FakeRecorderOptions silent = options;
  silent.silentReplies = true;
  // Runs beside the rig's own recorder on a port of its own, which Connect is given below.
  testing::FakeRecorder mute(silent);
  ASSERT_TRUE(mute.Start(error)) << error;
  CRecorderSession& session = rig.Session();
  const auto start = std::chrono::steady_clock::now();
  // The mute recorder is listening, yet Connect fails: an open socket is not enough without an
  // answer.
  ASSERT_EQ(session.Connect("127.0.0.1", mute.Port()), SDR_CONNECT_FAILED);
  // The calls go on after the failed Connect on purpose, since each must return its own error code
  // and not hang.
  EXPECT_EQ(session.Login("admin", "1234", true), SDR_LOGIN_REFUSED);
  EXPECT_EQ(session.Login("admin", "1234", false), SDR_LOGIN_REFUSED);
  EXPECT_EQ(session.PtzConnect(0), SDR_PTZ_FAILED);
  // The caller provides the buffer, and it must hold kConfigSize bytes.
  std::vector<uint8_t> config(kConfigSize);
  int model = 0, number = 0;
  EXPECT_FALSE(session.GetConfig(config.data(), model, number));
  EXPECT_EQ(session.StartAudio(0, 0), SDR_LOGIN_REFUSED);
  EXPECT_EQ(session.StartStreaming(0x1, true), SDR_LOGIN_REFUSED);
  // One clock covers all the calls together, so a single call that waits too long fails the test.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
  // Checks that the reason kept by the session is a timeout, not merely that the calls failed.
  EXPECT_NE(session.LastError().find("timed out"), std::string::npos) << session.LastError();
}

}  // namespace
}  // namespace sdk
