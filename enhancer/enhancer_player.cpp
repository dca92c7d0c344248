/*
 * Runs a record file on a worker thread that acts on state_: commands, slider notices and OpenFile
 * store a state and wake the thread, which does one step, one slider move or a play loop. A step
 * takes the sink's frame turn, then fileLock_, moves the file through frame_ and ends in Present,
 * which decodes and posts. Paths that need both take the turn before the lock. turnHeld_ carries
 * the turn through a step, so that its end can give back a turn no frame used. Leaving a state
 * goes through ChangeState, which yields to a newer command.
 */
#include "enhancer/enhancer_player.h"

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "enhancer/codec_bridge.h"

namespace enhancer {
namespace {

using storage::FileTime;
using storage::FrameInfo;

// Two bytes a pixel: 720 x 576 x 2 = 829440 bytes, the largest picture that the wide branch of
// DecodeForDisplay lets through.
constexpr size_t kScratchD1Bytes = 720 * 576 * 2;
constexpr size_t kScratchCifBytes = 352 * 288 * 2;

// Ignores case and looks only at the last path component: in "a.dvr/clip" the dot (1) lies before
// the slash (5), so there is no extension.
bool HasDvrExtension(const std::string& path) {
  const size_t dot = path.find_last_of('.');
  const size_t slash = path.find_last_of("\\/");
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return false;
  const std::string ext = path.substr(dot + 1);
  if (ext.size() != 3) return false;
  for (size_t i = 0; i < 3; ++i)
    if (std::tolower(static_cast<unsigned char>(ext[i])) != "dvr"[i]) return false;
  return true;
}

bool IsAudio(const FrameInfo& f) { return f.frameType == storage::kFrameTypeAudio; }

}  // namespace

// The three pointers are borrowed and must outlive the player, whose thread uses them until Join
// returns. bridge may be null: then no picture is decoded.
EnhancerPlayer::EnhancerPlayer(CodecBridge* bridge, FrameSink* sink, PlayerHost* host, PlayerTiming timing)
    : bridge_(bridge),
      sink_(sink),
      host_(host),
      timing_(timing),
      display_(kDisplayBufferBytes),
      scratchD1_(kScratchD1Bytes),
      scratchCif_(kScratchCifBytes) {}

// The thread uses the members, so it must end before they are destroyed; destroying a std::thread
// that is still joinable would also terminate the program.
EnhancerPlayer::~EnhancerPlayer() {
  RequestQuit();
  Join();
}

void EnhancerPlayer::Start() {
  if (thread_.joinable()) return;
  // Set before the thread exists: set afterwards, it could overwrite the false that a quickly
  // ending thread stores.
  alive_ = true;
  thread_ = std::thread([this] { PlayerThread(); });
}

void EnhancerPlayer::RequestQuit() { SetState(PLAY_QUIT); }

void EnhancerPlayer::Join() {
  if (thread_.joinable()) thread_.join();
}

// Stores unconditionally, so the newest command wins. state_ changes before the counter does, so a
// waiter that misses the count already finds the new state in its done() test.
void EnhancerPlayer::SetState(int state) {
  state_ = state;
  std::lock_guard<std::mutex> lock(changeMutex_);
  ++changes_;
  changed_.notify_all();
}

// Moves on only if no other state came in meanwhile. If Play (3) is pressed while a Next step (5)
// runs, the exchange 5 to 2 fails and 3 stays.
bool EnhancerPlayer::ChangeState(int from, int to) {
  int expected = from;
  if (!state_.compare_exchange_strong(expected, to)) return false;
  std::lock_guard<std::mutex> lock(changeMutex_);
  ++changes_;
  changed_.notify_all();
  return true;
}

// Only stores the state; the player thread does the work later. exchange returns the old latch, so
// a second Play press during play gives false. The latches are cleared by ReleaseButtons, not
// here.
bool EnhancerPlayer::Command(int commandId) {
  switch (commandId) {
    case kCmdFirst:
      SetState(PLAY_FIRST);
      return false;
    case kCmdPrevious:
      SetState(PLAY_PREVIOUS);
      return false;
    case kCmdPause:
      SetState(PLAY_PAUSE);
      return false;
    case kCmdPlay:
      SetState(PLAY_PLAY);
      return !playLatched_.exchange(true);
    case kCmdNext:
      SetState(PLAY_NEXT);
      return false;
    case kCmdSpeedPlay:
      SetState(PLAY_KEYFRAMES);
      return !speedLatched_.exchange(true);
    case kCmdLast:
      SetState(PLAY_LAST);
      return false;
    default:
      return false;
  }
}

void EnhancerPlayer::OnHScroll(int code, int positionMs) {
  const int state = state_;
  // Remembers what to resume after a drag. Dragging during play saves 3 and sets state 7; later
  // notices find state 7 and leave the 3 alone until StepSlider uses it.
  if (savedState_ == PLAY_PAUSE && (state == PLAY_PLAY || state == PLAY_KEYFRAMES)) savedState_ = state;
  // Stored before the state, so that the thread woken by SetState reads the new position.
  sliderPos_ = positionMs;
  if (code == kSbThumbTrack) {
    SetState(PLAY_SLIDER_TRACK);
  } else if (code == kSbEndScroll) {
    SetState(PLAY_SLIDER_END);
  }
}

// Sleeps until the time is up, a state is set or done() holds. The counter tells a real change
// from a spurious wake-up, and also reports a state set again to the same value.
void EnhancerPlayer::WaitForChange(int ms, const std::function<bool()>& done) {
  if (ms <= 0) return;
  std::unique_lock<std::mutex> lock(changeMutex_);
  const uint64_t seen = changes_;
  changed_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return changes_ != seen || done(); });
}

