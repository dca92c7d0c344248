#include "imgproc/plugin_worker.h"

#include <chrono>
#include <cstring>
#include <utility>

namespace imgproc {

// A request as queued: the request itself and copies of what it points to.
struct CPluginWorker::Queued {
  PluginRequest request{};
  // Frame requests: the format and the picture, copied at queue time; a
  // request that fails the checks keeps only the reason and is answered with
  // the host's own frame, unchanged.
  PluginFrameFormat format{};
  std::vector<uint8_t> pixels;
  bool refused = false;
  // Settings requests: the block and the list's elements.
  bool hasSettings = false;
  FilterSettings settings{};
  std::vector<FilterNode> nodes;
};

struct CPluginWorker::State {
  State(ResultSink s, PanelHooks* h, CpuFlags f) : sink(std::move(s)), hooks(h), flags(f) {}

  ResultSink sink;
  PanelHooks* hooks;
  CpuFlags flags;

  std::mutex queueMutex;  // guards queue, reprocess and pending
  std::condition_variable wake;
  std::deque<Queued> queue;
  bool reprocess = false;
  uint32_t pending = 0;
  bool closed = false;  // Stop was called: nothing more is queued

  std::atomic<bool> stop{true};
  std::atomic<bool> running{false};

  std::mutex settingsMutex;  // guards settings and filters
  FilterSettings settings = FilterSettings::Neutral();
  CFilterList filters;

