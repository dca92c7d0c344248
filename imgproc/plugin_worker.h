// The plug-in's request queue and worker thread. The host queues requests from
// any thread; one worker takes them in order, keeps the current frame in a
// CFramePipeline, runs processing passes and hands the results to the host.
//
// Everything a request points to is copied (or taken over) when it is queued,
// so the host may reuse its buffers as soon as the call returns, and discarding
// queued requests frees everything they own.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "imgproc/frame_pipeline.h"
#include "imgproc/plugin_protocol.h"

namespace imgproc {

// What the worker asks of the panel's controls (called on the worker thread).
class PanelHooks {
 public:
  virtual ~PanelHooks() = default;
  // Settings changed by a request: show them in the controls.
  virtual void RefreshControls() = 0;
  // The first frame of a file arrived: the controls may be used.
  virtual void EnableControls() = 0;
  // A frame arrived: the deinterlace box is usable for interlaced frames, its
  // mode buttons when deinterlacing is on too.
  virtual void EnableDeinterlace(bool box, bool modes) = 0;
};

class CPluginWorker {
 public:
  // `sink` receives every result; `hooks` may be null (no controls).
  CPluginWorker(ResultSink sink, PanelHooks* hooks, CpuFlags flags = GetCpuFlags());
  ~CPluginWorker();  // stops the worker without pumping (see Stop)
  CPluginWorker(const CPluginWorker&) = delete;
  CPluginWorker& operator=(const CPluginWorker&) = delete;

  void Start();
  // Closes: discards the queued requests (freeing what they own), asks the
  // worker to stop, and waits for it, calling `pump` about every 10 ms so that
  // a result the worker is handing to this thread can complete. Returns false
  // when the worker has not ended within `timeoutMs`; it is then left to end on
  // its own and frees its state itself.
  bool Stop(const std::function<void()>& pump = {}, int timeoutMs = 10000);
  bool Running() const;

  // Appends a copy of the request (kPnlRequest); never blocks beyond the queue's lock.
  void QueueRequest(const PluginRequest& request);

  // A control changed the settings: process the stored frame again and send
  // the main result.
  void RequestPass();

  // The panel's own settings and filter list (kPnlGetSettings hands out their
  // addresses). Writers and readers of either take SettingsLock.
  FilterSettings* Settings();
  CFilterList* Filters();
  std::unique_lock<std::mutex> SettingsLock();

  // Requests waiting (for tests).
  size_t QueuedCount();

 private:
  struct Queued;
  struct State;
  static void Run(std::shared_ptr<State> state);

  std::shared_ptr<State> state_;
  std::thread thread_;
};

}  // namespace imgproc