std::string EnhancerPlayer::FormatTime(const FileTime& time) {
  const storage::SystemTime st = storage::FileTimeToSystemTime(time);
  char text[64];
  std::snprintf(text, sizeof text, "%04d/%02d/%02d, %02d:%02d:%02d.%03d", st.wYear, st.wMonth, st.wDay, st.wHour,
                st.wMinute, st.wSecond, st.wMilliseconds);
  return text;
}

// A mark counts as set when the upper half of its ticks is not zero; a cleared mark is 0 and gives
// way to the file's own first time.
FileTime EnhancerPlayer::RangeBegin() const {
  const uint64_t b = segmentBegin_;
  return (b >> 32) != 0 ? FileTime::FromTicks(b) : firstTime_;
}

FileTime EnhancerPlayer::RangeEnd() const {
  const uint64_t e = segmentEnd_;
  return (e >> 32) != 0 ? FileTime::FromTicks(e) : lastTime_;
}

// ---- The player thread ----

void EnhancerPlayer::PlayerThread() {
  while (state_ != PLAY_QUIT) {
    const int state = state_;
    // Only a snapshot: OpenFile can replace the file as soon as the lock is released, so the steps
    // test file_ again under their own lock.
    bool hasFile;
    {
      std::lock_guard<std::mutex> lock(fileLock_);
      hasFile = file_ != nullptr;
    }
    // The slider states pass even without a file, because StepSlider is what leaves
    // PLAY_SLIDER_END for the saved state.
    if (state == PLAY_PAUSE || (!hasFile && state != PLAY_SLIDER_TRACK && state != PLAY_SLIDER_END)) {
      // Idle: nothing to do until a command comes (no file: also for the play states).
      if (!hasFile && state != PLAY_PAUSE) {
        ChangeState(state, PLAY_PAUSE);
        ReleaseButtons();
      }
      WaitForChange(timing_.idleMs, [] { return false; });
      continue;
    }
    switch (state) {
      case PLAY_SLIDER_TRACK:
      case PLAY_SLIDER_END:
        StepSlider(state);
        break;
      case PLAY_PLAY:
      case PLAY_KEYFRAMES:
        PlayLoop(state);
        ReleaseButtons();
        break;
      default:
        Pass(state);
        ReleaseButtons();
        break;
    }
  }
  // Last act of the thread: whoever polls IsAlive() can then join without a long wait.
  alive_ = false;
}

void EnhancerPlayer::ReleaseButtons() {
  // While the slider is dragged the state to resume counts: a drag during
  // play leaves the Play button pressed.
  int state = state_;
  if (state == PLAY_SLIDER_TRACK || state == PLAY_SLIDER_END) state = savedState_;
  // exchange reports each release once. When Speed Play interrupts play, state_ is already 4 here:
  // the Play button is released and the Speed Play latch stays.
  if (state != PLAY_PLAY && playLatched_.exchange(false)) host_->OnPlayButtonReleased(false);
  if (state != PLAY_KEYFRAMES && speedLatched_.exchange(false)) host_->OnPlayButtonReleased(true);
}

