/*
 * Runs a callable on its own thread and ends it through a shared flag. Start puts the body and
 * flag in a State that the object and the thread both own, and StopAndJoin sets the flag before
 * waiting. The handle stays open until the thread is seen to have ended, which is also how
 * IsRunning tells.
 */
#include "framework/worker_thread.h"

#include <process.h>

namespace framework {

WorkerThread::~WorkerThread() { StopAndJoin(INFINITE); }

unsigned __stdcall WorkerThread::Entry(void* arg) {
  // The thread holds its own reference: the state outlives a Terminate'd owner.
  std::unique_ptr<std::shared_ptr<State>> state(static_cast<std::shared_ptr<State>*>(arg));
  (*state)->body((*state)->stop);
  return 0;
}

bool WorkerThread::Start(Body body) {
  if (IsRunning()) return false;
  CloseHandleIfEnded();
  state_ = std::make_shared<State>();
  state_->body = std::move(body);
  // The new thread takes ownership of this heap copy and frees it in Entry; if creation fails,
  // nobody else will.
  auto* arg = new std::shared_ptr<State>(state_);
  const uintptr_t handle = _beginthreadex(nullptr, 0, &WorkerThread::Entry, arg, 0, nullptr);
  if (handle == 0) {
    delete arg;
    state_.reset();
    return false;
  }
  handle_ = reinterpret_cast<HANDLE>(handle);
  return true;
}

bool WorkerThread::IsRunning() const { return handle_ && ::WaitForSingleObject(handle_, 0) == WAIT_TIMEOUT; }

bool WorkerThread::Join(DWORD timeoutMs) {
  if (!handle_) return true;
  // A timeout keeps the handle, so the caller can join again or go on to Terminate.
  if (::WaitForSingleObject(handle_, timeoutMs) != WAIT_OBJECT_0) return false;
  CloseHandleIfEnded();
  return true;
}

bool WorkerThread::StopAndJoin(DWORD timeoutMs) {
  RequestStop();
  return Join(timeoutMs);
}

void WorkerThread::Terminate(DWORD exitCode) {
  if (!handle_) return;
  if (IsRunning()) ::TerminateThread(handle_, exitCode);
  ::WaitForSingleObject(handle_, INFINITE);
  CloseHandleIfEnded();
}

void WorkerThread::CloseHandleIfEnded() {
  if (handle_ && ::WaitForSingleObject(handle_, 0) == WAIT_OBJECT_0) {
    ::CloseHandle(handle_);
    handle_ = nullptr;
  }
}

}  // namespace framework
