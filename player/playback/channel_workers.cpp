#include "player/playback/channel_workers.h"

#include <algorithm>
#include <system_error>

namespace player {

namespace {
constexpr int kMaxWorkers = 15;
}  // namespace

ChannelWorkers::ChannelWorkers(int workers) : workers_(std::clamp(workers, 0, kMaxWorkers)) {}

ChannelWorkers::~ChannelWorkers() {
  {
    std::lock_guard<std::mutex> guard(lock_);
    stop_ = true;
  }
  wake_.notify_all();
  for (std::thread& t : threads_) t.join();
}

int ChannelWorkers::DefaultWorkerCount() {
  const int processors = static_cast<int>(std::thread::hardware_concurrency());
  return std::clamp(processors - 1, 0, kMaxWorkers);
}

void ChannelWorkers::StartLocked() {
  if (!threads_.empty()) return;
  for (int i = 0; i < workers_; ++i) {
    try {
      threads_.emplace_back([this] { WorkerLoop(); });
    } catch (const std::system_error&) {
      break;  // fewer threads: the caller takes the rest of the jobs
    }
  }
}

void ChannelWorkers::Run(int count, const std::function<void(int)>& job) {
  if (count <= 0) return;
  std::lock_guard<std::mutex> turn(runLock_);
  StartLocked();
  if (threads_.empty() || count == 1) {
    for (int i = 0; i < count; ++i) job(i);
    return;
  }
  {
    std::lock_guard<std::mutex> guard(lock_);
    job_ = &job;
    count_ = count;
    next_ = 0;
    ++generation_;
  }
  wake_.notify_all();
  TakeJobs();
  // Every index is taken; the workers that took one are counted in busy_.
  std::unique_lock<std::mutex> guard(lock_);
  idle_.wait(guard, [this] { return busy_ == 0; });
  job_ = nullptr;
}

void ChannelWorkers::TakeJobs() {
  for (;;) {
    const std::function<void(int)>* job;
    int i;
    {
      std::lock_guard<std::mutex> guard(lock_);
      if (next_ >= count_) return;
      job = job_;
      i = next_++;
    }
    (*job)(i);
  }
}

void ChannelWorkers::WorkerLoop() {
  std::unique_lock<std::mutex> guard(lock_);
  uint64_t seen = 0;
  for (;;) {
    // A worker that wakes after its call has ended finds no job and sleeps on.
    wake_.wait(guard, [&] { return stop_ || (job_ && generation_ != seen); });
    if (stop_) return;
    seen = generation_;
    ++busy_;
    guard.unlock();
    TakeJobs();
    guard.lock();
    if (--busy_ == 0) idle_.notify_all();
  }
}

}  // namespace player