bool EnhancerPlayer::TakeTurn(int state) {
  return sink_->WaitFrameTurn([this, state] { return state_ != state || openWaiting_ > 0; });
}

// Does one step for one press. Without the turn it leaves the state as it is, and PlayerThread
// looks at state_ again.
bool EnhancerPlayer::Pass(int state) {
  if (!TakeTurn(state)) return false;
  std::lock_guard<std::mutex> lock(fileLock_);
  turnHeld_ = true;
  bool ok = false;
  if (file_) {
    switch (state) {
      case PLAY_FIRST:
        ok = StepFirst();
        break;
      case PLAY_PREVIOUS:
        ok = StepPrevious();
        break;
      case PLAY_NEXT:
        ok = StepNext();
        break;
      case PLAY_LAST:
        ok = StepLast();
        break;
      default:
        break;
    }
  }
  // Also after a failed step, or the thread would repeat it without end.
  ChangeState(state, PLAY_PAUSE);
  // Present clears turnHeld_, so a turn still held here had no frame. Kept, it would make the next
  // WaitFrameTurn wait for an answer to a frame that was never sent.
  if (turnHeld_) sink_->CancelFrameTurn();
  turnHeld_ = false;
  return ok;
}

bool EnhancerPlayer::Present(FrameInfo& frame, uint32_t code, uint32_t flags, bool moveSlider) {
  if (!turnHeld_) return false;
  // From here on the turn ends in this method, by PostFrame or by CancelFrameTurn; clearing the
  // flag keeps the caller from cancelling it a second time.
  turnHeld_ = false;
  UpdateTimeLabel(frame, moveSlider);
  // Recorded before decoding, as is the label, so both follow the file's position even when no
  // picture comes out.
  lastShownGroupPosition_ = frame.groupPosition;
  uint8_t* pixels = DecodeForDisplay(frame, file_.get());
  if (pixels == nullptr) {
    sink_->CancelFrameTurn();
    return false;
  }
  // Built after decoding, which may change width and height. 704 x 480 gives rows of 1408 bytes
  // and 675840 bytes in all.
  imgproc::PluginFrameFormat format{
      0, frame.width, frame.height, 16, frame.width * 2, 0u, uint32_t(frame.width) * frame.height * 2};
  sink_->PostFrame(code, flags, pixels, format);
  return true;
}

void EnhancerPlayer::UpdateTimeLabel(const FrameInfo& frame, bool moveSlider) {
  if (!file_) return;
  host_->OnTimeLabel(frame, FormatTime(frame.time), moveSlider, moveSlider ? file_->GetPositionMs() : 0);
}

// A picture always ends up in display_, so the next decode overwrites it. Holding the frame turn
// is what keeps a posted picture intact until the plug-in has answered.
uint8_t* EnhancerPlayer::DecodeForDisplay(FrameInfo& frame, storage::CDvrRecordFile* file) {
  if (file == nullptr || bridge_ == nullptr) return nullptr;
  if (frame.codecTag == kFourCcInt) {
    if (frame.width > 640) {
      // Decoded 720 wide, shown as its left 704 columns. The scratch holds 576 lines.
      if (frame.height == 0 || frame.height > 576) return nullptr;
      frame.width = 720;
      if (!bridge_->DecodeRecord(scratchD1_.data(), scratchD1_.size(), &frame, file)) return nullptr;
      // Rows shrink from 1440 to 1408 bytes, which drops the right 16 columns: row 1 moves from
      // offset 1440 to offset 1408.
      for (int y = 0; y < frame.height; ++y)
        std::memcpy(display_.data() + size_t(y) * 1408, scratchD1_.data() + size_t(y) * 1440, 1408);
      frame.width = 704;
      return display_.data();
    }
    if (frame.width == 352) {
      // Snaps the height to one of two sizes (200 becomes 240, 241 becomes 288), so the copy below
      // never exceeds the 352 x 288 scratch.
      frame.height = frame.height <= 240 ? 240 : 288;
      if (!bridge_->DecodeRecord(scratchCif_.data(), scratchCif_.size(), &frame, file)) return nullptr;
      std::memcpy(display_.data(), scratchCif_.data(), size_t(352) * 2 * frame.height);
      return display_.data();
    }
    return nullptr;
  }
  return bridge_->DecodeRecord(display_.data(), display_.size(), &frame, file) ? display_.data() : nullptr;
}