  BitmapInfoHeader refusedHeader{};
};

CPluginWorker::CPluginWorker(ResultSink sink, PanelHooks* hooks, CpuFlags flags)
    : state_(std::make_shared<State>(std::move(sink), hooks, flags)) {}

CPluginWorker::~CPluginWorker() {
  if (thread_.joinable()) Stop();
}

void CPluginWorker::Start() {
  if (thread_.joinable()) return;
  state_->stop = false;
  state_->running = true;
  thread_ = std::thread(&CPluginWorker::Run, state_);
}

bool CPluginWorker::Running() const { return state_->running.load(); }

bool CPluginWorker::Stop(const std::function<void()>& pump, int timeoutMs) {
  std::deque<Queued> discarded;
  {
    std::lock_guard<std::mutex> lock(state_->queueMutex);
    state_->stop = true;
    state_->closed = true;
    state_->reprocess = false;
    state_->pending = 0;
    discarded.swap(state_->queue);
    state_->wake.notify_all();
  }
  discarded.clear();
  if (!thread_.joinable()) return true;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (state_->running.load()) {
    if (pump) pump();
    if (std::chrono::steady_clock::now() >= deadline) {
      // The worker is stuck in a call to the host; it holds its own reference
      // to the state and ends on its own once that call returns.
      thread_.detach();
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  thread_.join();
  return true;
}

void CPluginWorker::QueueRequest(const PluginRequest& request) {
  Queued q;
  q.request = request;
  const uint32_t code = request.code;
  if (code == kPnlReqFrameReset || code == kPnlReqFrameOpen || code == kPnlReqFrame) {
    PackedFormat packed;
    Status check = request.data2 == nullptr ? Status::Error("frame request without a format") : Status();
    if (check.Ok()) {
      std::memcpy(&q.format, request.data2, sizeof q.format);
      check = request.data1 == nullptr ? Status::Error("frame request without pixels")
                                       : CheckPackedRequest(q.format.width, q.format.height, q.format.bitsPerPixel,
                                                            q.format.dataSize, &packed);
    }
    if (check.Ok()) {
      const size_t bytes = static_cast<size_t>(PackedRowBytes(packed, q.format.width)) * q.format.height;
      q.pixels.assign(static_cast<const uint8_t*>(request.data1), static_cast<const uint8_t*>(request.data1) + bytes);
    } else {
      q.refused = true;
    }
  } else if (code == kPnlReqSettings) {
    // The plug-in owns both objects from this call on: copy and free them now.
    if (request.data2 != nullptr) {
      auto* settings = static_cast<FilterSettings*>(request.data2);
      q.hasSettings = true;
      q.settings = *settings;
      delete settings;
    }
    if (request.data1 != nullptr) {
      auto* list = static_cast<CFilterList*>(request.data1);
      q.nodes = list->Nodes();
      delete list;
    }
  }
  std::lock_guard<std::mutex> lock(state_->queueMutex);
  if (state_->closed) return;  // closing: nothing more is taken (what it owned is freed)
  state_->queue.push_back(std::move(q));
  state_->wake.notify_all();
}

void CPluginWorker::RequestPass() {
  std::lock_guard<std::mutex> lock(state_->queueMutex);
  state_->reprocess = true;
  state_->pending |= kWantMain;
  state_->wake.notify_all();
}

FilterSettings* CPluginWorker::Settings() { return &state_->settings; }
CFilterList* CPluginWorker::Filters() { return &state_->filters; }
std::unique_lock<std::mutex> CPluginWorker::SettingsLock() {
  return std::unique_lock<std::mutex>(state_->settingsMutex);
}

size_t CPluginWorker::QueuedCount() {
  std::lock_guard<std::mutex> lock(state_->queueMutex);
  return state_->queue.size();
}

void CPluginWorker::Run(std::shared_ptr<State> state) {
  State& s = *state;
  {
    // Results go to the host only while the worker is meant to run.
    const ResultSink sink = [&s](uint32_t code, const uint8_t* pixels, const BitmapInfoHeader* header) {
      if (!s.stop.load()) s.sink(code, pixels, header);
    };
    auto hook = [&s](auto&& call) {
      if (s.hooks != nullptr && !s.stop.load()) call(*s.hooks);
    };
    CFramePipeline pipeline(s.flags);
    std::vector<FilterNode> filters;
    while (!s.stop.load()) {
      Queued q;
      bool taken = false;
      {
        std::unique_lock<std::mutex> lock(s.queueMutex);
        s.wake.wait(lock, [&s] { return s.stop.load() || !s.queue.empty() || s.reprocess; });
        if (s.stop.load()) break;
        if (!s.queue.empty()) {
          q = std::move(s.queue.front());
          s.queue.pop_front();
          taken = true;
        }
      }
      if (taken) {
        const uint32_t code = q.request.code;
        bool reprocess = code != kPnlReqCurrent;
        if (code == kPnlReqFrameReset || code == kPnlReqFrameOpen || code == kPnlReqFrame) {
          const Status loaded = q.refused ? Status::Error("refused") : pipeline.LoadFrame(q.pixels.data(), q.format);
          if (!loaded.Ok()) {
            // Answer with the host's own frame, unchanged, so a host waiting
            // for this frame goes on; the stored frame stays as it was.
            reprocess = false;
            if ((q.request.flags & kWantMain) != 0) {
              s.refusedHeader =
                  BitmapInfoHeader::ForResult(q.format.width, q.format.height, q.format.bitsPerPixel == 24 ? 24 : 16);
              s.refusedHeader.sizeImage = q.format.dataSize;
              sink(kPnlNtfFrame, static_cast<const uint8_t*>(q.request.data1), &s.refusedHeader);
            }
          } else {
            bool deinterlaceOn;
            {
              std::lock_guard<std::mutex> lock(s.settingsMutex);
              if (code != kPnlReqFrame) {
                s.settings = FilterSettings::Neutral();
                s.filters.Nodes().clear();
              }
              deinterlaceOn = s.settings.deinterlaceOn != 0;
            }
            if (code != kPnlReqFrame) {
              hook([](PanelHooks& h) { h.RefreshControls(); });
              hook([](PanelHooks& h) { h.EnableControls(); });
            }
            const bool interlaced = pipeline.Height() >= kInterlacedMinHeight;
            hook([&](PanelHooks& h) { h.EnableDeinterlace(interlaced, interlaced && deinterlaceOn); });
          }
        } else if (code == kPnlReqSettings) {
          {
            std::lock_guard<std::mutex> lock(s.settingsMutex);
            if (q.hasSettings) s.settings = q.settings;
            s.filters.Nodes() = q.nodes;
          }
          if (q.request.flags == kWantMain) hook([](PanelHooks& h) { h.RefreshControls(); });
        } else if (code == kPnlReqCurrent) {
          pipeline.OutputFrame(q.request.flags, false, sink);
        }
        // A control change (RequestPass) may have come in while this request
        // ran: its pass is kept, joined with the one this request asks for.
        std::lock_guard<std::mutex> lock(s.queueMutex);
        if (reprocess && !s.stop.load()) {
          s.pending |= q.request.flags;
          s.reprocess = true;
        }
      }
      uint32_t flags = 0;
      bool pass = false;
      {
        std::lock_guard<std::mutex> lock(s.queueMutex);
        if (s.reprocess && !s.stop.load()) {
          pass = true;
          flags = s.pending;
          s.reprocess = false;
          s.pending = 0;
        }
      }
      if (!pass) continue;
      FilterSettings settings;
      {
        std::lock_guard<std::mutex> lock(s.settingsMutex);
        settings = s.settings;
        filters = s.filters.Nodes();
      }
      // The deinterlace box is usable only for interlaced frames; the pipeline
      // checks the height itself.
      pipeline.Process(settings, filters, flags, s.stop, sink);
    }
  }
  s.running = false;
}

}  // namespace imgproc
