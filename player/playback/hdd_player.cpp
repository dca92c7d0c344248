/*
 * Plays a recorder-disk event from a periodic timer. Up to normal speed a forward tick reads one
 * frame per channel; faster and reverse ticks seek by seconds and show key frames. Frames pass
 * from the source through queue_ into the shared buffers, then the panel's text and slider follow.
 * seekTickLock_ keeps ticks and user commands from using the source and the view at once.
 * timerLock_ guards the timer and is taken before seekTickLock_, if both are needed, because
 * stopping the timer waits for a tick that may want seekTickLock_.
 */
#include "player/playback/hdd_player.h"

#include <algorithm>
#include <cmath>

namespace player {

namespace {
constexpr size_t kPcmSecondBytes = 16000;
constexpr size_t kPcmSetBytes = 16160;  // one set of 16 ADPCM blocks decoded
}  // namespace

// queue_ is built from services_ and view_, so it must stay declared after both.
CHddPlayer::CHddPlayer(const HddPlayerDeps& deps)
    : source_(deps.source),
      services_(deps.services),
      tickCounter_(deps.tickCounter),
      view_(deps.services.output, kEmptyColourDDraw),
      queue_(services_, view_) {}

// The timer's callback captures this, so it has to stop before the members go.
CHddPlayer::~CHddPlayer() { StopTimer(); }

std::atomic<int>& CHddPlayer::TickCounter() { return tickCounter_ ? *tickCounter_ : ownTickCounter_; }

unsigned CHddPlayer::PeriodForRate(float rate) {
  if (!(rate > 0.0f) || !std::isfinite(rate)) return 1000u / static_cast<unsigned>(kDefaultFps);
  // The fraction is cut off: 30 ticks per second give 33 ms, 12.5 give 80 ms. Rates above 1000 are
  // held at 1 ms.
  const float period = 1000.0f / rate;
  return period < 1.0f ? 1u : static_cast<unsigned>(period);
}

int CHddPlayer::OpenEvent(int eventIndex) {
  if (!source_ || !services_.buffers || !services_.buffers->Ready()) return 0;
  Pause();
  std::lock_guard<std::recursive_mutex> guard(seekTickLock_);
  IDiskEventSource& src = *source_;
  // Stays false until the new event is set up, so a refused event leaves the engine closed and
  // ticks do nothing.
  opened_ = false;
  if (!src.SelectEvent(eventIndex)) return 0;
  if (src.DiskKind() == 3) {
    const int w = src.FrameWidth(0), h = src.FrameHeight(0);
    if (w == 720 && h == 240)
      fps_ = 15.0f;
    else if (w == 352 && h == 240)
      fps_ = 30.0f;
    else if (w == 720 && h == 288)
      fps_ = 12.0f;
    else if (w == 352 && h == 288)
      fps_ = 25.0f;
  } else {
    fps_ = src.EventFrameRate();
  }
  halfRate_ = src.IsHalfRateEvent();
  if (halfRate_) fps_ = 12.5f;
  if (!(fps_ > 0.0f) || !std::isfinite(fps_)) fps_ = kDefaultFps;
  reverse_ = false;
  segment_.Reset(services_.panel);

  int firstVideo = -1, firstAudio = -1;
  for (int ch = 0; ch < kChannelCount; ++ch) {
    presence_[ch] = src.HasVideo(ch) || src.HasAudio(ch);
    if (firstVideo < 0 && src.HasVideo(ch)) firstVideo = ch;
    if (firstAudio < 0 && src.HasAudio(ch)) firstAudio = ch;
  }
  int selected = firstVideo >= 0 ? firstVideo : 0;
  // The lowest channel with video or sound wins: first video on 4 and first sound on 2 select 2.
  if (firstAudio >= 0 && (firstVideo < 0 || firstAudio < firstVideo)) selected = firstAudio;
  view_.Place(LayoutKind::Sixteen, 0, selected);
  opened_ = true;
  speed_ = 1.0f;
  if (services_.waveOut) services_.waveOut->OpenIfChanged(CWaveOutPlayer::kPcm, 16000, 4);
  ComputeTileRects();
  return 1;
}

bool CHddPlayer::SelectChannel(int channel) {
  if (channel < 0 || channel >= kChannelCount) return false;
  const bool wasPlaying = playing_, wasReverse = reverse_;
  {
    // Released before ResumeAs(), which may stop the timer; holding it there would deadlock with a
    // tick waiting for this lock.
    std::lock_guard<std::recursive_mutex> guard(seekTickLock_);
    view_.SelectChannel(channel);
  }
  if (wasPlaying) {
    Pause();
    ResumeAs(true, wasReverse);
  }
  return true;
}

void CHddPlayer::ResumeAs(bool wasPlaying, bool wasReverse) {
  if (!wasPlaying) return;
  if (wasReverse)
    PlayReverse();
  else
    Play();
}

bool CHddPlayer::SelectOnPage(int channel) {
  std::lock_guard<std::recursive_mutex> guard(seekTickLock_);
  return view_.SelectOnPage(channel);
}

void CHddPlayer::SetLayout(LayoutKind kind) {
  if (!opened_) return;
  // Read before Pause(), which clears playing_.
  const bool wasPlaying = playing_, wasReverse = reverse_;
  Pause();
  {
    std::lock_guard<std::recursive_mutex> guard(seekTickLock_);
    view_.SetLayout(kind);
    ComputeTileRects();
    // Seeks decode only channels on the page, so those the new layout brings in need the key
    // frames of this second.
    SeekLocked(CurrentSecond(), true, true);
  }
  Repaint();
  ResumeAs(wasPlaying, wasReverse);
}

// Follows the same order as SetLayout(), for the same reasons.
void CHddPlayer::ResetLayout(LayoutKind kind) {
  if (!opened_) return;
  const bool wasPlaying = playing_, wasReverse = reverse_;
  Pause();
  {
    std::lock_guard<std::recursive_mutex> guard(seekTickLock_);
    view_.ResetLayout(kind);
    ComputeTileRects();
    SeekLocked(CurrentSecond(), true, true);
  }
  Repaint();
  ResumeAs(wasPlaying, wasReverse);
}

void CHddPlayer::ComputeTileRects() {
  std::lock_guard<std::recursive_mutex> guard(seekTickLock_);
  view_.ComputeTileRects();
}

// The lock covers the lookup only. The returned frame points into the shared decode buffer, which
// later decoding overwrites.
TilePicture CHddPlayer::Picture(int ch) const {
  std::lock_guard<std::recursive_mutex> guard(seekTickLock_);
  if (!source_ || ch < 0 || ch >= kChannelCount || !source_->HasVideo(ch)) return {};
  return {services_.buffers->Decoded(ch), source_->FrameWidth(ch), source_->FrameHeight(ch)};
}

void CHddPlayer::Repaint() {
  if (!opened_ || !source_) return;
  std::lock_guard<std::recursive_mutex> guard(seekTickLock_);
  // Picture() locks again on this thread, which works because the mutex is recursive.
  view_.Repaint([this](int ch) { return Picture(ch); });
}

void CHddPlayer::SetUseDirectDraw(bool on) { view_.SetEmptyColour(on ? kEmptyColourDDraw : kEmptyColourGdi); }

// Callers flush queue_ after each round of reads, before the Compressed() buffers are filled
// again.
void CHddPlayer::QueueDecode(int channel, const uint8_t* data, uint32_t length, bool draw) {
  IDiskEventSource& src = *source_;
  const int w = src.FrameWidth(channel), h = src.FrameHeight(channel);
  if (IsPlayableFrameSize(w, h))
    queue_.Add(channel, data, length, w, h, draw);
  else if (draw)
    queue_.AddEmpty(channel);
}

bool CHddPlayer::SeekToSecond(int second, bool draw, bool moveSlider) {
  std::lock_guard<std::recursive_mutex> guard(seekTickLock_);
  return SeekLocked(second, draw, moveSlider);
}

// The caller holds seekTickLock_. A negative second is refused, which is how reverse play ends at
// the start of the event: OnTick() pauses on false.
bool CHddPlayer::SeekLocked(int second, bool draw, bool moveSlider) {
  if (!opened_ || !source_ || second < 0) return false;
  IDiskEventSource& src = *source_;
  if (!src.SeekToSecond(second)) return false;
  TickCounter() = 0;
  src.ClearPendingFrames();
  keyFramesDue_ = false;  // read below
  for (int n = 0; n < kChannelCount; ++n) {
    uint8_t* comp = services_.buffers->Compressed(n);
    DiskFrameRead read;
    const int result = src.ReadFrame(n, comp, kCompressedFrameBytes, true, -1, nullptr, 0, read);
    // Covers both a missing stream and a failed read; no channel was reported, so the empty tile
    // goes to n.
    if (result != 1) {
      if (draw && view_.OnPage(n)) queue_.AddEmpty(n);
      continue;
    }
    // The frame belongs to the channel the reader reports, not to n.
    const int channel = (n / 4) * 4 + std::clamp(read.outChannel, 0, 3);
    if (!view_.OnPage(channel)) continue;
    if (src.HasVideo(channel)) {
      // Key frames are decoded even when not drawn so that the following
      // frames decode on fresh references.
      QueueDecode(channel, comp, std::min<uint32_t>(read.length, kCompressedFrameBytes), draw);
    } else if (draw) {
      queue_.AddEmpty(channel);
    }
  }
  queue_.Flush();
  if (moveSlider) UpdateSlider(second, true);
  if (draw) DrawPanelText(true);
  return true;
}

// Up to speed 1 a tick is one frame: 25 fps at speed 0.5 needs 12.5 ticks per second. Above 1 a
// tick is a whole second, so speed 4 needs 4 ticks per second.
float CHddPlayer::ForwardRate() const {
  std::lock_guard<std::recursive_mutex> guard(seekTickLock_);
  const float speed = speed_;
  return speed <= 1.0f ? fps_ * speed : speed;
}

// Must not be called with seekTickLock_ held or from a tick, since Stop() waits for the running
// tick.
void CHddPlayer::ArmTimer(float rate, bool pauseAndReset) {
  std::lock_guard<std::mutex> guard(timerLock_);
  if (!services_.timer) return;
  // Pause() leaves the timer running, so resuming at the same rate needs no restart; the caller
  // just sets playing_.
  if (timerArmed_ && services_.timer->IsRunning() && rate == rate_) return;
  if (pauseAndReset) {
    Pause();
    TickCounter() = 0;
  }
  services_.timer->Stop();
  rate_ = rate;
  timerArmed_ = services_.timer->Start(PeriodForRate(rate), 10, [this] { OnTick(); });
}

void CHddPlayer::Play() {
  if (!opened_) return;
  ArmTimer(ForwardRate(), true);
  // Set before playing_, so a tick that playing_ lets through already has the right direction.
  reverse_ = false;
  playing_ = true;
}

void CHddPlayer::PlayReverse() {
  if (!opened_) return;
  // A reverse tick steps by seconds whatever the frame rate, so speed alone sets the timer: 0.5
  // means one tick every 2 s.
  ArmTimer(speed_, true);
  reverse_ = true;
  playing_ = true;
}

// Only clears the flag; the timer goes on and its ticks return early. A tick already past its test
// still finishes, so code that needs it done takes seekTickLock_ afterwards.
void CHddPlayer::Pause() {
  playing_ = false;
  TickCounter() = 0;
  if (services_.waveOut) services_.waveOut->Reset();
}

void CHddPlayer::Faster() {
  if (!opened_) return;
  const float s = speed_;
  // Speed doubles up to 16: 8 becomes 16, while 16 stays.
  if (s * 2.0f <= 16.0f)
    speed_ = s * 2.0f;
  else
    return;
  // Passing false keeps playing_ and the tick counter, so play goes on at the new rate.
  ArmTimer(reverse_ ? speed_.load() : ForwardRate(), false);
  DrawPanelText(true);
}

void CHddPlayer::Slower() {
  if (!opened_) return;
  const float s = speed_;
  // Speed halves down to 0.125: 0.25 becomes 0.125, while 0.125 stays.
  if (s / 2.0f >= 0.125f)
    speed_ = s / 2.0f;
  else
    return;
  ArmTimer(reverse_ ? speed_.load() : ForwardRate(), false);
  DrawPanelText(true);
}

void CHddPlayer::PlayAudio() {
  IAudioBlockDecoder* dec = services_.audioDecoder;
  if (!dec || !services_.waveOut) return;
  uint8_t* in = services_.buffers->AudioInput();
  uint8_t* out = services_.buffers->AudioOutput();
  const size_t setIn = 16 * 255;
  size_t produced = dec->DecodeSet(in, setIn, out, kAudioOutputBytes);
  // A half-rate read holds two sets, the second starting at input byte 4080. It is decoded only if
  // the first came out whole, and lands at output byte 16160.
  if (halfRate_ && produced >= kPcmSetBytes)
    produced = kPcmSetBytes + dec->DecodeSet(in + setIn, setIn, out + kPcmSetBytes, kAudioOutputBytes - kPcmSetBytes);
  if (produced >= kPcmSecondBytes) services_.waveOut->Write(out, kPcmSecondBytes);
  if (halfRate_ && produced >= kPcmSetBytes + kPcmSecondBytes)
    services_.waveOut->Write(out + kPcmSetBytes, kPcmSecondBytes);
}

void CHddPlayer::OnTick() {
  if (!playing_) return;
  std::lock_guard<std::recursive_mutex> guard(seekTickLock_);
  // Tested again because Pause() or Shutdown() may have come while this tick waited for the lock.
  if (!playing_ || !opened_ || !source_) return;
  IDiskEventSource& src = *source_;
  ++TickCounter();
  if (reverse_) {
    const int s = CurrentSecond();
    // If the position still reads 10 after a seek to 9, a step of 2 goes on to 8 instead of
    // showing 9 again.
    const int step = s == lastReverseSecond_ ? 2 : 1;
    lastReverseSecond_ = s;
    if (!SeekLocked(s - step, true, true)) Pause();
  } else if (speed_ > 1.0f) {
    const int s = CurrentSecond();
    // With 10 seen last, position 11 leads to 12; position 12 has already moved on by itself and
    // is shown as it is.
    const int target = s > lastFastSecond_ + 1 ? s : s + 1;
    lastFastSecond_ = s;
    if (!SeekLocked(target, true, true)) Pause();
  } else {
    const bool soundOn = !services_.soundOff || !services_.soundOff->load();
    // Sound plays only at exactly normal speed; -1 asks the reader for none.
    const int audioCh = (speed_ == 1.0f && soundOn && src.HasAudio(view_.Selected())) ? view_.Selected() : -1;
    // Right after a resynchronisation the readers stand at the start of a
    // second: this tick reads the key frames there.
    const bool keyOnly = keyFramesDue_;
    keyFramesDue_ = false;
    for (int n = 0; n < kChannelCount; ++n) {
      const bool wantAudio = audioCh >= 0 && n / 4 == audioCh / 4;
      uint8_t* comp = services_.buffers->Compressed(n);
      DiskFrameRead read;
      const int result =
          src.ReadFrame(n, comp, kCompressedFrameBytes, keyOnly, wantAudio ? audioCh : -1,
                        wantAudio ? services_.buffers->AudioInput() : nullptr, wantAudio ? kAudioInputBytes : 0, read);
      if (result < 0) continue;  // no stream carries this channel
      if (result == 1 && wantAudio && read.audioValid) PlayAudio();
      if (result == 0) {
        // With a segment set play goes on, as the test below may still jump to its other end.
        if (!segment_.IsSet()) Pause();
        continue;
      }
      const int channel = (n / 4) * 4 + std::clamp(read.outChannel, 0, 3);
      if (src.HasVideo(channel) && view_.OnPage(channel))
        QueueDecode(channel, comp, std::min<uint32_t>(read.length, kCompressedFrameBytes), true);
    }
    queue_.Flush();
  }
  const int s = CurrentSecond();
  DrawPanelText(false);
  UpdateSlider(s, false);
  // Keeps play looping inside the segment. With A = 10 and B = 20, reaching 20 jumps to 10, and
  // dropping to 9, as in reverse, jumps to 20.
  if (segment_.IsSet()) {
    if (s >= segment_.B())
      SeekLocked(segment_.A(), true, true);
    else if (s < segment_.A())
      SeekLocked(segment_.B(), true, true);
  }
  // Counts frames, not time: at 25 fps this is tick 250, whatever the slow speed. Fast and reverse
  // ticks seek, which resets the counter, so they don't get here.
  if (static_cast<float>(TickCounter().load()) == fps_ * 10.0f) {
    TickCounter() = 0;
    ResyncLocked(CurrentSecond());
  }
}

void CHddPlayer::ResyncLocked(int second) {
  // Every ten seconds of play the readers go back to the start of the
  // current second. Reading and decoding the key frames there is left to
  // the next tick, in place of its usual frames: this tick has decoded its
  // own, and one tick decoding both would overrun the timer's period.
  if (!source_ || !source_->SeekToSecond(second)) return;
  source_->ClearPendingFrames();
  keyFramesDue_ = true;
}

bool CHddPlayer::StepForward() {
  if (!opened_ || !source_) return false;
  Pause();
  // Taken after Pause(), so a tick in progress finishes first.
  std::lock_guard<std::recursive_mutex> guard(seekTickLock_);
  IDiskEventSource& src = *source_;
  // A pass may bring frames only for channels off the page; up to 30 passes are tried until one is
  // queued for display.
  for (int pass = 0; pass < 30; ++pass) {
    bool drew = false;
    const bool keyOnly = keyFramesDue_;
    keyFramesDue_ = false;
    for (int n = 0; n < kChannelCount; ++n) {
      uint8_t* comp = services_.buffers->Compressed(n);
      DiskFrameRead read;
      const int result = src.ReadFrame(n, comp, kCompressedFrameBytes, keyOnly, -1, nullptr, 0, read);
      if (result < 0) continue;
      // One failed read ends the step, but frames already queued in this pass are still flushed.
      if (result == 0) {
        queue_.Flush();
        return false;
      }
      const int channel = (n / 4) * 4 + std::clamp(read.outChannel, 0, 3);
      if (src.HasVideo(channel) && view_.OnPage(channel)) {
        QueueDecode(channel, comp, std::min<uint32_t>(read.length, kCompressedFrameBytes), true);
        drew = true;
      }
    }
    queue_.Flush();
    if (drew) {
      UpdateSlider(CurrentSecond(), true);
      DrawPanelText(true);
      return true;
    }
  }
  return false;
}

void CHddPlayer::StepBackward() {
  if (!opened_) return;
  Pause();
  // Goes back a whole second to its key frames, not one frame. From second 0 the target is -1 and
  // the seek is refused.
  SeekToSecond(CurrentSecond() - 1, true, true);
}

void CHddPlayer::GoToBegin() {
  Pause();
  SeekToSecond(segment_.IsSet() ? segment_.A() : 0, true, true);
}

void CHddPlayer::GoToEnd() {
  Pause();
  SeekToSecond(segment_.IsSet() ? segment_.B() : EventLength() - 1, true, true);
}

void CHddPlayer::ToggleSegment() {
  if (!opened_) return;
  std::lock_guard<std::recursive_mutex> guard(seekTickLock_);
  IPlayerPanel* panel = services_.panel;
  // Index seconds of a half-rate event hold two seconds of recording.
  const int64_t scale = halfRate_ ? 2 : 1;
  // Measures the segment in recorded seconds: from 10 to 12 a half-rate event gives (12 - 10) x 2
  // = 4.
  segment_.Toggle(
      CurrentSecond(), [scale](int current, int a) { return (current - a) * scale; }, 3, panel);
  if (panel) panel->DrawPositionKnob(lastSliderPosition_ < 0 ? 0 : lastSliderPosition_);
}

int CHddPlayer::CurrentSecond() const {
  if (!source_) return 0;
  std::lock_guard<std::recursive_mutex> guard(seekTickLock_);
  // Each stream serves four channels, so channel 6 reads the position of stream 1.
  return source_->CurrentSecond(std::clamp(view_.Selected(), 0, kChannelCount - 1) / 4);
}

int CHddPlayer::EventLength() const {
  return Locked([this] { return source_ ? source_->EventLength() : 0; });
}

storage::SystemTime CHddPlayer::TimeOfIndexSecond(int index) const {
  if (!source_) return storage::FileTimeToSystemTime(storage::FileTime());
  std::lock_guard<std::recursive_mutex> guard(seekTickLock_);
  // A half-rate index second holds two seconds of recording.
  int64_t wall = static_cast<int64_t>(index) * (halfRate_ ? 2 : 1);
  // gaps[900 + k] is the index second where a piece starts and gaps[k] the seconds to add from
  // there on. The search runs from the last piece and adds one entry only, so that entry counts as
  // the whole offset. With gaps[901] = 100 and gaps[1] = 50, index 130 becomes 180 s, or 310 s at
  // half rate.
  if (const int32_t* gaps = source_->SegmentGaps()) {
    const int pairs = std::min(gaps[0] - 1, 900);
    // Continuation lengths are counted in index seconds, like `index`.
    for (int k = pairs; k >= 1; --k) {
      if (index >= gaps[900 + k]) {
        wall += gaps[k];
        break;
      }
    }
  }
  return storage::FileTimeToSystemTime(storage::AddMs(source_->EventStartTime(), wall * 1000));
}

storage::SystemTime CHddPlayer::GetPlaybackTime() const {
  return Locked([this] { return TimeOfIndexSecond(CurrentSecond()); });
}

storage::SystemTime CHddPlayer::GetSegmentStartTime() const {
  // An unset A (-1) gives the time of second 0.
  return Locked([this] { return TimeOfIndexSecond(std::max(SegmentA(), 0)); });
}

void CHddPlayer::DrawPanelText(bool force) {
  if (!services_.panel) return;
  std::lock_guard<std::recursive_mutex> guard(seekTickLock_);
  const int s = CurrentSecond();
  const float speed = speed_;
  if (!force && s == lastPanelSecond_ && speed == lastPanelSpeed_ && !halfRate_) return;
  services_.panel->DrawTimeAndSpeed(GetPlaybackTime(), speed);
  lastPanelSecond_ = s;
  lastPanelSpeed_ = speed;
}

void CHddPlayer::UpdateSlider(int second, bool force) {
  if (!services_.panel) return;
  std::lock_guard<std::recursive_mutex> guard(seekTickLock_);
  int length = EventLength() - 1;
  // Avoids dividing by zero for an event of one second or none.
  if (EventLength() < 2) length = 1;
  // The last second reaches the end of the range: with 101 seconds and a range of 1000, second 50
  // gives 500. The 64-bit product cannot overflow.
  const int position = static_cast<int>(static_cast<int64_t>(second) * services_.panel->SliderRange() / length);
  if (force || position != lastSliderPosition_) {
    services_.panel->DrawPositionKnob(position);
    lastSliderPosition_ = position;
  }
}

void CHddPlayer::StopTimer() {
  playing_ = false;
  std::lock_guard<std::mutex> guard(timerLock_);
  // Waits for a running tick, so the caller must not hold seekTickLock_.
  if (services_.timer) services_.timer->Stop();
  timerArmed_ = false;
}

void CHddPlayer::Shutdown() {
  StopTimer();
  // Waits for a tick, seek or step in progress to finish.
  std::lock_guard<std::recursive_mutex> guard(seekTickLock_);
  opened_ = false;
}

}  // namespace player