bool EnhancerPlayer::BackToKey() { return file_->ReadPrevKeyFrame(&frame_, true); }

// Walks forward from the current record and reads nothing if that is the target already. From
// position 1 with target 4 it reads 2, 3 and 4; if 5 follows 2, it fails. With skipAudio an audio
// record at the target position does not count.
bool EnhancerPlayer::ReadUntilGroupPosition(int target, bool skipAudio) {
  while (frame_.groupPosition != target || (skipAudio && IsAudio(frame_))) {
    if (!file_->ReadNextRecord(&frame_, true)) return false;
    if (frame_.groupPosition > target && !IsAudio(frame_)) return false;  // the group ends before the target
  }
  return true;
}

// Each rise of the group position updates the target. Starting at 1 and reading 2, then 3 at the
// end time, the target is 3, or 2 with targetBeforeIncrease. Since headers carry no payload, the
// target is then read again from its key frame.
bool EnhancerPlayer::ScanToEnd(FileTime end, bool targetBeforeIncrease) {
  int target = 0;
  bool scanned = false;
  while (file_->CurrentTime() < end) {
    const int before = frame_.groupPosition;
    if (!file_->ReadNextRecord(&frame_, false)) break;
    scanned = true;
    if (frame_.groupPosition > before) target = targetBeforeIncrease ? before : frame_.groupPosition;
  }
  if (target > 1) {
    if (!BackToKey() || !ReadUntilGroupPosition(target, false)) return false;
  } else if (scanned && !BackToKey()) {
    // The scan read headers only: go back for a record with its payload.
    return false;
  }
  return Present(frame_, imgproc::kPnlReqFrame, imgproc::kWantMain, true);
}

bool EnhancerPlayer::StepFirst() {
  file_->SeekToTime(RangeBegin(), &frame_);
  return Present(frame_, imgproc::kPnlReqFrame, imgproc::kWantMain, true);
}

// The seek may land on either side of the end. Past it, the key frame before is taken; if the file
// is then still short of the end, ScanToEnd walks the rest.
bool EnhancerPlayer::StepLast() {
  const FileTime e = RangeEnd();
  if (file_->CurrentTime() == e) return false;
  file_->SeekToTime(e, &frame_);
  if (frame_.time > e && !BackToKey()) return false;
  if (file_->CurrentTime() >= e) return Present(frame_, imgproc::kPnlReqFrame, imgproc::kWantMain, true);
  return ScanToEnd(e, false);
}

// Before the range it shows the begin, after the range the end, and inside it goes one video frame
// back, which needs a detour over a key frame.
bool EnhancerPlayer::StepPrevious() {
  const FileTime b = RangeBegin(), e = RangeEnd();
  const FileTime cur = file_->CurrentTime();
  if (cur == b) return false;
  // Kept before any move: the same sequence after going back means there was no other key frame to
  // reach, and the current frame is shown again.
  const uint32_t sequence = frame_.sequence;
  if (b > cur) {
    file_->SeekToTime(b, &frame_);
    return Present(frame_, imgproc::kPnlReqFrame, imgproc::kWantMain, true);
  }
  if (cur > e) {
    file_->SeekToTime(e, &frame_);
    if (frame_.sequence > sequence && !BackToKey()) return false;
    if (file_->CurrentTime() >= e) return Present(frame_, imgproc::kPnlReqFrame, imgproc::kWantMain, true);
    return ScanToEnd(e, true);
  }
  // Play may stop on an audio record: the step goes back from the video frame shown last.
  int target = (IsAudio(frame_) ? lastShownGroupPosition_ : frame_.groupPosition) - 1;
  if (!BackToKey()) {
    if (frame_.sequence == sequence) return Present(frame_, imgproc::kPnlReqFrame, imgproc::kWantMain, true);
    return false;
  }
  if (frame_.sequence == sequence) return Present(frame_, imgproc::kPnlReqFrame, imgproc::kWantMain, true);
  if (target > 0) {
    if (!ReadUntilGroupPosition(target, true)) return false;
    return Present(frame_, imgproc::kPnlReqFrame, imgproc::kWantMain, true);
  }
  // The frame opened its group: the last video frame of the previous group,
  // whose key frame the file is on now.
  int lastSeen = frame_.groupPosition;
  // Reads headers until a video record opens the next group. After positions 2 to 12 and then 1,
  // lastSeen is 12; BackToKey returns to the key frame and the read goes on to 12. A group of one
  // frame leaves lastSeen at its key frame.
  for (;;) {
    if (!file_->ReadNextRecord(&frame_, false)) return false;
    if (IsAudio(frame_)) continue;
    if (frame_.groupPosition <= 1) break;
    lastSeen = frame_.groupPosition;
  }
  target = lastSeen;
  if (!BackToKey()) return false;
  if (target > 1 && !ReadUntilGroupPosition(target, true)) return false;
  return Present(frame_, imgproc::kPnlReqFrame, imgproc::kWantMain, true);
}

