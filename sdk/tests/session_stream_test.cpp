// Push and pull streaming through a session: the right picture per channel,
// channel changes, quality changes, rotation of the pull rounds, key frames,
// decode results and orderly stops while data flows.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "imgproc/deinterlace.h"
#include "sdk/recorder_session.h"
#include "sdk/session_slots.h"
#include "sdk/testing/session_rig.h"

namespace sdk {
namespace {

using testing::DeliveredFrame;
using testing::FakeFrame;
using testing::FakeRecorderOptions;
using testing::MakeFakeFrame;
using testing::MakeFakeStream;
using testing::SessionRig;

// Every delivered frame must carry the picture of the frame it names
// (channel and frame index in extra16).
// (channel and frame index in extra16); pictures of 480 lines or more are
// blended.
void ExpectPicturesMatch(const std::vector<DeliveredFrame>& frames, const FakeRecorderOptions& options) {
  // The lookup takes the first frame in the channel's list with the same extra16, so indexes must
  // be unique within a channel. A looping stream is fine: a frame sent twice matches the same
  // entry twice. An ASSERT here leaves this helper but not the calling test.
  for (const DeliveredFrame& frame : frames) {
    const auto& list = options.frames.at(frame.channel);
    const auto sent =
        std::find_if(list.begin(), list.end(), [&](const FakeFrame& f) { return f.info.extra16 == frame.extra16; });
    ASSERT_NE(sent, list.end());
    std::vector<uint8_t> expected = testing::FakePicture(sent->payload, sent->info.width, sent->info.height);
    // The expected picture has to go through the same blend as the delivered one, or the byte
    // comparison fails. With the streams used here, 720 x 288 stays as decoded and 720 x 576 is
    // blended.
    if (sent->info.height >= 480) {
      EXPECT_TRUE(imgproc::DeinterlaceBlendYuy2(expected.data(), sent->info.width, sent->info.height).Ok());
    }
    ASSERT_EQ(frame.picture, expected) << "channel " << frame.channel << " frame " << frame.extra16;
  }
}

// A channel without frames gets no entry at all, so callers can test for silence with
// count(channel) == 0, while at(channel) throws if a channel they expect is missing.
std::map<int, int> CountPerChannel(const std::vector<DeliveredFrame>& frames) {
  std::map<int, int> counts;
  for (const DeliveredFrame& frame : frames) ++counts[frame.channel];
  return counts;
}

// Four channels have streams but the mask selects three. The streams differ in FourCC and size, so
// a frame handed to the wrong channel's decoder shows up in the picture comparison.
TEST(PushStreamTest, SeveralChannelsEachWithItsOwnPictures) {
  FakeRecorderOptions options;
  options.frames[0] = MakeFakeStream(0, 12, kFourccXvid, 352, 288, 4);
  options.frames[1] = MakeFakeStream(1, 12, kFourccH264, 176, 144, 4);
  options.frames[2] = MakeFakeStream(2, 12, kFourccInt, 352, 240, 4);
  options.frames[3] = MakeFakeStream(3, 12, kFourccXvid, 720, 288, 4);
  options.helloEvery = 7;
  SessionRig rig(options);
  std::string error;
  ASSERT_TRUE(rig.Start(error)) << error;
  ASSERT_TRUE(rig.ConnectAndLogin(true));
  ASSERT_EQ(rig.Session().StartStreaming(0xB, true), SDR_OK) << rig.Session().LastError();  // 0, 1, 3
  // Sixty frames over three channels are about twenty each if the recorder takes turns, which
  // leaves room for the limit of more than 10 per channel below.
  ASSERT_TRUE(rig.Collected().WaitFor([](const testing::Collector& c) { return c.FrameCount() >= 60; }, 5000));
  rig.Session().StopStreaming();
  const auto frames = rig.Collected().Frames();
  ExpectPicturesMatch(frames, options);
  const auto counts = CountPerChannel(frames);
  EXPECT_GT(counts.at(0), 10);
  EXPECT_GT(counts.at(1), 10);
  EXPECT_GT(counts.at(3), 10);
  // Channel 2 does have a stream in the options, so its absence shows that the selection was
  // obeyed. 0xB is binary 1011, with bit 2 clear.
  EXPECT_EQ(counts.count(2), 0u);
  const auto commands = rig.Recorder().Commands();
  // The recorder logs how the session answered its HELLO messages. The first check needs at least
  // one correct echo, the second rejects a log with any wrong one.
  EXPECT_NE(std::find(commands.begin(), commands.end(), "HELLO echo"), commands.end());
  EXPECT_EQ(std::find(commands.begin(), commands.end(), "HELLO bad echo"), commands.end());
  // The stream-open block: the command, then each selected channel's
  // quality (1 after login) at byte 64 + channel.
  for (const auto& connection : rig.Recorder().Connections()) {
    // The size check comes before the index, so byte 64 and the range up to byte 96 exist when
    // they are read. Blocks that leave channel 0 unselected are passed over, since the expectation
    // below has channel 0 selected.
    if (connection.kind != "GET_VIDEO_OPEN" || connection.received.size() < 128 || connection.received[64 + 0] == 0)
      continue;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(connection.received.data())), "GET_VIDEO_OPEN admin MTIzNA");
    const std::vector<uint8_t> selection(connection.received.begin() + 64, connection.received.begin() + 96);
    // An unselected channel is 0 in the selection, which is why a selected one carries its quality
    // plus one and never 0. Channel 2 therefore has to stay 0 between two ones.
    std::vector<uint8_t> expected(32, 0);
    expected[0] = expected[1] = expected[3] = 1;
    EXPECT_EQ(selection, expected);
  }
}

