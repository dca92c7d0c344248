// The request queue and worker: requests answered in order, settings taken
// over and freed, refused frames, and closing while the worker is blocked in
// the host or requests are still queued.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "imgproc/plugin_worker.h"

namespace imgproc {
namespace {

using namespace std::chrono_literals;

struct Result {
  uint32_t code;
  std::vector<uint8_t> pixels;
  BitmapInfoHeader header;
  const uint8_t* address;
};

class Host {
 public:
  ResultSink Sink() {
    return [this](uint32_t code, const uint8_t* pixels, const BitmapInfoHeader* h) {
      std::lock_guard<std::mutex> lock(mutex_);
      results_.push_back({code, std::vector<uint8_t>(pixels, pixels + h->sizeImage), *h, pixels});
      changed_.notify_all();
    };
  }
  // The first n results, waiting up to two seconds for them.
  std::vector<Result> Wait(size_t n, std::chrono::milliseconds limit = 30s) {
    std::unique_lock<std::mutex> lock(mutex_);
    // Generous: a loaded machine under the sanitizers is slow, and a wait
    // ends as soon as the results are there.
    changed_.wait_for(lock, limit, [&] { return results_.size() >= n; });
    return results_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Result> results_;
};

class CountingHooks : public PanelHooks {
 public:
  void RefreshControls() override { ++refreshed; }
  void EnableControls() override { ++enabled; }
  void EnableDeinterlace(bool box, bool modes) override {
    deinterlaceBox = box;
    modeButtons = modes;
  }
  std::atomic<int> refreshed{0}, enabled{0};
  std::atomic<bool> deinterlaceBox{false}, modeButtons{false};
};

// A list that counts its deletions, to show the worker frees every list it is given.
std::atomic<int> listsDeleted{0};
class CountedList : public CFilterList {
 public:
  using CFilterList::CFilterList;
  ~CountedList() override { ++listsDeleted; }
};

std::vector<uint8_t> Picture(int w, int h, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> p(static_cast<size_t>(w) * h * 2);
  for (auto& b : p) b = static_cast<uint8_t>(rng());
  return p;
}

PluginRequest Request(uint32_t code, void* a, void* b, uint32_t flags) { return {code, a, b, flags}; }

TEST(PluginWorkerTest, FramesAnsweredInOrderFromCopiesTakenAtQueueTime) {
  Host host;
  CountingHooks hooks;
  CPluginWorker worker(host.Sink(), &hooks);
  worker.Start();
  PluginFrameFormat format{0, 64, 32, 16, 128, 1, 64 * 32 * 2};
  std::vector<uint8_t> buffer(64 * 32 * 2);
  std::vector<std::vector<uint8_t>> sent;
  for (int i = 0; i < 3; ++i) {
    sent.push_back(Picture(64, 32, i));
    buffer = sent.back();
    worker.QueueRequest(Request(i == 0 ? kPnlReqFrameOpen : kPnlReqFrame, buffer.data(), &format, 1));
  }
  std::fill(buffer.begin(), buffer.end(), 0);  // the host reuses its buffer at once
  const auto results = host.Wait(3);
  ASSERT_EQ(results.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(results[i].code, kPnlNtfFrame);
    EXPECT_EQ(results[i].header.bitCount, 16);
    // Neutral settings: the YUY2 round trip gives the frame back.
    EXPECT_TRUE(results[i].pixels == sent[i]) << i;
  }
  EXPECT_EQ(hooks.enabled.load(), 1);
  EXPECT_FALSE(hooks.deinterlaceBox.load());
  EXPECT_TRUE(worker.Stop());
}

TEST(PluginWorkerTest, RequestsByCodeAndFlags) {
  Host host;
  CountingHooks hooks;
  CPluginWorker worker(host.Sink(), &hooks);
  worker.Start();
  const std::vector<uint8_t> frame = Picture(704, 576, 3);
  PluginFrameFormat format{0, 704, 576, 16, 1408, 0, 704 * 576 * 2};

  worker.QueueRequest(Request(kPnlReqCurrent, nullptr, nullptr, 1));  // before any frame: nothing
  worker.QueueRequest(Request(kPnlReqFrameOpen, const_cast<uint8_t*>(frame.data()), &format, 5));
  auto results = host.Wait(2);
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(results[0].code, kPnlNtfFrame);
  EXPECT_EQ(results[1].code, kPnlNtfOriginal);
  EXPECT_TRUE(hooks.deinterlaceBox.load());
  EXPECT_FALSE(hooks.modeButtons.load());
  const int refreshedAtOpen = hooks.refreshed.load();

  // Settings with flags 2: only a thumbnail, controls not refreshed; the list and block are freed.
  listsDeleted = 0;
  auto* settings = new FilterSettings{0, 0, 0, 0, 10, 1, 0, 0, 1, 1};
  worker.QueueRequest(Request(kPnlReqSettings, new CountedList({{kFilterSharpen, 0, 0}}), settings, 2));
  results = host.Wait(3);
  ASSERT_EQ(results.size(), 3u);
  EXPECT_EQ(results[2].code, kPnlNtfThumbnail);
  EXPECT_EQ(hooks.refreshed.load(), refreshedAtOpen);
  EXPECT_EQ(listsDeleted.load(), 1);
  {
    auto lock = worker.SettingsLock();
    EXPECT_EQ(worker.Settings()->gray, 1);
    EXPECT_EQ(worker.Filters()->Size(), 1u);
  }
  // Flags 3 do not refresh (only exactly 1 does); a null list clears the panel's list.
  worker.QueueRequest(Request(kPnlReqSettings, nullptr, new FilterSettings(FilterSettings::Neutral()), 3));
  results = host.Wait(5);
  EXPECT_EQ(hooks.refreshed.load(), refreshedAtOpen);
  worker.QueueRequest(Request(kPnlReqSettings, nullptr, new FilterSettings(FilterSettings::Neutral()), 1));
  results = host.Wait(6);
  ASSERT_EQ(results.size(), 6u);
  EXPECT_EQ(hooks.refreshed.load(), refreshedAtOpen + 1);
  {
    auto lock = worker.SettingsLock();
    EXPECT_EQ(worker.Filters()->Size(), 0u);
  }
  // Neutral settings again: the main result equals the first one.
  EXPECT_TRUE(results[5].pixels == results[0].pixels);

  // An unknown code processes again with its flags; the current result comes back as RGB24.
  worker.QueueRequest(Request(12345, nullptr, nullptr, 2));
  worker.QueueRequest(Request(kPnlReqCurrent, nullptr, nullptr, 1));
  results = host.Wait(8);
  ASSERT_EQ(results.size(), 8u);
  EXPECT_EQ(results[6].code, kPnlNtfThumbnail);
  EXPECT_EQ(results[7].code, kPnlNtfCurrent);
  EXPECT_TRUE(results[7].pixels == results[0].pixels);

  // A control change sends the main result; flags 0 process but send nothing.
  worker.RequestPass();
  results = host.Wait(9);
  ASSERT_EQ(results.size(), 9u);
  EXPECT_EQ(results[8].code, kPnlNtfFrame);
  const std::vector<uint8_t> other = Picture(704, 576, 4);
  worker.QueueRequest(Request(kPnlReqFrame, const_cast<uint8_t*>(other.data()), &format, 0));
  worker.QueueRequest(Request(kPnlReqCurrent, nullptr, nullptr, 1));
  // Results come in request order: a result of the flags-0 frame would come
  // before the current picture's.
  results = host.Wait(10);
  ASSERT_EQ(results.size(), 10u);
  EXPECT_EQ(results[9].code, kPnlNtfCurrent);
  EXPECT_FALSE(results[9].pixels == results[7].pixels);
  EXPECT_TRUE(worker.Stop());
}

TEST(PluginWorkerTest, AControlChangeWhileARequestIsAnsweredIsNotLost) {
  // The host moves a control the moment the current picture reaches it, while
  // the worker is still finishing that request: the pass it asks for must
  // still send the main result.
  Host host;
  CPluginWorker* self = nullptr;
  std::atomic<bool> moved{false};
  const ResultSink record = host.Sink();
  CPluginWorker worker(
      [&](uint32_t code, const uint8_t* pixels, const BitmapInfoHeader* h) {
        record(code, pixels, h);
        if (code == kPnlNtfCurrent && !moved.exchange(true)) self->RequestPass();
      },
      nullptr);
  self = &worker;
  worker.Start();
  const std::vector<uint8_t> frame = Picture(64, 32, 5);
  PluginFrameFormat format{0, 64, 32, 16, 128, 0, 64 * 32 * 2};
  worker.QueueRequest(Request(kPnlReqFrameOpen, const_cast<uint8_t*>(frame.data()), &format, 1));
  ASSERT_EQ(host.Wait(1).size(), 1u);
  worker.QueueRequest(Request(kPnlReqCurrent, nullptr, nullptr, 1));
  const auto results = host.Wait(3);
  ASSERT_EQ(results.size(), 3u);
  EXPECT_EQ(results[1].code, kPnlNtfCurrent);
  EXPECT_EQ(results[2].code, kPnlNtfFrame);
  EXPECT_TRUE(worker.Stop());
}

TEST(PluginWorkerTest, RefusedFrameIsAnsweredWithTheHostsFrameUnchanged) {
  Host host;
  CPluginWorker worker(host.Sink(), nullptr);
  worker.Start();
  std::vector<uint8_t> frame = Picture(64, 32, 4);
  PluginFrameFormat short_{0, 64, 32, 16, 128, 0, 100};
  PluginFrameFormat odd{0, 63, 32, 16, 126, 0, 63 * 32 * 2};
  worker.QueueRequest(Request(kPnlReqFrame, frame.data(), &short_, 1));
  worker.QueueRequest(Request(kPnlReqFrame, frame.data(), &odd, 1));
  worker.QueueRequest(Request(kPnlReqFrame, frame.data(), nullptr, 1));
  worker.QueueRequest(Request(kPnlReqCurrent, nullptr, nullptr, 1));  // still no frame stored
  host.Wait(3);
  const auto results = host.Wait(4, 500ms);
  ASSERT_EQ(results.size(), 3u);  // each refused frame answered; the current request finds no frame
  for (const Result& r : results) {
    EXPECT_EQ(r.code, kPnlNtfFrame);
    EXPECT_EQ(r.address, frame.data());
  }
  EXPECT_TRUE(worker.Stop());
}

TEST(PluginWorkerTest, CloseWhileBlockedInTheHostWithRequestsQueued) {
  // The host's procedure waits for its user-interface thread, which is the
  // closing thread: only the pump lets the notification complete.
  std::atomic<bool> released{false}, entered{false};
  const ResultSink blocking = [&](uint32_t, const uint8_t*, const BitmapInfoHeader*) {
    entered = true;
    while (!released) std::this_thread::sleep_for(1ms);
  };
  CPluginWorker worker(blocking, nullptr);
  worker.Start();
  const std::vector<uint8_t> frame = Picture(720, 576, 5);
  PluginFrameFormat format{0, 720, 576, 16, 1440, 0, 720 * 576 * 2};
  listsDeleted = 0;
  for (int i = 0; i < 6; ++i) {
    worker.QueueRequest(Request(kPnlReqFrame, const_cast<uint8_t*>(frame.data()), &format, 1));
    worker.QueueRequest(Request(kPnlReqSettings, new CountedList({{kFilterNoiseReduce, 0, 0}}),
                                new FilterSettings(FilterSettings::Neutral()), 1));
  }
  while (!entered) std::this_thread::sleep_for(1ms);
  int pumped = 0;
  EXPECT_TRUE(worker.Stop([&] {
    if (++pumped == 3) released = true;
  }));
  EXPECT_GE(pumped, 3);
  EXPECT_FALSE(worker.Running());
  EXPECT_EQ(worker.QueuedCount(), 0u);
  EXPECT_EQ(listsDeleted.load(), 6);  // every list queued was freed, processed or not
  // Requests after closing are freed, not queued.
  worker.QueueRequest(Request(kPnlReqSettings, new CountedList(), new FilterSettings(FilterSettings::Neutral()), 1));
  EXPECT_EQ(listsDeleted.load(), 7);
  EXPECT_EQ(worker.QueuedCount(), 0u);
}

TEST(PluginWorkerTest, CloseGivesUpOnAHostThatNeverReturns) {
  std::atomic<bool> released{false}, entered{false};
  const ResultSink blocking = [&](uint32_t, const uint8_t*, const BitmapInfoHeader*) {
    entered = true;
    while (!released) std::this_thread::sleep_for(1ms);
  };
  {
    CPluginWorker worker(blocking, nullptr);
    worker.Start();
    const std::vector<uint8_t> frame = Picture(64, 32, 6);
    PluginFrameFormat format{0, 64, 32, 16, 128, 0, 64 * 32 * 2};
    worker.QueueRequest(Request(kPnlReqFrame, const_cast<uint8_t*>(frame.data()), &format, 1));
    while (!entered) std::this_thread::sleep_for(1ms);
    EXPECT_FALSE(worker.Stop({}, 100));
  }
  // The worker ends on its own once the host returns, freeing its state.
  released = true;
  std::this_thread::sleep_for(200ms);
}

}  // namespace
}  // namespace imgproc
