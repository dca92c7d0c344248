/*
 * Carries requests to the plug-in and its results back through two locked queues, each emptied by
 * its own thread. PostRequest queues an item, RequestThread hands it to the target, OnNotification
 * copies the answer in, and ReplyThread stores or forwards it and signals the gate. A frame turn
 * is given back by the reply thread, or by the request side when nobody took the request. The
 * request, reply and result locks are never nested. StopRequests belongs before StopReplies, which
 * frees whatever requests are still queued.
 */
#include "enhancer/request_reply_queues.h"

#include <chrono>

#include "codec/dispatcher/orv_codec51.h"

namespace enhancer {

// ---- StdFrameGate ----

bool StdFrameGate::WaitAndReset(const std::function<bool()>& abandon) {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!signalled_) {
    // Nothing notifies the condition when abandon changes, so the wait ends every 5 ms to ask
    // again. abandon runs with mutex_ held and must not call back into this gate.
    if (abandon && abandon()) return false;
    cv_.wait_for(lock, std::chrono::milliseconds(5));
  }
  signalled_ = false;
  return true;
}

void StdFrameGate::Signal() {
  std::lock_guard<std::mutex> lock(mutex_);
  signalled_ = true;
  // Of several waiters woken here, the first to get the mutex resets the flag and the others go on
  // waiting, so one signal grants one turn.
  cv_.notify_all();
}

bool StdFrameGate::IsSignalled() {
  std::lock_guard<std::mutex> lock(mutex_);
  return signalled_;
}

// ---- RequestReplyQueues ----

namespace {

// Requests sent while holding the frame turn: the answer gives it back.
bool HoldsTurn(uint32_t code) {
  return (code >= imgproc::kPnlReqFrameReset && code <= imgproc::kPnlReqFrame) || code == imgproc::kPnlReqCurrent;
}

}  // namespace

size_t ResultPixelBytes(const imgproc::BitmapInfoHeader& header) {
  const int64_t width = header.width;
  // Widened before negating, because the most negative 32-bit height has no positive 32-bit
  // counterpart.
  const int64_t height = header.height < 0 ? -int64_t(header.height) : header.height;
  if (width <= 0 || height <= 0 || width > 4096 || height > 4096) return 0;
  if (header.bitCount != 16 && header.bitCount != 24 && header.bitCount != 32) return 0;
  // Rows carry no padding: 5 x 3 pixels at 24 bits give 45 bytes, not the 48 of rows aligned to
  // four bytes. The limits above cap the result at 64 MiB.
  return size_t(width * height * header.bitCount / 8);
}

RequestReplyQueues::RequestReplyQueues(FrameGate* gate, RequestTarget* target, ReplyHandler* handler,
                                       std::function<int()> lockState, QueueTiming timing)
    : gate_(gate), target_(target), handler_(handler), lockState_(std::move(lockState)), timing_(timing) {}

RequestReplyQueues::~RequestReplyQueues() {
  StopRequests();
  StopReplies();
}

void RequestReplyQueues::Start() {
  if (!requestThread_.joinable()) {
    requestRun_ = true;
    // Set before the thread exists, so that a stop right after Start still pumps in WaitThread
    // instead of going straight to the join.
    requestAlive_ = true;
    requestThread_ = std::thread([this] { RequestThread(); });
  }
  if (!replyThread_.joinable()) {
    replyRun_ = true;
    replyAlive_ = true;
    replyThread_ = std::thread([this] { ReplyThread(); });
  }
}

void RequestReplyQueues::PostRequest(uint32_t code, uint32_t flags, const void* object, const void* source) {
  Request item{code, nullptr, nullptr, flags};
  std::lock_guard<std::mutex> lock(requestLock_);
  if (code >= imgproc::kPnlReqFrameReset && code <= imgproc::kPnlReqFrame) {
    // A null source keeps the previous format. Since queued frame requests share this record, a
    // new frame changes what an earlier one sees; taking the turn before posting keeps them apart.
    if (source) format_ = *static_cast<const imgproc::PluginFrameFormat*>(source);
    item.data1 = const_cast<void*>(object);
    item.data2 = &format_;
  } else if (code == imgproc::kPnlReqSettings) {
    const auto* settings = static_cast<const imgproc::FilterSettings*>(source);
    // These copies belong to the request until Deliver returns true; on the other paths
    // FreeRequest deletes them.
    item.data2 = new imgproc::FilterSettings(settings ? *settings : imgproc::FilterSettings::Neutral());
    if (object) item.data1 = new imgproc::CFilterList(static_cast<const imgproc::CFilterList*>(object)->Nodes());
  }
  // Tested under the lock StopRequests sets it under, so no item can enter the queue once the stop
  // has been made.
  if (requestStopped_) {
    // The request thread has ended: nothing will take it.
    FreeRequest(item);
    if (HoldsTurn(code) && gate_) gate_->Signal();
    return;
  }
  requests_.push_back(item);
  requestReady_.notify_all();
}

