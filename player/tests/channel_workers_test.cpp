#include "player/playback/channel_workers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace player {

namespace {

TEST(ChannelWorkers, EveryJobRunsOnceAndRunWaitsForAll) {
  for (int workers : {0, 1, 3, 15}) {
    ChannelWorkers pool(workers);
    for (int count : {0, 1, 2, 16, 40}) {
      std::vector<std::atomic<int>> runs(static_cast<size_t>(count));
      pool.Run(count, [&](int i) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        ++runs[static_cast<size_t>(i)];
      });
      for (int i = 0; i < count; ++i)
        EXPECT_EQ(runs[static_cast<size_t>(i)].load(), 1) << workers << " workers, job " << i << " of " << count;
    }
  }
}

TEST(ChannelWorkers, JobsRunSideBySide) {
  // Job 0 waits for job 1 to start: one thread doing them in turn would wait
  // out the whole timeout.
  ChannelWorkers pool(1);
  std::atomic<bool> secondStarted{false};
  bool sawSecond = false;
  pool.Run(2, [&](int i) {
    if (i == 1) {
      secondStarted = true;
      return;
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!secondStarted && std::chrono::steady_clock::now() < until) std::this_thread::yield();
    sawSecond = secondStarted;
  });
  EXPECT_TRUE(sawSecond);
}

TEST(ChannelWorkers, BackToBackAndConcurrentCallsKeepTheirOwnJobs) {
  // Each call's job writes only its own call's slots; a worker still on an
  // earlier call, or two callers mixing, would leave a slot wrong.
  ChannelWorkers pool(4);
  const auto caller = [&pool](int id, std::atomic<int>& wrong) {
    for (int call = 0; call < 500; ++call) {
      std::vector<int> slots(16, -1);
      pool.Run(16, [&](int i) { slots[static_cast<size_t>(i)] = id * 100000 + call; });
      for (int v : slots)
        if (v != id * 100000 + call) ++wrong;
    }
  };
  std::atomic<int> wrong{0};
  std::thread other(caller, 1, std::ref(wrong));
  caller(2, wrong);
  other.join();
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace

}  // namespace player
