/*
 * Runs the tick on the multimedia timer's thread and uses atomics to let Stop wait for it.
 */
#include "player/playback/win32/mm_playback_timer.h"

#include <mmsystem.h>

namespace player {

bool MmPlaybackTimer::Start(unsigned periodMs, unsigned resolutionMs, std::function<void()> tick) {
  // Runs before the lock is taken, because Stop locks the same non-recursive mutex.
  Stop();
  std::lock_guard<std::mutex> guard(startStop_);
  tick_ = std::move(tick);
  const UINT id = timeSetEvent(periodMs == 0 ? 1 : periodMs, resolutionMs, &MmPlaybackTimer::Callback,
                               reinterpret_cast<DWORD_PTR>(this), TIME_PERIODIC | TIME_CALLBACK_FUNCTION);
  id_ = id;
  return id != 0;
}

void MmPlaybackTimer::Stop() {
  std::lock_guard<std::mutex> guard(startStop_);
  // Clearing the id first makes a late callback skip its tick.
  const UINT id = id_.exchange(0);
  if (id) timeKillEvent(id);
  if (callbackThread_ == GetCurrentThreadId()) return;  // stopping from inside a tick
  while (running_ > 0) Sleep(1);
}

void CALLBACK MmPlaybackTimer::Callback(UINT id, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR) {
  auto* self = reinterpret_cast<MmPlaybackTimer*>(user);
  // Counted before the id is checked, so a callback that passes the check is already visible to
  // the wait in Stop.
  ++self->running_;
  if (self->id_ == id && self->tick_) {
    self->callbackThread_ = GetCurrentThreadId();
    self->tick_();
    self->callbackThread_ = 0;
  }
  --self->running_;
}

}  // namespace player
