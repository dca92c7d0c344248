// The request and reply queues: pace and order of requests, the unadjusted
// thumbnail asked for once per file and never for a locked stream, requests
// nobody takes, results copied on arrival; and the whole loop natively: the
// player, the queues and the plug-in's own worker (the one inside Pimora),
// with the stop sequence while frames and thumbnails are queued.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include "base/testing/scratch_dir.h"
#include "enhancer/codec_bridge.h"
#include "enhancer/decode_dll_channels.h"
#include "enhancer/enhancer_player.h"
#include "enhancer/request_reply_queues.h"
#include "enhancer/testing/fake_codecs.h"
#include "enhancer/testing/stream_files.h"
#include "imgproc/plugin_worker.h"

namespace enhancer {
namespace {

using Clock = std::chrono::steady_clock;

// Files of this test program, in a scratch folder removed at exit.
std::string Scratch(const std::string& name) {
  static const base::testing::ScratchDir dir("enhancer-queues");
  return dir.Path(name);
}

template <typename F>
bool WaitFor(F done, int ms = 10000) {
  const auto start = Clock::now();
  while (!done()) {
    if (Clock::now() - start > std::chrono::milliseconds(ms)) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Records what reaches the plug-in; answers frames with a processed frame
// when `queues` is set (an instant plug-in), takes nothing when `loaded` is false.
class RecordingTarget : public RequestTarget {
 public:
  struct Seen {
    uint32_t code, flags;
    imgproc::FilterSettings settings;
    Clock::time_point when;
  };
  bool Deliver(const imgproc::PluginRequest& r) override {
    if (!loaded) return false;
    Seen s{r.code, r.flags, imgproc::FilterSettings::Neutral(), Clock::now()};
    if (r.code == imgproc::kPnlReqSettings) {
      s.settings = *static_cast<imgproc::FilterSettings*>(r.data2);
      delete static_cast<imgproc::FilterSettings*>(r.data2);  // the plug-in's to free
      delete static_cast<imgproc::CFilterList*>(r.data1);
    }
    {
      std::lock_guard<std::mutex> lock(mutex);
      seen.push_back(s);
    }
    if (queues && r.code >= imgproc::kPnlReqFrameReset && r.code <= imgproc::kPnlReqFrame) {
      const auto* f = static_cast<imgproc::PluginFrameFormat*>(r.data2);
      imgproc::BitmapInfoHeader h = imgproc::BitmapInfoHeader::ForResult(f->width, f->height, 16);
      queues->OnNotification(imgproc::kPnlNtfFrame, static_cast<uint8_t*>(r.data1), &h);
    }
    return true;
  }
  std::vector<Seen> Take() {
    std::lock_guard<std::mutex> lock(mutex);
    return seen;
  }
  bool loaded = true;
  RequestReplyQueues* queues = nullptr;
  std::mutex mutex;
  std::vector<Seen> seen;
};

class CountingHandler : public ReplyHandler {
 public:
  void OnThumbnail(const PluginResult& r) override {
    ++thumbnails;
    lastThumbnailBytes = r.pixels.size();
  }
  void OnOriginalThumbnail(const PluginResult&) override { ++originals; }
  void OnProcessedFrame(const PluginResult&) override { ++frames; }
  std::atomic<int> thumbnails{0}, originals{0}, frames{0};
  std::atomic<size_t> lastThumbnailBytes{0};
};

TEST(RequestReplyQueuesTest, RequestsReachThePlugInInOrderAtTheirPace) {
  StdFrameGate gate;
  RecordingTarget target;
  CountingHandler handler;
  RequestReplyQueues queues(&gate, &target, &handler, {}, QueueTiming{25, 25});
  for (int i = 0; i < 10; ++i) {
    imgproc::FilterSettings s = imgproc::FilterSettings::Neutral();
    s.brightness = i;
    imgproc::CFilterList list({{imgproc::kFilterSharpen, i, 0}});
    queues.PostRequest(imgproc::kPnlReqSettings, 2, &list, &s);
  }
  queues.Start();
  ASSERT_TRUE(WaitFor([&] { return target.Take().size() == 10; }));
  const auto seen = target.Take();
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(seen[i].settings.brightness, i);
    if (i > 0) {
      EXPECT_GE(seen[i].when - seen[i - 1].when, std::chrono::milliseconds(24));
    }
  }
}

TEST(RequestReplyQueuesTest, TheFirstProcessedFrameAsksOnceForTheUnadjustedThumbnail) {
  for (const int lock : {LOCK_NONE, LOCK_UNLOCKED, LOCK_LOCKED}) {
    SCOPED_TRACE(lock);
    StdFrameGate gate;
    RecordingTarget target;
    CountingHandler handler;
    RequestReplyQueues queues(
        &gate, &target, &handler, [lock] { return lock; }, QueueTiming{0, 0});
    target.queues = &queues;
    queues.Start();
    std::vector<uint8_t> picture(64 * 32 * 2, 7);
    const imgproc::PluginFrameFormat format{0, 64, 32, 16, 128, 0, uint32_t(picture.size())};
    for (int i = 0; i < 3; ++i) {
      ASSERT_TRUE(queues.WaitFrameTurn([] { return false; }));
      queues.PostFrame(imgproc::kPnlReqFrame, 1, picture.data(), format);
    }
    ASSERT_TRUE(WaitFor([&] { return handler.frames == 3 && gate.IsSignalled(); }));
    queues.StopRequests();
    const auto seen = target.Take();
    int originals = 0;
    for (const auto& s : seen) originals += s.code == imgproc::kPnlReqSettings && s.flags == imgproc::kWantOriginal;
    EXPECT_EQ(originals, lock == LOCK_LOCKED ? 0 : 1);
    ASSERT_NE(queues.CurrentResult(), nullptr);
    EXPECT_EQ(queues.CurrentResult()->pixels, picture);
  }
}

TEST(RequestReplyQueuesTest, WithoutAPlugInFramesGiveTheTurnBackAndCopiesAreFreed) {
  StdFrameGate gate;
  RecordingTarget target;
  target.loaded = false;
  CountingHandler handler;
  RequestReplyQueues queues(&gate, &target, &handler, {}, QueueTiming{0, 0});
  queues.Start();
  std::vector<uint8_t> picture(16 * 8 * 2);
  const imgproc::PluginFrameFormat format{0, 16, 8, 16, 32, 0, uint32_t(picture.size())};
  for (int i = 0; i < 5; ++i) {
    // Each turn comes back although nobody answers.
    ASSERT_TRUE(queues.WaitFrameTurn([&] { return false; }));
    queues.PostFrame(imgproc::kPnlReqFrame, 1, picture.data(), format);
    imgproc::CFilterList list({{imgproc::kFilterNoiseReduce, 1, 2}});
    queues.PostRequest(imgproc::kPnlReqSettings, 2, &list, nullptr);  // freed here (LSan)
  }
  ASSERT_TRUE(WaitFor([&] { return queues.PendingRequests() == 0 && gate.IsSignalled(); }));
  // Nothing to fetch, and no wait for good.
  EXPECT_EQ(queues.FetchCurrent([] { return false; }), nullptr);
  EXPECT_TRUE(gate.IsSignalled());
}

TEST(RequestReplyQueuesTest, ResultsAreCopiedByTheirSizeNotTheirImageSizeField) {
  StdFrameGate gate;
  CountingHandler handler;
  RequestReplyQueues queues(&gate, nullptr, &handler, {}, QueueTiming{0, 0});
  queues.Start();
  std::vector<uint8_t> pixels(80 * 60 * 3, 1);
  imgproc::BitmapInfoHeader h = imgproc::BitmapInfoHeader::ForResult(80, 60, 24);
  h.sizeImage = 0;  // allowed for uncompressed pictures
  queues.OnNotification(imgproc::kPnlNtfThumbnail, pixels.data(), &h);
  h.width = 100000;  // nonsense: dropped
  queues.OnNotification(imgproc::kPnlNtfThumbnail, pixels.data(), &h);
  ASSERT_TRUE(WaitFor([&] { return handler.thumbnails == 1; }));
  EXPECT_EQ(handler.lastThumbnailBytes, pixels.size());
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(handler.thumbnails, 1);
}

// The whole loop: frames decoded by the player, processed by the plug-in's
// worker (results forwarded as the host procedure does), shown from the reply thread.
struct Loop : PlayerHost {
  testing::FakeDispatcher dispatcher;
  CDecodeDllChannels channels{testing::MakeFakeDecodeDllLoader()};
  CodecBridge bridge{&dispatcher, nullptr, &channels};
  StdFrameGate gate;
  CountingHandler handler;
  struct WorkerTarget : RequestTarget {
    imgproc::CPluginWorker* worker = nullptr;
    bool Deliver(const imgproc::PluginRequest& r) override {
      if (!worker) return false;
      worker->QueueRequest(r);
      return true;
    }
  } target;
  RequestReplyQueues queues{&gate, &target, &handler, [this] { return bridge.LockState(); }, QueueTiming{0, 0}};
  std::unique_ptr<imgproc::CPluginWorker> worker;
  EnhancerPlayer player{&bridge, &queues, this, PlayerTiming{0, 20, 3000}};

  Loop() {
    worker = std::make_unique<imgproc::CPluginWorker>(
        [this](uint32_t code, const uint8_t* px, const imgproc::BitmapInfoHeader* h) {
          queues.OnNotification(code, px, h);
        },
        nullptr);
    worker->Start();
    target.worker = worker.get();
    bridge.InitCodecs();
    queues.Start();
    player.Start();
  }
  void OnTimeLabel(const storage::FrameInfo& f, const std::string&, bool, int) override {
    std::lock_guard<std::mutex> lock(mutex);
    labels.push_back(f.sequence);
  }
  void OnPlayButtonReleased(bool) override {}
  // The stop sequence: player, request thread, plug-in, reply thread.
  void Stop() {
    player.RequestQuit();
    player.Join();
    queues.StopRequests();
    target.worker = nullptr;
    worker->Stop();
    worker.reset();
    queues.StopReplies();
    bridge.ExitCodecs();
  }
  std::mutex mutex;
  std::vector<uint32_t> labels;
};

TEST(RequestReplyQueuesTest, PlayerQueuesAndPlugInWorkerPlayAFileAndStop) {
  testing::StreamLayout layout;
  layout.fourcc = kFourCcXvid;
  layout.width = 352;
  layout.height = 288;
  layout.groups = 3;
  layout.groupLength = 5;
  layout.payload = [](int index, bool key) { return testing::MakeFakeFrame(key ? 'K' : 'P', uint32_t(index)); };
  const std::string path = Scratch("loop.dvr");
  testing::WriteStreamFile(path, layout);

  Loop loop;
  ASSERT_TRUE(loop.player.OpenFile(path).shown);
  loop.player.Command(kCmdPlay);
  ASSERT_TRUE(WaitFor([&] { return loop.player.State() == PLAY_PAUSE && loop.handler.frames == 15; }));
  EXPECT_GE(loop.handler.originals.load(), 1);  // flags 5 on opening, and the first-frame request
  auto result = loop.queues.CurrentResult();
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(result->header.width, 352);
  EXPECT_EQ(result->pixels.size(), size_t(352 * 288 * 3));  // RGB24 main result

  // BMP save and print: the plug-in's current image, fetched through the frame turn.
  const auto current = loop.queues.FetchCurrent([] { return false; });
  ASSERT_NE(current, nullptr);
  EXPECT_EQ(current->code, imgproc::kPnlNtfCurrent);
  EXPECT_EQ(current->header.bitCount, 24);

  // Exit with requests and thumbnails queued: every thread ends.
  for (int i = 0; i < 12; ++i) loop.queues.PostOriginal(imgproc::kWantThumbnail | imgproc::kWantMain);
  loop.player.Command(kCmdPlay);
  const auto start = Clock::now();
  loop.Stop();
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(5));
  EXPECT_FALSE(loop.queues.RequestThreadAlive());
  EXPECT_FALSE(loop.queues.ReplyThreadAlive());
  EXPECT_EQ(loop.queues.PendingRequests(), 0u);
  // The current result is the queues' own copy: still whole after the plug-in went.
  result = loop.queues.CurrentResult();
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(result->pixels.size(), size_t(352 * 288 * 3));
}

}  // namespace
}  // namespace enhancer