TEST(PushStreamTest, ChannelChangeGoesThroughVideoSet) {
  FakeRecorderOptions options = testing::Cameras(8);
  options.frames[0] = MakeFakeStream(0, 8, kFourccXvid, 352, 288, 1);
  options.frames[5] = MakeFakeStream(5, 8, kFourccXvid, 352, 288, 1);
  SessionRig rig(options);
  std::string error;
  ASSERT_TRUE(rig.Start(error)) << error;
  ASSERT_TRUE(rig.ConnectAndLogin(true));
  ASSERT_EQ(rig.Session().StartStreaming(0x1, true), SDR_OK);
  ASSERT_TRUE(rig.Collected().WaitFor([](const testing::Collector& c) { return c.FrameCount() >= 5; }, 3000));
  // The quality is set before channel 5 is selected, so the block sent by the next StartStreaming
  // already has to carry it.
  ASSERT_EQ(rig.Session().SetQuality(5, 2, true), 1);
  // A second StartStreaming while the push stream is running replaces the selection: 0x20 is bit 5
  // alone, so channel 0 drops out without a StopStreaming in between.
  ASSERT_EQ(rig.Session().StartStreaming(0x20, true), SDR_OK);
  ASSERT_TRUE(rig.Collected().WaitFor(
      [](const testing::Collector& c) {
        const auto frames = c.Frames();
        // The collector still holds the frames of channel 0 from before the change, so a plain
        // frame count would be satisfied too early. Counting channel 5 alone proves that the new
        // selection delivers.
        return std::count_if(frames.begin(), frames.end(), [](const DeliveredFrame& f) { return f.channel == 5; }) >= 5;
      },
      3000));
  rig.Session().StopStreaming();
  ExpectPicturesMatch(rig.Collected().Frames(), options);
  const auto commands = rig.Recorder().Commands();
  EXPECT_NE(std::find(commands.begin(), commands.end(), "GET_VIDEO_SET 11 22 "), commands.end());
  for (const auto& connection : rig.Recorder().Connections()) {
    if (connection.kind != "GET_VIDEO_SET") continue;
    // The set block is 32 bytes of command followed by 32 selection bytes, so channel n is at 32 +
    // n, whereas the open block has it at 64 + n. Channel 0 must be 0 here, as the block states
    // the whole selection and not just the change.
    ASSERT_EQ(connection.received.size(), 64u);
    EXPECT_EQ(connection.received[32 + 5], 3) << "quality 2 is sent as 3";
    EXPECT_EQ(connection.received[32 + 0], 0);
  }
}