void RequestReplyQueues::PostOriginal(uint32_t flags) {
  const imgproc::FilterSettings neutral = imgproc::FilterSettings::Neutral();
  PostRequest(imgproc::kPnlReqSettings, flags, nullptr, &neutral);
}

void RequestReplyQueues::FreeRequest(const Request& request) {
  // Only settings requests own their data. A frame's pointers lead to the caller's pixels and to
  // format_, which must not be deleted.
  if (request.code != imgproc::kPnlReqSettings) return;
  delete static_cast<imgproc::CFilterList*>(request.data1);
  delete static_cast<imgproc::FilterSettings*>(request.data2);
}

void RequestReplyQueues::RequestThread() {
  while (requestRun_) {
    Request item{};
    {
      std::unique_lock<std::mutex> lock(requestLock_);
      requestReady_.wait(lock, [this] { return !requestRun_ || !requests_.empty(); });
      // A stop leaves the remaining items in the queue; StopReplies frees them.
      if (!requestRun_) break;
      item = requests_.front();
      requests_.pop_front();
    }
    const imgproc::PluginRequest request{item.code, item.data1, item.data2, item.flags};
    // Called without the lock, so other threads can keep posting while the target works.
    const bool delivered = target_ != nullptr && target_->Deliver(request);
    if (!delivered) {
      // Nobody will answer: what the request owns is freed here, and a frame
      // gives the turn back at once so the player goes on.
      FreeRequest(item);
      if (HoldsTurn(item.code) && gate_) gate_->Signal();
    }
    if (timing_.requestPaceMs > 0) {
      std::unique_lock<std::mutex> lock(requestLock_);
      // New posts notify the same condition, but the predicate looks only at the run flag, so they
      // cannot shorten the pause; a stop can.
      requestReady_.wait_for(lock, std::chrono::milliseconds(timing_.requestPaceMs), [this] { return !requestRun_; });
    }
  }
  requestAlive_ = false;
}

void RequestReplyQueues::OnNotification(uint32_t code, const uint8_t* pixels, const imgproc::BitmapInfoHeader* header) {
  if (code != imgproc::kPnlNtfThumbnail && code != imgproc::kPnlNtfOriginal && code != imgproc::kPnlNtfFrame &&
      code != imgproc::kPnlNtfCurrent)
    return;
  if (pixels == nullptr || header == nullptr || !replyRun_) return;
  const size_t bytes = ResultPixelBytes(*header);
  if (bytes == 0) return;
  auto result = std::make_shared<PluginResult>();
  result->code = code;
  result->header = *header;
  // Copied before the lock is taken, so a large image does not hold up the reply thread. The
  // caller's buffer must hold the full size computed from the header.
  result->pixels.assign(pixels, pixels + bytes);
  std::lock_guard<std::mutex> lock(replyLock_);
  // Asked again under the lock: StopReplies may have emptied the queue during the copy, and a late
  // result must not enter it.
  if (!replyRun_) return;
  replies_.push_back(std::move(result));
  replyReady_.notify_all();
}

