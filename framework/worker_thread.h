#pragma once
// A worker thread stopped by a flag and joined within a bound.
#include <windows.h>

#include <atomic>
#include <functional>
#include <memory>

namespace framework {

class WorkerThread {
 public:
  // The body polls stopRequested and returns soon after it is set.
  using Body = std::function<void(const std::atomic<bool>& stopRequested)>;

  WorkerThread() = default;
  // Requests a stop and waits for the thread: the objects it uses must
  // outlive it.
  ~WorkerThread();
  WorkerThread(const WorkerThread&) = delete;
  WorkerThread& operator=(const WorkerThread&) = delete;

  // Starts the body on a new thread; false when one is still running or the
  // thread cannot be created.
  bool Start(Body body);
  void RequestStop() { state_ ? state_->stop.store(true) : void(); }
  bool IsRunning() const;
  // Waits up to timeoutMs for the thread to end; true once it has ended.
  bool Join(DWORD timeoutMs);
  // Sets the flag and waits up to timeoutMs; true when the thread ended.
  bool StopAndJoin(DWORD timeoutMs);
  // Last resort after a failed bounded join: ends the thread with exitCode.
  // Whatever it held stays held; callers use it only where a thread must
  // not outlive its owner.
  void Terminate(DWORD exitCode);
  HANDLE Handle() const { return handle_; }

 private:
  struct State {
    Body body;
    std::atomic<bool> stop{false};
  };
  static unsigned __stdcall Entry(void* state);
  void CloseHandleIfEnded();

  std::shared_ptr<State> state_;
  HANDLE handle_ = nullptr;
};

}  // namespace framework