TEST(PushStreamTest, NothingBeforeTheFirstKeyFrameAndOneByteAtATime) {
  FakeRecorderOptions options;
  options.frames[0] = MakeFakeStream(0, 10, kFourccXvid, 64, 48, 10);
  // The ten frames start with their key frame. Rotating by 3 sends indexes 3 to 9 first, then 0, 1
  // and 2, so the key frame is the eighth frame on the wire and three frames remain to be
  // delivered.
  std::rotate(options.frames[0].begin(), options.frames[0].begin() + 3, options.frames[0].end());  // P, P, ... K
  // Without looping the recorder sends the ten frames once. If it looped, frames 3 to 9 would
  // follow the key frame and be delivered too, and the exact count of 3 would not hold.
  options.loopFrames = false;
  options.oneByteAtATime = true;
  SessionRig rig(options);
  std::string error;
  ASSERT_TRUE(rig.Start(error)) << error;
  ASSERT_TRUE(rig.ConnectAndLogin(true));
  ASSERT_EQ(rig.Session().StartStreaming(0x1, true), SDR_OK);
  ASSERT_TRUE(rig.Collected().WaitFor([](const testing::Collector& c) { return c.FrameCount() >= 3; }, 5000));
  rig.Session().StopStreaming();
  const auto frames = rig.Collected().Frames();
  ASSERT_EQ(frames.size(), 3u) << "the 7 frames before the key frame are not delivered";
  EXPECT_EQ(frames[0].extra16, 0);
  ExpectPicturesMatch(frames, options);
}

TEST(PullStreamTest, RoundsRotateAndCarrySequenceAndQuality) {
  FakeRecorderOptions options = testing::Cameras(8);
  // Three frames for each of three channels give the nine deliveries waited for below. With a key
  // frame interval of 1, no frame is held back while waiting for a key frame.
  for (int channel : {0, 2, 5}) options.frames[channel] = MakeFakeStream(channel, 3, kFourccXvid, 64, 48, 1);
  options.loopFrames = false;
  SessionRig rig(options);
  std::string error;
  ASSERT_TRUE(rig.Start(error)) << error;
  ASSERT_TRUE(rig.ConnectAndLogin(false));
  ASSERT_EQ(rig.Session().SetQuality(2, 4, true), 1);
  // 0x25 is binary 100101, which selects channels 0, 2 and 5. Channel 2 had its quality set
  // beforehand, so even its first request must carry 4.
  ASSERT_EQ(rig.Session().StartStreaming(0x25, false), SDR_OK);
  ASSERT_TRUE(rig.Collected().WaitFor([](const testing::Collector& c) { return c.FrameCount() >= 9; }, 3000));
  rig.Session().StopStreaming();
  ExpectPicturesMatch(rig.Collected().Frames(), options);
  std::vector<std::string> requests;
  for (const std::string& command : rig.Recorder().Commands())
    if (command.rfind("GET_FRAME", 0) == 0) requests.push_back(command);
  ASSERT_GE(requests.size(), 9u);
  // The fields are channel, sequence and quality. The sequence counts per channel and rises by one
  // per round, while the starting channel moves on by one: 0, then 2, then 5. No channel is thus
  // served first every time.
  const std::vector<std::string> expected = {
      "GET_FRAME 0 0 0", "GET_FRAME 2 0 4", "GET_FRAME 5 0 0",  // round 1
      "GET_FRAME 2 1 4", "GET_FRAME 5 1 0", "GET_FRAME 0 1 0",  // round 2: one channel later
      "GET_FRAME 5 2 0", "GET_FRAME 0 2 0", "GET_FRAME 2 2 4",  // round 3
  };
  // Requests may go on after the ninth frame until the stop takes effect, so the comparison is
  // limited to the first nine.
  EXPECT_EQ(std::vector<std::string>(requests.begin(), requests.begin() + 9), expected);
  // The stop command is waited for rather than read at once, because the recorder logs it on its
  // own side of the connection, possibly after StopStreaming has returned.
  EXPECT_TRUE(rig.Recorder().WaitUntil([&] { return rig.Recorder().Commands().back() == "GET_VIDEO_STOP"; }, 2000));
}