bool EnhancerPlayer::StepNext() {
  const FileTime e = RangeEnd();
  const FileTime cur = file_->CurrentTime();
  if (cur == e) return false;
  const uint32_t sequence = frame_.sequence;
  // The raw marks are used here, not RangeBegin and RangeEnd: without a mark there is no jump,
  // just the next record.
  const uint64_t begin = segmentBegin_, end = segmentEnd_;
  if ((begin >> 32) != 0 && FileTime::FromTicks(begin) > cur) {
    file_->SeekToTime(FileTime::FromTicks(begin), &frame_);
    return Present(frame_, imgproc::kPnlReqFrame, imgproc::kWantMain, true);
  }
  if ((end >> 32) != 0 && cur > FileTime::FromTicks(end)) {
    file_->SeekToTime(FileTime::FromTicks(end), &frame_);
    if (frame_.sequence > sequence && !BackToKey()) return false;
    if (file_->CurrentTime() >= e) return Present(frame_, imgproc::kPnlReqFrame, imgproc::kWantMain, true);
    return ScanToEnd(e, false);
  }
  // Reads payloads too, because the first video record met is presented straight away.
  do {
    if (!file_->ReadNextRecord(&frame_, true)) return false;
  } while (IsAudio(frame_));
  return Present(frame_, imgproc::kPnlReqFrame, imgproc::kWantMain, true);
}

// Takes the turn and the lock anew for each record, so that OpenFile and the calls of the
// user-interface thread get in between two records.
void EnhancerPlayer::PlayLoop(int state) {
  // Entry: outside the range, playing starts again at its begin.
  {
    if (!TakeTurn(state)) return;
    std::lock_guard<std::mutex> lock(fileLock_);
    turnHeld_ = true;
    if (file_) {
      const FileTime cur = file_->CurrentTime();
      if (cur < RangeBegin() || cur >= RangeEnd()) {
        file_->SeekToTime(RangeBegin(), &frame_);
        Present(frame_, imgproc::kPnlReqFrame, imgproc::kWantMain, true);
      }
    }
    if (turnHeld_) sink_->CancelFrameTurn();
    turnHeld_ = false;
  }
  while (state_ == state) {
    // Abandoned turn: the loop condition decides whether this state still holds.
    if (!TakeTurn(state)) continue;
    bool shown = false, stop = false;
    {
      std::lock_guard<std::mutex> lock(fileLock_);
      turnHeld_ = true;
      const FileTime cur = file_ ? file_->CurrentTime() : FileTime();
      // Tested before reading, so a frame exactly at the range's end is still shown and the next
      // turn stops.
      if (!file_ || cur < RangeBegin() || cur >= RangeEnd()) {
        stop = true;
      } else if (state == PLAY_PLAY) {
        if (!file_->ReadNextRecord(&frame_, true)) {
          // A read that fails does not move on: playing would spin here for ever.
          stop = true;
        } else if (!IsAudio(frame_)) {
          shown = Present(frame_, imgproc::kPnlReqFrame, imgproc::kWantMain, true);
        }
      } else {
        const uint32_t sequence = frame_.sequence;
        file_->ReadNextKeyFrame(&frame_, true);
        // An unchanged sequence means there is no further key frame: the file moves to its last
        // record and play ends.
        if (frame_.sequence == sequence) {
          file_->ReadLastRecord(&frame_);
          stop = true;
        } else {
          shown = Present(frame_, imgproc::kPnlReqFrame, imgproc::kWantMain, true);
        }
      }
      if (turnHeld_) sink_->CancelFrameTurn();
      turnHeld_ = false;
    }
    if (stop) {
      ChangeState(state, PLAY_PAUSE);
      break;
    }
    // Audio records show nothing and cost no pause. With the default 50 ms at most 20 pictures a
    // second appear, and a new state cuts the pause short.
    if (shown) WaitForChange(timing_.frameMs, [this, state] { return state_ != state; });
  }
}

