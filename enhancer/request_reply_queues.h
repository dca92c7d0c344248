// RequestReplyQueues: everything the enhancer asks of the image-processing
// plug-in, and everything it sends back, passes through two queues emptied by
// a thread each at a fixed pace (one item per 100 ms). The frame gate keeps
// exactly one frame in flight between the player and the plug-in: the player
// takes the turn before it decodes into its display buffer, and the turn comes
// back when the processed frame has been taken from the reply queue.
//
// The dialog wires it up:
//   Start()                          after the gate and the target exist (OnInitDialog)
//   OnNotification(code, px, hdr)    from its window procedure, for 23011/23012/23013/23016
//   PostRequest(...)                 settings, thumbnails, PNL_REQ_CURRENT
//   StopRequests(pump) ... StopReplies(pump)   the stop sequence around unloading the plug-in
// and is told about results through a ReplyHandler (called on the reply thread).
//
// Results are copied when they arrive, so nothing here points into the
// plug-in's buffers: the current result stays valid after the plug-in is gone.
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

#include "enhancer/enhancer_player.h"
#include "imgproc/plugin_protocol.h"

namespace enhancer {

// The frame event: signalled while no frame is waiting for the plug-in.
class FrameGate {
 public:
  virtual ~FrameGate() = default;
  // Waits until signalled and resets it; false when abandon() became true first.
  virtual bool WaitAndReset(const std::function<bool()>& abandon) = 0;
  virtual void Signal() = 0;
  virtual bool IsSignalled() = 0;
};

// A gate of the standard library (native tests, benchmarks).
class StdFrameGate : public FrameGate {
 public:
  bool WaitAndReset(const std::function<bool()>& abandon) override;
  void Signal() override;
  bool IsSignalled() override;

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool signalled_ = true;
};

// Where requests go: the plug-in host through the object bus in the program.
class RequestTarget {
 public:
  virtual ~RequestTarget() = default;
  // False when no plug-in took the request (none is loaded): what the request
  // carries is then still the sender's.
  virtual bool Deliver(const imgproc::PluginRequest& request) = 0;
};

// One result of the plug-in, owned by the queues: a 40-byte header and its pixels.
struct PluginResult {
  uint32_t code = 0;
  imgproc::BitmapInfoHeader header{};
  std::vector<uint8_t> pixels;
};

// What the reply thread hands on (called on the reply thread, outside any lock).
class ReplyHandler {
 public:
  virtual ~ReplyHandler() = default;
  virtual void OnThumbnail(const PluginResult& result) = 0;          // 23011: the settings list
  virtual void OnOriginalThumbnail(const PluginResult& result) = 0;  // 23012: the OriginalThumb picture
  virtual void OnProcessedFrame(const PluginResult& result) = 0;     // 23013: the view (ShowProcessedFrame)
};

struct QueueTiming {
  int requestPaceMs = 100;  // at most one request per this many milliseconds
  int replyPaceMs = 100;
};

// Bytes of a result's pixels by its header: rows of width x bits / 8 bytes
// (24-bit rows as the plug-in writes them), 0 for a header that makes no sense.
size_t ResultPixelBytes(const imgproc::BitmapInfoHeader& header);

class RequestReplyQueues : public FrameSink {
 public:
  // lockState() tells whether the shown stream is locked (LOCK_LOCKED): then
  // no thumbnail of the unadjusted frame is asked for. May be empty.
  RequestReplyQueues(FrameGate* gate, RequestTarget* target, ReplyHandler* handler, std::function<int()> lockState = {},
                     QueueTiming timing = {});
  ~RequestReplyQueues() override;  // stops both threads (no pumping)
  RequestReplyQueues(const RequestReplyQueues&) = delete;
  RequestReplyQueues& operator=(const RequestReplyQueues&) = delete;

  void Start();

  // Appends a request (any thread). Frame codes 23006..23008: object = the
  // pixels, source = a PluginFrameFormat (copied into the one format
  // record). 23010: object = a CFilterList (copied, may be null), source = a
  // FilterSettings (copied); the copies pass to the plug-in, which frees
  // them. Other codes: no data.
  void PostRequest(uint32_t code, uint32_t flags, const void* object, const void* source);
  // The neutral "Original" setting with flags 4 (its thumbnail) or 1.
  void PostOriginal(uint32_t flags);

  // A notification of the plug-in (the window procedure's part): copied and queued.
  void OnNotification(uint32_t code, const uint8_t* pixels, const imgproc::BitmapInfoHeader* header);

  // The last processed or fetched frame; null before the first.
  std::shared_ptr<const PluginResult> CurrentResult();
  // Asks the plug-in for its current image (PNL_REQ_CURRENT) and waits for
  // it, as BMP save and print do: takes the frame turn, posts the request and
  // waits until the answer gave the turn back. The result, or null when
  // abandon() ended a wait or nothing came back (no plug-in).
  std::shared_ptr<const PluginResult> FetchCurrent(const std::function<bool()>& abandon);

  // FrameSink: the player's side of the frame gate.
  bool WaitFrameTurn(const std::function<bool()>& abandon) override;
  void CancelFrameTurn() override;
  void PostFrame(uint32_t code, uint32_t flags, uint8_t* pixels, const imgproc::PluginFrameFormat& format) override;
  // The player opened a file: its unadjusted thumbnail is asked for again.
  void OnFileOpened() override { firstThumbnail_ = false; }

  // Stop sequence. Each clears the thread's run flag and waits for it,
  // calling pump about every 10 ms so that a notification on its way to the
  // caller's thread can complete. StopReplies also empties both queues,
  // freeing what their items own.
  void StopRequests(const std::function<void()>& pump = {});
  void StopReplies(const std::function<void()>& pump = {});
  bool RequestThreadAlive() const { return requestAlive_; }
  bool ReplyThreadAlive() const { return replyAlive_; }

  size_t PendingRequests();
  size_t PendingReplies();

 private:
  struct Request {
    uint32_t code;
    void* data1;
    void* data2;
    uint32_t flags;
  };
  void RequestThread();
  void ReplyThread();
  static void FreeRequest(const Request& request);
  void WaitThread(std::atomic<bool>& alive, std::thread& thread, const std::function<void()>& pump);

  FrameGate* gate_;
  RequestTarget* target_;
  ReplyHandler* handler_;
  std::function<int()> lockState_;
  QueueTiming timing_;

  std::mutex requestLock_;
  std::condition_variable requestReady_;
  std::deque<Request> requests_;
  imgproc::PluginFrameFormat format_{};  // every queued frame request points here
  std::atomic<bool> requestRun_{false}, requestAlive_{false}, requestStopped_{false};
  std::thread requestThread_;

  std::mutex replyLock_;
  std::condition_variable replyReady_;
  std::deque<std::shared_ptr<PluginResult>> replies_;
  std::atomic<bool> replyRun_{false}, replyAlive_{false};
  std::thread replyThread_;

  std::mutex resultLock_;
  std::shared_ptr<const PluginResult> current_;
  bool fetched_ = false;  // a PNL_NTF_CURRENT arrived since FetchCurrent asked
  std::atomic<bool> firstThumbnail_{false};
};

}  // namespace enhancer