TEST(PullStreamTest, QualityChangeWaitsForTheRound) {
  FakeRecorderOptions options;
  options.frames[1] = MakeFakeStream(1, 4, kFourccXvid, 64, 48, 1);
  SessionRig rig(options);
  std::string error;
  ASSERT_TRUE(rig.Start(error)) << error;
  ASSERT_TRUE(rig.ConnectAndLogin(false));
  ASSERT_EQ(rig.Session().StartStreaming(0x2, false), SDR_OK);
  ASSERT_TRUE(rig.Collected().WaitFor([](const testing::Collector& c) { return c.FrameCount() >= 3; }, 3000));
  ASSERT_EQ(rig.Session().SetQuality(1, 6, false), 1);
  // GetQuality gives the stored value, which is one above the value set, so 6 reads back as 7. The
  // pull request carries the original scale again, as the "GET_FRAME 1 0 6" below shows.
  EXPECT_EQ(rig.Session().GetQuality(1), 7);
  // The log size is taken after SetQuality, so a request with the new quality may already be the
  // last entry counted. The search below therefore starts one entry earlier, at seen - 1.
  const size_t seen = rig.Recorder().Commands().size();
  // The predicate looks at the recorder's log and not at the frames. With one channel selected a
  // round is a single request, so three further commands are enough for the change to pass a round
  // boundary.
  ASSERT_TRUE(rig.Collected().WaitFor(
      [&](const testing::Collector&) { return rig.Recorder().Commands().size() > seen + 2; }, 3000));
  rig.Session().StopStreaming();
  // After the change the next request restarts the channel's sequence with the new quality.
  const auto commands = rig.Recorder().Commands();
  const auto changed = std::find(commands.begin() + long(seen) - 1, commands.end(), "GET_FRAME 1 0 6");
  EXPECT_NE(changed, commands.end());
}

TEST(PullStreamTest, EmptyRoundsDoNotSpin) {
  FakeRecorderOptions options;  // no frames at all: every request gets "OK 0"
  SessionTimeouts timeouts = testing::FastTimeouts();
  timeouts.pullRestMs = 20;
  SessionRig rig(options, 0, timeouts);
  std::string error;
  ASSERT_TRUE(rig.Start(error)) << error;
  ASSERT_TRUE(rig.ConnectAndLogin(false));
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(rig.Session().StartStreaming(0x1, false), SDR_OK);
  // The log also holds commands from the login and the stop, so entries are counted by their
  // prefix. The comparison yields a bool, which adds 0 or 1.
  auto requests = [&] {
    size_t n = 0;
    for (const std::string& command : rig.Recorder().Commands()) n += command.rfind("GET_FRAME", 0) == 0;
    return n;
  };
  // Empty rounds go on (a slow machine takes its time) ...
  EXPECT_TRUE(rig.Recorder().WaitUntil([&] { return requests() > 3; }, 10000));
  // A fast machine could reach four requests almost at once. The extra 200 ms give a busy loop
  // time to pile up far more requests than the limit allows.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  rig.Session().StopStreaming();
  const auto elapsedMs =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  // ... at most one request per rest of 20 ms, not a busy loop.
  EXPECT_LE(requests(), size_t(elapsedMs / 20 + 2)) << elapsedMs << " ms";
}