void RequestReplyQueues::ReplyThread() {
  while (replyRun_) {
    std::shared_ptr<PluginResult> item;
    {
      std::unique_lock<std::mutex> lock(replyLock_);
      replyReady_.wait(lock, [this] { return !replyRun_ || !replies_.empty(); });
      if (!replyRun_) break;
      item = replies_.front();
      replies_.pop_front();
    }
    switch (item->code) {
      case imgproc::kPnlNtfThumbnail:
        if (handler_) handler_->OnThumbnail(*item);
        break;
      case imgproc::kPnlNtfOriginal:
        if (handler_) handler_->OnOriginalThumbnail(*item);
        break;
      case imgproc::kPnlNtfFrame: {
        {
          std::lock_guard<std::mutex> lock(resultLock_);
          // Stored before the handler runs, so CurrentResult already returns this frame when
          // called from inside it.
          current_ = item;
        }
        if (handler_) handler_->OnProcessedFrame(*item);
        const bool locked = lockState_ && lockState_() == LOCK_LOCKED;
        // The lock state is tested first, so a locked frame does not use up the flag and the first
        // unlocked one still asks for the thumbnail.
        if (!locked && !firstThumbnail_.exchange(true)) PostOriginal(imgproc::kWantOriginal);
        // Signalled last: the next frame cannot take the turn until the handler has returned, and
        // the thumbnail request is queued ahead of it.
        if (gate_) gate_->Signal();
        break;
      }
      case imgproc::kPnlNtfCurrent: {
        {
          std::lock_guard<std::mutex> lock(resultLock_);
          current_ = item;
          fetched_ = true;
        }
        if (gate_) gate_->Signal();
        break;
      }
      default:
        break;
    }
    if (timing_.replyPaceMs > 0) {
      std::unique_lock<std::mutex> lock(replyLock_);
      replyReady_.wait_for(lock, std::chrono::milliseconds(timing_.replyPaceMs), [this] { return !replyRun_; });
    }
  }
  replyAlive_ = false;
}

std::shared_ptr<const PluginResult> RequestReplyQueues::CurrentResult() {
  std::lock_guard<std::mutex> lock(resultLock_);
  return current_;
}

std::shared_ptr<const PluginResult> RequestReplyQueues::FetchCurrent(const std::function<bool()>& abandon) {
  // Must not run on the reply thread, which has to process the answer that the second wait depends
  // on.
  if (!WaitFrameTurn(abandon)) return nullptr;
  {
    std::lock_guard<std::mutex> lock(resultLock_);
    // Cleared before posting, or a quick answer could be wiped out. It tells a real answer from a
    // gate signalled because nobody took the request.
    fetched_ = false;
  }
  PostRequest(imgproc::kPnlReqCurrent, imgproc::kWantMain, nullptr, nullptr);
  // The turn comes back with the answer (or at once when nobody took the request).
  if (!WaitFrameTurn(abandon)) return nullptr;
  // The second wait consumed the signal that came with the answer, so the turn is handed on here
  // for the next frame.
  CancelFrameTurn();
  std::lock_guard<std::mutex> lock(resultLock_);
  return fetched_ ? current_ : nullptr;
}

bool RequestReplyQueues::WaitFrameTurn(const std::function<bool()>& abandon) {
  // Without a gate no turn is ever granted, and callers see the same false as for an abandoned
  // wait.
  return gate_ != nullptr && gate_->WaitAndReset(abandon);
}

void RequestReplyQueues::CancelFrameTurn() {
  if (gate_) gate_->Signal();
}

void RequestReplyQueues::PostFrame(uint32_t code, uint32_t flags, uint8_t* pixels,
                                   const imgproc::PluginFrameFormat& format) {
  PostRequest(code, flags, pixels, &format);
}

void RequestReplyQueues::WaitThread(std::atomic<bool>& alive, std::thread& thread, const std::function<void()>& pump) {
  if (!thread.joinable()) return;
  // Joining at once would block the caller without pumping; once alive is false the thread has
  // left its loop and the join is brief.
  while (alive) {
    if (pump) pump();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  thread.join();
}

void RequestReplyQueues::StopRequests(const std::function<void()>& pump) {
  {
    std::lock_guard<std::mutex> lock(requestLock_);
    // Changed under the lock so the thread cannot miss the wake-up between testing its predicate
    // and falling asleep.
    requestRun_ = false;
    requestStopped_ = true;
    requestReady_.notify_all();
  }
  WaitThread(requestAlive_, requestThread_, pump);
}

void RequestReplyQueues::StopReplies(const std::function<void()>& pump) {
  {
    std::lock_guard<std::mutex> lock(replyLock_);
    replyRun_ = false;
    replies_.clear();
    replyReady_.notify_all();
  }
  {
    std::lock_guard<std::mutex> lock(requestLock_);
    for (const Request& r : requests_) FreeRequest(r);
    requests_.clear();
  }
  WaitThread(replyAlive_, replyThread_, pump);
}

size_t RequestReplyQueues::PendingRequests() {
  std::lock_guard<std::mutex> lock(requestLock_);
  return requests_.size();
}

size_t RequestReplyQueues::PendingReplies() {
  std::lock_guard<std::mutex> lock(replyLock_);
  return replies_.size();
}

}  // namespace enhancer
