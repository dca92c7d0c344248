// IPlaybackTimer over the multimedia timer (Windows build only). Stop waits
// until a running callback has finished, except when called from it.
#pragma once

#include <windows.h>

#include <atomic>
#include <functional>
#include <mutex>

#include "player/playback/playback_seams.h"

namespace player {

class MmPlaybackTimer : public IPlaybackTimer {
 public:
  ~MmPlaybackTimer() override { Stop(); }
  bool Start(unsigned periodMs, unsigned resolutionMs, std::function<void()> tick) override;
  void Stop() override;
  bool IsRunning() const override { return id_ != 0; }

 private:
  static void CALLBACK Callback(UINT id, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR);
  std::mutex startStop_;
  std::function<void()> tick_;
  std::atomic<UINT> id_{0};
  std::atomic<int> running_{0};
  std::atomic<DWORD> callbackThread_{0};
};

}  // namespace player