TEST(DeliveryTest, DecodeResultsDecideWhatIsDelivered) {
  FakeRecorderOptions options;
  // The reference lets the test edit the frame just added through back() and later compute the
  // expected pictures from the same payloads that were sent. Each index in the list is also the
  // frame's extra16.
  std::vector<FakeFrame>& frames = options.frames[0];
  frames.push_back(MakeFakeFrame(0, 0, kFourccXvid, 64, 48, true));   // decoded
  frames.push_back(MakeFakeFrame(0, 1, kFourccXvid, 64, 48, false));  // fails, not asked for: dropped
  frames.back().payload.assign({'F', 'A', 'I', 'L'});
  frames.push_back(MakeFakeFrame(0, 2, kFourccXvid, 64, 48, false));  // fails, asked for: no picture
  frames.back().payload.assign({'F', 'A', 'I', 'L'});
  // This bit is the difference between frames 1 and 2, which have the same undecodable payload.
  // With it set the frame is still delivered, with width 0 and its extra32 passed on.
  frames.back().info.extra32 = 0x01;
  frames.push_back(MakeFakeFrame(0, 3, ORV_FOURCC('A', 'B', 'C', 'D'), 64, 48, false));  // unknown FourCC: dropped
  frames.push_back(MakeFakeFrame(0, 4, kFourccXvid, 64, 48, false));                     // locked: black
  frames.back().payload.assign({'L', 'O', 'C', 'K', 1, 2, 3});
  frames.push_back(MakeFakeFrame(0, 5, kFourccXvid, 1280, 720, true));  // larger than the picture area
  frames.push_back(MakeFakeFrame(0, 6, kFourccXvid, 720, 480, true));   // deinterlaced
  frames.push_back(MakeFakeFrame(0, 7, kFourccXvid, 720, 240, true));   // not deinterlaced
  frames.push_back(MakeFakeFrame(0, 8, kFourccXvid, 64, 48, true));
  frames.back().info.frameType = storage::kFrameTypeAudio;  // audio in the video stream: not delivered
  options.loopFrames = false;
  SessionRig rig(options);
  std::string error;
  ASSERT_TRUE(rig.Start(error)) << error;
  ASSERT_TRUE(rig.ConnectAndLogin(true));
  ASSERT_EQ(rig.Session().StartStreaming(0x1, true), SDR_OK);
  // Waiting for all nine packets and then for five frames is not enough to prove that a sixth
  // never comes, hence the short sleep before the stop. Indexes 1, 3, 5 and 8 must be missing,
  // which leaves 0, 2, 4, 6 and 7.
  ASSERT_TRUE(rig.Recorder().WaitUntil([&] { return rig.Recorder().VideoPacketsSent() == 9; }, 3000));
  ASSERT_TRUE(rig.Collected().WaitFor([](const testing::Collector& c) { return c.FrameCount() >= 5; }, 3000));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  rig.Session().StopStreaming();
  const auto delivered = rig.Collected().Frames();
  ASSERT_EQ(delivered.size(), 5u);
  EXPECT_EQ(delivered[0].extra16, 0);
  EXPECT_EQ(delivered[0].picture, testing::FakePicture(frames[0].payload, 64, 48));
  EXPECT_EQ(delivered[1].extra16, 2);
  EXPECT_EQ(delivered[1].width, 0) << "a frame that did not decode carries no picture";
  EXPECT_EQ(delivered[1].extra32, 1u);
  EXPECT_EQ(delivered[2].extra16, 4);
  EXPECT_EQ(delivered[2].lockState, 1u);
  // YUY2 stores luma first and then chroma, so 16 and 128 are the first two bytes of a black
  // pixel. Being locked does not suppress the frame; lockState tells the receiver why it is black.
  EXPECT_EQ(delivered[2].picture[0], 16);
  EXPECT_EQ(delivered[2].picture[1], 128);
  EXPECT_EQ(delivered[3].extra16, 6);
  std::vector<uint8_t> blended = testing::FakePicture(frames[6].payload, 720, 480);
  EXPECT_TRUE(imgproc::DeinterlaceBlendYuy2(blended.data(), 720, 480).Ok());
  EXPECT_EQ(delivered[3].picture, blended);
  EXPECT_EQ(delivered[4].extra16, 7);
  EXPECT_EQ(delivered[4].picture, testing::FakePicture(frames[7].payload, 720, 240));
  const SessionStats stats = rig.Session().Stats();
  EXPECT_EQ(stats.framesTooLarge, 1);
  EXPECT_EQ(stats.framesNotDecoded, 4);
}