void EnhancerPlayer::StepSlider(int state) {
  bool idle = false;
  if (!TakeTurn(state)) return;
  {
    std::lock_guard<std::mutex> lock(fileLock_);
    turnHeld_ = true;
    const int slider = sliderPos_;
    if (file_ && file_->GetPositionMs() != slider) {
      const uint32_t sequence = frame_.sequence;
      // Signed distance: slider 5000 with the file at 8000 gives -3000. If a backward seek still
      // lands on a later record, the key frame before is taken.
      const int d = slider - file_->GetPositionMs();
      file_->SeekByMs(d, &frame_);
      if (d < 0 && frame_.sequence > sequence) BackToKey();
      // Small drags often hit the same frame again; it is not posted twice. savedState_ stays, so
      // the end of the drag can still resume play.
      if (state == PLAY_SLIDER_TRACK && frame_.sequence == lastSliderShown_) {
        ChangeState(state, PLAY_PAUSE);
      } else {
        // Decoding writes the shown size into the frame it gets; the copy leaves frame_ as it was
        // read.
        FrameInfo copy = frame_;
        lastSliderShown_ = copy.sequence;
        // The slider is moved to the frame's position only at the end of the drag; before that it
        // would be pulled away from the user's hand.
        Present(copy, imgproc::kPnlReqFrame, imgproc::kWantMain, state == PLAY_SLIDER_END);
      }
    } else {
      idle = true;
    }
    if (turnHeld_) sink_->CancelFrameTurn();
    turnHeld_ = false;
  }
  if (state == PLAY_SLIDER_END) {
    // The frame at the slider's final position is shown (or was already):
    // the saved state resumes. Key frames rarely lie exactly at the slider's
    // position, so waiting for the positions to be equal could last for ever.
    if (ChangeState(state, savedState_)) savedState_ = PLAY_PAUSE;
  } else if (idle) {
    // The state stays PLAY_SLIDER_TRACK here, so without this wait the thread would spin.
    WaitForChange(timing_.idleMs, [this, state] { return state_ != state; });
  }
}

// ---- Commands on the user-interface thread ----

void EnhancerPlayer::ScanFileTimes() {
  if (!file_) return;
  firstTime_ = FileTime();
  lastTime_ = FileTime();
  if (file_->ReadLastRecord(&frame_)) {
    do {
      if (!IsAudio(frame_)) lastTime_ = frame_.time;
    } while (file_->ReadNextRecord(&frame_, true));
  }
  if (file_->ReadFirstRecord(&frame_)) firstTime_ = frame_.time;
}

OpenResult EnhancerPlayer::OpenFile(const std::string& path) {
  OpenResult result;
  SetState(PLAY_PAUSE);
  ++openWaiting_;  // a pass waiting for the frame turn gives up
  // The turn first (dispatching the plug-in's messages while waiting), then the file.
  const auto start = std::chrono::steady_clock::now();
  // Gives up after openWaitMs or on quit. The file is then opened all the same, but Present
  // refuses without a turn and result.shown stays false.
  const bool turn = sink_->WaitFrameTurn([&] {
    return state_ == PLAY_QUIT ||
           std::chrono::steady_clock::now() - start > std::chrono::milliseconds(timing_.openWaitMs);
  });
  std::lock_guard<std::mutex> lock(fileLock_);
  --openWaiting_;
  turnHeld_ = turn;
  if (bridge_) bridge_->ResetForNewFile();
  sink_->OnFileOpened();
  // The old file goes before the name is judged, so a path without the right extension leaves the
  // player empty.
  file_.reset();
  path_.clear();
  firstTime_ = lastTime_ = FileTime();
  durationMs_ = 0;
  segmentBegin_ = 0;
  segmentEnd_ = 0;
  lastSliderShown_ = UINT32_MAX;
  sliderPos_ = 0;
  result.isDvr = HasDvrExtension(path);
  if (result.isDvr) {
    payload_.assign(kPayloadCapacity, 0);
    frame_ = FrameInfo();
    // frame_ borrows the storage of payload_, so the pointer is set after assign, which may move
    // that storage.
    frame_.data = payload_.data();
    frame_.capacity = uint32_t(payload_.size());
    path_ = path;
    file_ = std::make_unique<storage::CDvrRecordFile>(storage::DvrFileLimits::Enhancer());
    result.opened = file_->OpenWithTailCheck(path);
    ScanFileTimes();
    durationMs_ = file_->GetDurationMs();
    // A file that begins with audio shows its first video record.
    bool video = result.opened && !IsAudio(frame_);
    while (result.opened && !video && file_->ReadNextRecord(&frame_, true)) video = !IsAudio(frame_);
    if (video)
      result.shown = Present(frame_, imgproc::kPnlReqFrameOpen, imgproc::kWantMain | imgproc::kWantOriginal, true);
  }
  if (turnHeld_) sink_->CancelFrameTurn();
  turnHeld_ = false;
  return result;
}

