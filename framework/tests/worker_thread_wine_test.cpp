/*
 * Checks starting, stopping, bounded joining and restarting of a worker thread, and mutual
 * exclusion between two of them. The thread bodies report through atomics, events or a locked
 * counter that belong to the test, so each test joins its workers before those go out of scope.
 */
#include "framework/worker_thread.h"

#include <gtest/gtest.h>

#include <atomic>

#include "framework/sync_objects.h"

namespace framework {
namespace {

TEST(WorkerThread, StopsByFlagWithinItsBound) {
  framework::CEvent started;
  std::atomic<int> loops{0};
  WorkerThread worker;
  ASSERT_TRUE(worker.Start([&](const std::atomic<bool>& stop) {
    while (!stop) {
      // Signalled on the first pass, so the test stops a thread that is known to be inside its
      // loop.
      if (++loops == 1) started.SetEvent();
      ::Sleep(1);
    }
  }));
  ASSERT_TRUE(started.Wait(2000));
  EXPECT_TRUE(worker.IsRunning());
  EXPECT_FALSE(worker.Start([](const std::atomic<bool>&) {}));  // one at a time
  EXPECT_TRUE(worker.StopAndJoin(1000));
  EXPECT_FALSE(worker.IsRunning());
  const int loopsAtStop = loops.load();
  ::Sleep(20);
  EXPECT_EQ(loops.load(), loopsAtStop);  // nothing runs after the join
}

TEST(WorkerThread, BoundedJoinReportsAThreadThatIgnoresTheFlag) {
  // The body waits on this event and ignores the stop flag, so the 50 ms join has to time out.
  framework::CEvent release(false, true);
  WorkerThread worker;
  ASSERT_TRUE(worker.Start([&](const std::atomic<bool>&) { release.Wait(INFINITE); }));
  EXPECT_FALSE(worker.StopAndJoin(50));
  EXPECT_TRUE(worker.IsRunning());
  // Lets the body return, so that the second join succeeds.
  release.SetEvent();
  EXPECT_TRUE(worker.Join(2000));
}

TEST(WorkerThread, CanBeStartedAgainAfterItEnded) {
  WorkerThread worker;
  std::atomic<int> runs{0};
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(worker.Start([&](const std::atomic<bool>&) { ++runs; }));
    ASSERT_TRUE(worker.Join(2000));
  }
  EXPECT_EQ(runs.load(), 3);
}

TEST(SyncObjects, CriticalSectionWorksWithStandardLocks) {
  framework::CCriticalSection section;
  int counter = 0;
  WorkerThread a, b;
  // Both threads run the same body on the same counter. Unlocked increments could be lost; with
  // the lock 2 * 10000 gives exactly 20000.
  auto body = [&](const std::atomic<bool>&) {
    for (int i = 0; i < 10000; ++i) {
      std::lock_guard<framework::CCriticalSection> guard(section);
      ++counter;
    }
  };
  ASSERT_TRUE(a.Start(body));
  ASSERT_TRUE(b.Start(body));
  ASSERT_TRUE(a.Join(5000));
  ASSERT_TRUE(b.Join(5000));
  EXPECT_EQ(counter, 20000);
}

}  // namespace
}  // namespace framework