TEST(DeliveryTest, NewKeyWordsReopenTheDecoder) {
  FakeRecorderOptions options;
  std::vector<FakeFrame>& frames = options.frames[0];
  for (int i = 0; i < 6; ++i) {
    frames.push_back(MakeFakeFrame(0, i, kFourccH264, 64, 48, true));
    frames.back().payload.insert(frames.back().payload.begin(), {'L', 'O', 'C', 'K'});
  }
  options.loopFrames = false;
  // The interval leaves time to set the key after the second frame while later ones are still to
  // come. Sent without a pause, all six could be through before SetDecryptionKey is called.
  options.pushIntervalMs = 30;
  SessionRig rig(options);
  std::string error;
  ASSERT_TRUE(rig.Start(error)) << error;
  ASSERT_TRUE(rig.ConnectAndLogin(true));
  ASSERT_EQ(rig.Session().StartStreaming(0x1, true), SDR_OK);
  ASSERT_TRUE(rig.Collected().WaitFor([](const testing::Collector& c) { return c.FrameCount() >= 2; }, 3000));
  rig.Session().SetDecryptionKey(0, testing::FakeDispatcher::kKey1, testing::FakeDispatcher::kKey2);
  ASSERT_TRUE(rig.Collected().WaitFor([](const testing::Collector& c) { return c.FrameCount() >= 6; }, 3000));
  rig.Session().StopStreaming();
  const auto delivered = rig.Collected().Frames();
  // Only the first and last frames are checked, since the frame at which the new key takes effect
  // depends on timing. The lock state goes from 1 without the key to 17 with it.
  EXPECT_EQ(delivered.front().lockState, 1u);
  EXPECT_EQ(delivered.back().lockState, 17u);
  EXPECT_EQ(delivered.back().picture, testing::FakePicture(frames[5].payload, 64, 48));
  const auto openings = rig.Dispatcher().Openings();
  ASSERT_EQ(openings.size(), 2u) << "same FourCC and size: one reopening, for the key";
  EXPECT_EQ(openings[0].key1, 0);
  EXPECT_EQ(openings[1].key1, testing::FakeDispatcher::kKey1);
  EXPECT_EQ(openings[1].format, kFourccYuy2);
}

TEST(SlotTest, ThirtyTwoSessionsAtATime) {
  CSessionSlots slots;
  for (int i = 0; i < CSessionSlots::kSlots; ++i) EXPECT_EQ(slots.Acquire(), i);
  EXPECT_EQ(slots.Acquire(), -1) << "the 33rd session gets no slot";
  slots.Release(7);
  // 99 is outside the table and must change nothing: 32 slots in use minus the released slot 7
  // leave 31.
  slots.Release(99);
  EXPECT_EQ(slots.InUse(), 31);
  EXPECT_EQ(slots.Acquire(), 7) << "the first free slot";
}

TEST(DeliveryTest, IntSlotsAreTheSessionsOwn) {
  // Session slot 2: channels 0..32 use slots 66..98, none shared with slot 3.
  EXPECT_EQ(CDecodeSlotTable::SlotOf(2, 5), 71);
  EXPECT_EQ(CDecodeSlotTable::SlotOf(2, 32), 98);
  EXPECT_EQ(CDecodeSlotTable::SlotOf(3, 0), 99);
  EXPECT_EQ(CDecodeSlotTable::SlotOf(31, 32), CDecodeSlotTable::kSlots - 1);
  // The fake INT decoder is reached through free functions and not through the rig, so its counts
  // are cleared before this test reads them.
  testing::ResetFakeIntDecoder();
  FakeRecorderOptions options;
  options.frames[20] = MakeFakeStream(20, 3, kFourccInt, 352, 288, 1);
  // The fourth frame keeps the FourCC but grows from 352 x 288 to 720 x 576, which forces the
  // second opening counted at the end. The three equal frames before it must share one.
  options.frames[20].push_back(MakeFakeFrame(20, 3, kFourccInt, 720, 576, true));
  options.loopFrames = false;
  options.channelCount = 32;
  options.config = testing::Cameras(32).config;
  SessionRig rig(options, 2);
  std::string error;
  ASSERT_TRUE(rig.Start(error)) << error;
  ASSERT_TRUE(rig.ConnectAndLogin(true));
  ASSERT_EQ(rig.Session().StartStreaming(1u << 20, true), SDR_OK);
  ASSERT_TRUE(rig.Collected().WaitFor([](const testing::Collector& c) { return c.FrameCount() >= 4; }, 3000));
  rig.Session().StopStreaming();
  ExpectPicturesMatch(rig.Collected().Frames(), options);
  // The rig was given session slot 2, so channel 20 decodes in slot 20 + 66 = 86.
  EXPECT_EQ(testing::FakeIntInits(20 + 33 * 2), 2) << "opened once, reopened once for the new size";
}

