// ChannelWorkers: a few threads that decode the channels of one tick side by
// side, so that a tick of sixteen D1 channels costs about the time of its
// slowest channel instead of the sum of all of them.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace player {

class ChannelWorkers {
 public:
  // `workers`: threads beside the calling one; 0 runs every job on the
  // calling thread. The threads start with the first Run that has use for
  // them.
  explicit ChannelWorkers(int workers = DefaultWorkerCount());
  ~ChannelWorkers();
  ChannelWorkers(const ChannelWorkers&) = delete;
  ChannelWorkers& operator=(const ChannelWorkers&) = delete;

  // Calls job(i) once for every i in [0, count), spread over the workers and
  // the calling thread, and returns when all have finished. Jobs of one call
  // must not touch each other's state. Calls from several threads take turns.
  void Run(int count, const std::function<void(int)>& job);

  int Workers() const { return workers_; }
  // One thread fewer than the processors (the caller is the last one), at
  // most 15: a tick never has more than 16 channels to decode.
  static int DefaultWorkerCount();

 private:
  void StartLocked();
  void WorkerLoop();
  // Takes job indices until none is left.
  void TakeJobs();

  const int workers_;
  std::mutex runLock_;  // one Run at a time
  std::mutex lock_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  // The call in progress, set and cleared under lock_; stable while busy_ > 0.
  const std::function<void(int)>* job_ = nullptr;
  int count_ = 0;
  int next_ = 0;
  uint64_t generation_ = 0;
  int busy_ = 0;  // workers inside TakeJobs
  bool stop_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace player