// Successive presses set the begin, set the end and clear both; a press too close to the begin
// leaves the marks as they are.
SegmentPress EnhancerPlayer::OnSegment(int barLength) {
  SegmentPress press;
  std::lock_guard<std::mutex> lock(fileLock_);
  const auto offset = [&](FileTime t) {
    if (durationMs_ <= 0) return 0;
    // Widened to 64 bits: bar 600 and a mark at 7200000 ms multiply to 4320000000, too much for 32
    // bits. With a duration of 14400000 ms the offset is 300.
    return int(int64_t(barLength) * storage::DiffMs(t, firstTime_) / durationMs_);
  };
  const uint64_t begin = segmentBegin_, end = segmentEnd_;
  if ((begin >> 32) == 0) {
    if (!file_) return press;
    FileTime mark = frame_.time;
    if (frame_.frameType != storage::kFrameTypeKeyVideo) {
      // Find the group's key frame without moving the play position.
      FrameInfo scan = frame_;
      scan.data = nullptr;
      const int own = frame_.groupPosition;
      if (file_->ReadPrevKeyFrame(&scan, false)) {
        mark = scan.time;
        while (scan.groupPosition != own || IsAudio(scan))
          if (!file_->ReadNextRecord(&scan, false)) break;
      }
    }
    segmentBegin_ = mark.Ticks();
    press.kind = SegmentPress::kBeginSet;
    press.beginOffset = offset(mark);
    return press;
  }
  if ((end >> 32) == 0) {
    if (!file_) return press;
    const FileTime cur = file_->CurrentTime();
    const FileTime b = FileTime::FromTicks(begin);
    // Checks both directions: an end up to and including 3000 ms before or after the begin is
    // refused, and the begin stays for another try.
    if (storage::DiffMs(cur, b) <= 3000 && storage::DiffMs(b, cur) <= 3000) {
      SetState(PLAY_PAUSE);
      press.kind = SegmentPress::kTooShort;
      press.beginOffset = offset(b);
      return press;
    }
    press.kind = SegmentPress::kEndSet;
    press.beginOffset = offset(b);
    press.endOffset = offset(cur);
    if (press.endOffset < press.beginOffset || cur < b) {
      // Stored in time order, as the range tests need begin before end: a begin at offset 300 and
      // a press at 120 become 120 and 300.
      segmentBegin_ = cur.Ticks();
      segmentEnd_ = b.Ticks();
      std::swap(press.beginOffset, press.endOffset);
      press.swapped = true;
    } else {
      segmentEnd_ = cur.Ticks();
    }
    SetState(PLAY_PAUSE);
    return press;
  }
  segmentBegin_ = 0;
  segmentEnd_ = 0;
  press.kind = SegmentPress::kCleared;
  return press;
}

bool EnhancerPlayer::IsFileOpen() {
  std::lock_guard<std::mutex> lock(fileLock_);
  // Both tests are needed: after a failed open OpenFile keeps the file object.
  return file_ != nullptr && file_->IsOpen();
}

std::string EnhancerPlayer::FilePath() {
  std::lock_guard<std::mutex> lock(fileLock_);
  return path_;
}

FileTime EnhancerPlayer::FileFirstTime() {
  std::lock_guard<std::mutex> lock(fileLock_);
  return firstTime_;
}

FileTime EnhancerPlayer::FileLastTime() {
  std::lock_guard<std::mutex> lock(fileLock_);
  return lastTime_;
}

int EnhancerPlayer::DurationMs() {
  std::lock_guard<std::mutex> lock(fileLock_);
  return durationMs_;
}

}  // namespace enhancer