TEST(StopTest, OrderlyStopsWhileDataFlows) {
  FakeRecorderOptions options;
  for (int channel = 0; channel < 4; ++channel)
    options.frames[channel] = MakeFakeStream(channel, 10, kFourccXvid, 352, 288, 5);
  // With no pause between packets the stop is likely to fall in the middle of a transfer, which is
  // the case this test is after.
  options.pushIntervalMs = 0;
  for (bool push : {true, false}) {
    SessionRig rig(options);
    std::string error;
    ASSERT_TRUE(rig.Start(error)) << error;
    ASSERT_TRUE(rig.ConnectAndLogin(push));
    // The callback runs on the video thread while the test thread sets the flag, so both variables
    // are atomic. They are declared after the rig and destroyed before it, so the stream must have
    // stopped before this scope ends.
    std::atomic<bool> stopped{false};
    std::atomic<int> afterStop{0};
    rig.Collected().onVideo = [&](const DecodedVideoFrame&) {
      if (stopped) ++afterStop;
    };
    ASSERT_EQ(rig.Session().StartStreaming(0xF, push), SDR_OK);
    ASSERT_TRUE(rig.Collected().WaitFor([](const testing::Collector& c) { return c.FrameCount() >= 40; }, 5000));
    const auto start = std::chrono::steady_clock::now();
    rig.Session().StopStreaming();
    // The flag is set after StopStreaming has returned, so frames delivered during the stop are
    // allowed. A callback after that point counts as a failure.
    stopped = true;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000)) << (push ? "push" : "pull");
    EXPECT_FALSE(rig.Session().VideoThreadRunning());
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(afterStop, 0);
    EXPECT_TRUE(rig.Collected().Messages().back() == SDR_LOGIN_OK) << "no connection-lost message on a stop";
    rig.Session().Disconnect();
  }
}

TEST(StopTest, StopFromInsideTheCallback) {
  FakeRecorderOptions options;
  options.frames[0] = MakeFakeStream(0, 10, kFourccXvid, 64, 48, 1);
  SessionRig rig(options);
  std::string error;
  ASSERT_TRUE(rig.Start(error)) << error;
  ASSERT_TRUE(rig.ConnectAndLogin(true));
  rig.Collected().onVideo = [&](const DecodedVideoFrame& frame) {
    // This call comes from the video thread itself, which cannot join itself. The stop can
    // therefore only ask the thread to end, and the join is left to a later call from outside.
    if (frame.extra16 == 3) rig.Session().StopStreaming();
  };
  ASSERT_EQ(rig.Session().StartStreaming(0x1, true), SDR_OK);
  ASSERT_TRUE(
      rig.Collected().WaitFor([&](const testing::Collector&) { return !rig.Session().VideoThreadRunning(); }, 3000));
  // Frames 0 to 3 make four. The frame whose callback asked for the stop is still counted, and
  // none may follow although the stream loops.
  EXPECT_EQ(rig.Collected().FrameCount(), 4u);
  rig.Session().StopStreaming();  // joins the ended thread
}

}  // namespace
}  // namespace sdk
