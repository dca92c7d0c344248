/*
 * Drives synchronised playback from a timer: OnTick reads at most one waiting record per visible
 * channel, shows those the clock has reached, then moves the clock. A record lives in frames_ and
 * its pending_ flag says it is not shown yet. Seeks, jumps to either end and ticks share this
 * state under seekTickLock_, which is recursive because a tick itself seeks and jumps. Pausing
 * just lowers playing_ and resets the sound; the timer keeps running and its ticks return at once.
 * Arming or stopping the timer waits for a running tick, so it must happen without seekTickLock_
 * held.
 */
#include "player/playback/dvr_player.h"

#include <algorithm>
#include <cmath>

namespace player {

namespace {
constexpr size_t kPcmSecondBytes = 16000;
}

// queue_ is built from services_ and view_, so both must stay declared before it in the class.
CDvrPlayer::CDvrPlayer(const DvrPlayerDeps& deps)
    : source_(deps.source),
      services_(deps.services),
      view_(deps.services.output, kEmptyColour),
      queue_(services_, view_) {
  // No channel is selected before a folder is opened.
  view_.Place(LayoutKind::Four, 0, -1);
}

// The timer's callback holds a bare this, so the timer has to stop before the members go.
CDvrPlayer::~CDvrPlayer() { StopTimer(); }

// Whole milliseconds, rounded down and at least 1: rate 60 gives 16, rate 960 gives 1. A zero,
// negative, NaN or infinite rate falls back to 16.
unsigned CDvrPlayer::PeriodForRate(float rate) {
  if (!(rate > 0.0f) || !std::isfinite(rate)) return 16;
  const float period = 1000.0f / rate;
  return period < 1.0f ? 1u : static_cast<unsigned>(period);
}

// Visits the channels that are on the current page and have a file. Channels off the page are
// neither read nor waited for, so a change of page needs a seek to bring their readers to the
// clock.
template <typename F>
void CDvrPlayer::ForVisiblePresent(F f) const {
  for (int p = 0; p < view_.Cells(); ++p) {
    const int ch = view_.ChannelAt(p);
    if (presence_[ch]) f(ch);
  }
}

// Latest() is the neutral start for a minimum and is also what comes back when no visible channel
// has a file.
storage::FileTime CDvrPlayer::EarliestFirstTime() const {
  storage::FileTime t = storage::FileTime::Latest();
  ForVisiblePresent([&](int ch) { t = std::min(t, source_->FirstTime(ch)); });
  return t;
}

storage::FileTime CDvrPlayer::LatestLastTime() const {
  storage::FileTime t;
  ForVisiblePresent([&](int ch) { t = std::max(t, source_->LastTime(ch)); });
  return t;
}

// The frame play meets next: with frames at 1000 and 1040 ms, forward gives 1000 and reverse gives
// 1040. It looks at the last record read per channel, shown or not.
storage::FileTime CDvrPlayer::NextFrameTime(bool reverse) const {
  storage::FileTime t = reverse ? storage::FileTime() : storage::FileTime::Latest();
  ForVisiblePresent([&](int ch) { t = reverse ? std::max(t, frames_[ch].time) : std::min(t, frames_[ch].time); });
  return t;
}

storage::FileTime CDvrPlayer::LatestFrameTime() const { return NextFrameTime(true); }

// Clearing the frame also drops its buffer pointer and capacity, so both are set again before the
// next read.
void CDvrPlayer::ResetFrame(int ch) {
  frames_[ch] = PlayerFrame{};
  frames_[ch].data = services_.buffers->Compressed(ch);
  frames_[ch].capacity = static_cast<uint32_t>(kCompressedFrameBytes);
}

void CDvrPlayer::CloseAll() {
  std::lock_guard<std::recursive_mutex> guard(seekTickLock_);
  for (int ch = 0; ch < kChannelCount; ++ch) {
    if (source_) source_->Close(ch);
    presence_[ch] = false;
    pending_[ch] = false;
  }
  opened_ = false;
}

// Reads the first record to learn the picture size the decoder is opened with. That read moves the
// reader on, which is why Open seeks afterwards. Each failure after the file is open closes it
// again.
bool CDvrPlayer::OpenChannel(int ch, const std::string& path) {
  IRecordFolderSource& src = *source_;
  src.Close(ch);
  if (path.empty() || !src.Open(ch, path)) return false;
  ResetFrame(ch);
  PlayerFrame& f = frames_[ch];
  // The channel must start with a key video frame of a size the buffers hold;
  // otherwise it is closed again and counts as absent.
  if (!src.ReadNextRecord(ch, f, true) || f.type != kFrameKeyVideo || !IsPlayableFrameSize(f.width, f.height)) {
    src.Close(ch);
    return false;
  }
  if (services_.decoders) {
    services_.decoders->Close(ch);
    if (!services_.decoders->Open(ch, f.width, f.height)) {
      src.Close(ch);
      return false;
    }
  }
  return true;
}

bool CDvrPlayer::Open(const std::string& root, int year, int month, int day, int hour) {
  // Refused before anything changes, so a folder that is already open stays as it was.
  if (!source_ || !services_.buffers || !services_.buffers->Ready()) return false;
  Pause();
  std::lock_guard<std::recursive_mutex> guard(seekTickLock_);
  segment_.Reset(services_.panel);
  speed_ = 1.0f;
  if (services_.waveOut) services_.waveOut->OpenIfChanged(CWaveOutPlayer::kMuLaw, 8000, 8);
  CloseAll();
  root_ = root;
  // The first channel found is selected and starts the page, in Sixteen too.
  int first = -1;
  int count = 0;
  for (int ch = 0; ch < kChannelCount; ++ch) {
    presence_[ch] = OpenChannel(ch, BuildChannelHourPath(root, year, month, day, hour, ch));
    if (!presence_[ch]) continue;
    ++count;
    opened_ = true;
    if (first < 0) first = ch;
  }
  // All channels are placed on a page of sixteen first, so the bounds and the first seek cover
  // each one found. The smaller layout follows below. With no channel found, first is -1 and the
  // page starts at 0.
  services_.buffers->ResetDecoded();
  view_.Place(LayoutKind::Sixteen, std::max(first, 0), first);
  if (opened_) {
    firstTime_ = EarliestFirstTime();
    lastTime_ = LatestLastTime();
    clock_ = firstTime_;
  }
  ComputeTileRects();
  SeekLocked(0, true);
  // One channel gives One, 2 to 4 give Four, 5 or more give Sixteen.
  const LayoutKind kind = count == 1 ? LayoutKind::One : count <= 4 ? LayoutKind::Four : LayoutKind::Sixteen;
  view_.Place(kind, view_.PageStart(), view_.Selected());
  ComputeTileRects();
  if (!opened_) {
    view_.Place(kind, view_.PageStart(), 0);
    return false;
  }
  // The page may now show fewer channels than the sixteen above, so the bounds and the clock are
  // taken again from those visible.
  firstTime_ = EarliestFirstTime();
  lastTime_ = LatestLastTime();
  clock_ = firstTime_;
  return true;
}

bool CDvrPlayer::SelectChannel(int channel) {
  if (channel < 0 || channel >= kChannelCount) return false;
  const bool wasPlaying = playing_, wasReverse = reverse_;
  {
    // The lock ends with this block: Play and PlayReverse below may stop the timer, which would
    // wait forever for a tick blocked on this lock.
    std::lock_guard<std::recursive_mutex> guard(seekTickLock_);
    view_.SelectChannel(channel);
  }
  if (wasPlaying) {
    Pause();
    if (wasReverse)
      PlayReverse();
    else
      Play();
  }
  return true;
}

bool CDvrPlayer::SelectOnPage(int channel) {
  std::lock_guard<std::recursive_mutex> guard(seekTickLock_);
  return view_.SelectOnPage(channel);
}

void CDvrPlayer::SetLayout(LayoutKind kind) {
  if (!opened_) return;
  // Read before Pause clears playing_, so that play can go on in the same direction after the
  // change.
  const bool wasPlaying = playing_, wasReverse = reverse_;
  {
    std::lock_guard<std::recursive_mutex> guard(seekTickLock_);
    Pause();
    view_.SetLayout(kind);
    ComputeTileRects();
  }
  // Brings the readers of newly visible channels to the clock and draws each tile of the new page.
  SeekToTime(0, true);
  if (wasPlaying) {
    if (wasReverse)
      PlayReverse();
    else
      Play();
  }
}

void CDvrPlayer::ComputeTileRects() {
  // Open and SetLayout already hold seekTickLock_ here, so the order is that lock first, then the
  // draw lock.
  std::lock_guard<std::recursive_mutex> guard(view_.DrawLock());
  view_.ComputeTileRects();
}

TilePicture CDvrPlayer::Picture(int ch) const {
  if (ch < 0 || ch >= kChannelCount || !presence_[ch]) return {};
  std::lock_guard<std::recursive_mutex> guard(seekTickLock_);
  return {services_.buffers->Decoded(ch), frames_[ch].width, frames_[ch].height};
}

void CDvrPlayer::Repaint() {
  if (!opened_) return;
  std::lock_guard<std::recursive_mutex> guard(seekTickLock_);
  view_.Repaint([this](int ch) { return Picture(ch); });
}

// Nothing appears until queue_.Flush(); callers queue their tiles and flush once.
void CDvrPlayer::QueueDecode(int ch) {
  const PlayerFrame& f = frames_[ch];
  // Record sizes come from the file: refuse what the buffers cannot hold.
  if (!IsPlayableFrameSize(f.width, f.height) || f.length > f.capacity)
    queue_.AddEmpty(ch);
  else
    queue_.Add(ch, f.data, f.length, f.width, f.height, true);
}

void CDvrPlayer::SeekToTime(int64_t deltaMs, bool moveSlider) {
  Pause();
  std::lock_guard<std::recursive_mutex> guard(seekTickLock_);
  SeekLocked(deltaMs, moveSlider);
}

// The caller holds seekTickLock_ and has stopped play. The clock moves first, then each visible
// channel is read and drawn at it; a channel whose seek fails gets an empty tile.
void CDvrPlayer::SeekLocked(int64_t deltaMs, bool moveSlider) {
  if (!source_) return;
  clock_ = storage::AddMs(clock_, deltaMs);
  for (int p = 0; p < view_.Cells(); ++p) {
    const int ch = view_.ChannelAt(p);
    if (presence_[ch] && source_->SeekToTime(ch, clock_, frames_[ch]))
      QueueDecode(ch);
    else
      DrawEmpty(ch);
  }
  queue_.Flush();
  if (clock_ > lastTime_) clock_ = lastTime_;
  // The frames just read have been drawn. A flag left up would make the next tick show the same
  // record again instead of reading on.
  pending_.fill(false);
  if (moveSlider) UpdateSlider(false);
  DrawPanelText(true);
}

void CDvrPlayer::SeekToAbsolute(storage::FileTime t, bool moveSlider) {
  SeekToTime(storage::DiffMs(t, clock_), moveSlider);
}

void CDvrPlayer::ArmTimer(float rate, bool pauseFirst) {
  std::lock_guard<std::mutex> guard(timerLock_);
  if (!services_.timer) return;
  // Already running at this rate: nothing is re-armed and, even with pauseFirst, nothing is
  // paused. Speeds are powers of two, so the exact comparison of floats holds.
  if (timerArmed_ && services_.timer->IsRunning() && rate == rate_) return;
  if (pauseFirst) Pause();
  services_.timer->Stop();
  rate_ = rate;
  timerArmed_ = services_.timer->Start(PeriodForRate(rate), 5, [this] { OnTick(); });
}

// playing_ goes up last, so a tick that sees it also sees the right direction and step flag.
void CDvrPlayer::Play() {
  if (!opened_) return;
  SeekToTime(0, true);
  ArmTimer(2.0f * kFrameRateConstant * speed_, true);
  step_ = false;
  reverse_ = false;
  playing_ = true;
}

void CDvrPlayer::PlayReverse() {
  if (!opened_) return;
  ArmTimer(2.0f * kFrameRateConstant * speed_, true);
  step_ = false;
  reverse_ = true;
  playing_ = true;
}

void CDvrPlayer::ResumeLocked(bool reverse) {
  if (!reverse) SeekLocked(0, true);
  ContinueLocked(reverse);
}

void CDvrPlayer::ContinueLocked(bool reverse) {
  step_ = false;
  reverse_ = reverse;
  playing_ = true;
}

void CDvrPlayer::Pause() {
  playing_ = false;
  if (services_.waveOut) services_.waveOut->Reset();
}

void CDvrPlayer::StepForward() { StartStep(false); }

void CDvrPlayer::StepBackward() { StartStep(true); }

void CDvrPlayer::StartStep(bool reverse) {
  if (!opened_) return;
  // No seek first: a seek would show the key frame at the clock as well as
  // the step's frame. The step flag is up before playing is, so the first
  // tick already stops after one frame.
  ArmTimer(2.0f * kFrameRateConstant * speed_, true);
  step_ = true;
  reverse_ = reverse;
  playing_ = true;
}

void CDvrPlayer::Faster() {
  if (!opened_) return;
  const float s = speed_;
  // Doubles from 1 through 2, 4 and 8 to 16; the next, 32, is refused. Play is not interrupted.
  if (s * 2.0f > 16.0f) return;
  speed_ = s * 2.0f;
  ArmTimer(2.0f * kFrameRateConstant * speed_, false);
  DrawPanelText(true);
}

void CDvrPlayer::Slower() {
  if (!opened_) return;
  const float s = speed_;
  if (s / 2.0f < 0.125f) return;
  speed_ = s / 2.0f;
  ArmTimer(2.0f * kFrameRateConstant * speed_, false);
  DrawPanelText(true);
}

// Mu-law and unknown tags go to the device as stored; IMA ADPCM is decoded into the shared audio
// buffer first.
void CDvrPlayer::PlayAudioRecord(int ch) {
  CWaveOutPlayer* wave = services_.waveOut;
  const PlayerFrame& f = frames_[ch];
  if (!wave || f.length > f.capacity || !f.data) return;
  if (f.codecTag == kCodecTagMuLaw) {
    wave->OpenIfChanged(CWaveOutPlayer::kMuLaw, 8000, 8);
    wave->Write(f.data, f.length);
  } else if (f.codecTag == storage::kCodecTagImaAdpcm) {
    if (!services_.audioDecoder) return;
    uint8_t* out = services_.buffers->AudioOutput();
    const size_t produced = services_.audioDecoder->DecodeSet(f.data, f.length, out, kAudioOutputBytes);
    wave->OpenIfChanged(CWaveOutPlayer::kPcm, 16000, 4);
    // A shorter result is dropped and a longer one cut: 15999 bytes write nothing, 20000 write the
    // first 16000.
    if (produced >= kPcmSecondBytes) wave->Write(out, kPcmSecondBytes);
  } else {
    wave->OpenIfChanged(CWaveOutPlayer::kPcm, 16000, 4);
    wave->Write(f.data, f.length);
  }
}

void CDvrPlayer::OnTick() {
  if (!playing_) return;
  std::lock_guard<std::recursive_mutex> guard(seekTickLock_);
  // Checked again because a pause or close may have happened while this tick waited for the lock.
  if (!playing_ || !opened_ || !source_) return;
  IRecordFolderSource& src = *source_;
  const bool reverse = reverse_;
  const float speed = speed_;

  // Read phase.
  bool anyPending = false;
  ForVisiblePresent([&](int ch) {
    // A record still waiting for the clock must not be overwritten, so its channel reads nothing
    // this tick.
    if (!pending_[ch]) {
      bool ok;
      // Reverse and speeds above 1 take key frames, which decode without the frames before them.
      // At 1 or slower, records are read one by one, audio included.
      if (reverse)
        ok = src.ReadPrevKeyFrame(ch, frames_[ch]);
      else if (speed <= 1.0f)
        ok = src.ReadNextRecord(ch, frames_[ch], true);
      else
        ok = src.ReadNextKeyFrame(ch, frames_[ch]);
      if (ok) pending_[ch] = true;
    }
    anyPending = anyPending || pending_[ch];
  });
  const bool allDone = !anyPending;

  // Show phase.
  bool drew = false;
  const bool soundOn = !services_.soundOff || !services_.soundOff->load();
  ForVisiblePresent([&](int ch) {
    if (!pending_[ch]) return;
    const PlayerFrame& f = frames_[ch];
    if (!reverse) {
      // Not due yet, so it stays pending. With the clock at 1000 and a frame at 1040, the clock
      // goes 1016, 1032, 1048 and the frame is then shown.
      if (f.time > clock_) return;
      if (f.type == kFrameAudio) {
        if (!step_ && soundOn && speed == 1.0f && ch == view_.Selected()) PlayAudioRecord(ch);
      } else {
        QueueDecode(ch);
        drew = true;
      }
    } else {
      if (f.time < clock_) return;
      QueueDecode(ch);
      drew = true;
    }
    // Audio that was not played is used up here too; otherwise it would block its channel's video.
    pending_[ch] = false;
  });
  queue_.Flush();

  // A step can take several ticks, until the clock reaches a picture; audio alone does not end it.
  if (step_ && drew) {
    Pause();
    step_ = false;
  }
  DrawPanelText(false);
  UpdateSlider(false);

  // Clock.
  if (!allDone) {
    const storage::FileTime t = NextFrameTime(reverse);
    const float armed = rate_;
    const float rate = armed > 0.0f ? armed : 2.0f * kFrameRateConstant * speed;
    // About 16 ms of recording per tick at each speed, since the timer's rate carries the speed:
    // at 2x the rate is 120, and 1000 / 120 * 2 gives 16.
    const int64_t advance = static_cast<int64_t>(1000.0f / rate * speed);
    if (!reverse) {
      const int64_t gap = t > clock_ ? storage::DiffMs(t, clock_) : 0;
      if (gap <= kGapJumpMs) {
        clock_ = storage::AddMs(clock_, advance);
      } else {
        clock_ = t;
        // Saved first, because the seek below pauses.
        const bool wasPlaying = playing_, wasReverse = reverse_, stepping = step_;
        SeekToAbsolute(t, true);
        // The seek drew the frames at t: a step ends with them, and play
        // goes on from them without seeking and decoding them again, so
        // that this tick decodes each channel once.
        if (stepping)
          step_ = false;
        else if (wasPlaying)
          ContinueLocked(wasReverse);
      }
    } else {
      // A long gap needs no seek in reverse: the key frame at t is already read, and setting the
      // clock to it makes it due on the next tick.
      const int64_t gap = clock_ > t ? storage::DiffMs(clock_, t) : 0;
      if (gap <= kGapJumpMs)
        clock_ = storage::AddMs(clock_, -advance);
      else
        clock_ = t;
    }
  }

  // A segment loops: passing B forward returns to A, passing A in reverse returns to B. Both jumps
  // pause, so play is raised again.
  if (segment_.IsSet()) {
    if (!reverse && clock_ > segment_.B()) {
      const bool stepping = step_;
      GoToBegin();
      if (!stepping) ResumeLocked(false);
    } else if (reverse && clock_ < segment_.A()) {
      const bool stepping = step_;
      GoToEnd();
      if (!stepping) ResumeLocked(true);
    }
  } else if (allDone) {
    Pause();
  }
}

void CDvrPlayer::GoToBegin() {
  Pause();
  std::lock_guard<std::recursive_mutex> guard(seekTickLock_);
  if (!opened_ || !source_) return;
  IRecordFolderSource& src = *source_;
  ForVisiblePresent([&](int ch) {
    if (segment_.IsSet())
      src.SeekToTime(ch, segment_.A(), frames_[ch]);
    else
      src.ReadFirstRecord(ch, frames_[ch]);
  });
  // The clock takes the earliest frame actually read, which need not be exactly A.
  clock_ = NextFrameTime(false);
  for (int p = 0; p < view_.Cells(); ++p) {
    const int ch = view_.ChannelAt(p);
    // A channel starting 3 s or more after the clock shows an empty tile: a start 2000 ms later is
    // drawn, 5000 ms later is not.
    if (presence_[ch] && storage::DiffMs(src.FirstTime(ch), clock_) < 3000)
      QueueDecode(ch);
    else
      DrawEmpty(ch);
  }
  queue_.Flush();
  pending_.fill(false);
  UpdateSlider(true);
  DrawPanelText(true);
}

void CDvrPlayer::GoToEnd() {
  Pause();
  std::lock_guard<std::recursive_mutex> guard(seekTickLock_);
  if (!opened_ || !source_) return;
  IRecordFolderSource& src = *source_;
  ForVisiblePresent([&](int ch) {
    if (segment_.IsSet())
      src.SeekToTime(ch, segment_.B(), frames_[ch]);
    else
      src.ReadLastRecord(ch, frames_[ch]);
  });
  // The latest frame sets the clock, and channels that ended earlier still show their last
  // picture.
  clock_ = LatestFrameTime();
  for (int p = 0; p < view_.Cells(); ++p) {
    const int ch = view_.ChannelAt(p);
    if (presence_[ch])
      QueueDecode(ch);
    else
      DrawEmpty(ch);
  }
  queue_.Flush();
  pending_.fill(false);
  UpdateSlider(true);
  DrawPanelText(true);
}

void CDvrPlayer::ToggleSegment() {
  if (!opened_) return;
  std::lock_guard<std::recursive_mutex> guard(seekTickLock_);
  IPlayerPanel* panel = services_.panel;
  segment_.Toggle(
      clock_, [](storage::FileTime current, storage::FileTime a) { return storage::DiffMs(current, a); }, 3000, panel);
  // The position is -1 until the knob is first drawn, hence the 0.
  if (panel) panel->DrawPositionKnob(lastSliderPosition_ < 0 ? 0 : lastSliderPosition_);
}

// Also refreshes firstTime_ and lastTime_ for the channels now visible, and UpdateSlider relies on
// this after a layout change. With none visible the bounds are reversed and the result is 0.
int64_t CDvrPlayer::Duration() {
  std::lock_guard<std::recursive_mutex> guard(seekTickLock_);
  if (!opened_ || !source_) return 0;
  firstTime_ = EarliestFirstTime();
  lastTime_ = LatestLastTime();
  return lastTime_ > firstTime_ ? storage::DiffMs(lastTime_, firstTime_) : 0;
}

int64_t CDvrPlayer::Elapsed() {
  std::lock_guard<std::recursive_mutex> guard(seekTickLock_);
  if (!opened_ || !source_) return 0;
  const storage::FileTime first = EarliestFirstTime();
  return clock_ > first ? storage::DiffMs(clock_, first) : 0;
}

void CDvrPlayer::UpdateSlider(bool force) {
  if (!services_.panel) return;
  std::lock_guard<std::recursive_mutex> guard(seekTickLock_);
  const int64_t d = Duration();
  if (d <= 0) return;
  const int range = services_.panel->SliderRange();
  // A quarter of the way, 900000 of 3600000 ms, on a range of 1000 gives 250. The knob is redrawn
  // when this number changes or when forced.
  int position = static_cast<int>(static_cast<double>(Elapsed()) / static_cast<double>(d) * range);
  position = std::min(position, range);
  if (force || position != lastSliderPosition_) {
    services_.panel->DrawPositionKnob(position);
    lastSliderPosition_ = position;
  }
}

void CDvrPlayer::DrawPanelText(bool force) {
  std::lock_guard<std::recursive_mutex> guard(seekTickLock_);
  // This is the clock's lower bound after a seek back, applied even without a panel: 5 s before
  // the first record becomes the first record's time.
  if (opened_ && clock_ < firstTime_) clock_ = firstTime_;
  if (!services_.panel) return;
  const float speed = speed_;
  if (!force && panelDrawn_ && clock_ == lastPanelClock_ && speed == lastPanelSpeed_) return;
  services_.panel->DrawTimeAndSpeed(storage::FileTimeToSystemTime(clock_), speed);
  lastPanelClock_ = clock_;
  lastPanelSpeed_ = speed;
  panelDrawn_ = true;
}

void CDvrPlayer::StopTimer() {
  playing_ = false;
  std::lock_guard<std::mutex> guard(timerLock_);
  if (services_.timer) services_.timer->Stop();
  timerArmed_ = false;
}

// The timer stops first, so no tick reads from a channel being closed.
void CDvrPlayer::Shutdown() {
  StopTimer();
  CloseAll();
}

}  // namespace player
