#include "player/playback/hdd_player.h"

#include <algorithm>
#include <cmath>

namespace player {

namespace {
constexpr size_t kPcmSecondBytes = 16000;
constexpr size_t kPcmSetBytes = 16160;  // one set of 16 ADPCM blocks decoded
}  // namespace

CHddPlayer::CHddPlayer(const HddPlayerDeps& deps) : deps_(deps) {}

CHddPlayer::~CHddPlayer() { StopTimer(); }

std::atomic<int>& CHddPlayer::TickCounter() { return deps_.tickCounter ? *deps_.tickCounter : ownTickCounter_; }

unsigned CHddPlayer::PeriodForRate(float rate) {
  if (!(rate > 0.0f) || !std::isfinite(rate)) return 1000u / static_cast<unsigned>(kDefaultFps);
  const float period = 1000.0f / rate;
  return period < 1.0f ? 1u : static_cast<unsigned>(period);
}

int CHddPlayer::OpenEvent(int eventIndex) {
  if (!deps_.source || !deps_.buffers || !deps_.buffers->Ready()) return 0;
  Pause();
  std::lock_guard<std::recursive_mutex> guard(seekTickLock_);
  IDiskEventSource& src = *deps_.source;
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
  a_ = b_ = -1;
  segmentSet_ = false;
  markerAOffset_ = 0;
  if (deps_.panel) deps_.panel->ClearMarkers();

  layout_ = LayoutKind::Sixteen;
  cells_ = 16;
  pageStart_ = 0;
  int firstVideo = -1, firstAudio = -1;
  for (int ch = 0; ch < kChannelCount; ++ch) {
    presence_[ch] = src.HasVideo(ch) || src.HasAudio(ch);
    if (firstVideo < 0 && src.HasVideo(ch)) firstVideo = ch;
    if (firstAudio < 0 && src.HasAudio(ch)) firstAudio = ch;
  }
  selected_ = firstVideo >= 0 ? firstVideo : 0;
  if (firstAudio >= 0 && (firstVideo < 0 || firstAudio < firstVideo)) selected_ = firstAudio;
  opened_ = true;
  speed_ = 1.0f;
  if (deps_.waveOut) deps_.waveOut->OpenIfChanged(CWaveOutPlayer::kPcm, 16000, 4);
  ComputeTileRects();
  return 1;
}

bool CHddPlayer::SelectChannel(int channel) {
  if (channel < 0 || channel >= kChannelCount) return false;
  const bool wasPlaying = playing_, wasReverse = reverse_;
  {
    std::lock_guard<std::recursive_mutex> guard(seekTickLock_);
    pageStart_ = layout_ == LayoutKind::Sixteen ? 0 : channel;
    selected_ = channel;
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

void CHddPlayer::SetLayout(LayoutKind kind) {
  if (!opened_) return;
  const bool wasPlaying = playing_, wasReverse = reverse_;
  Pause();
  {
    std::lock_guard<std::recursive_mutex> guard(seekTickLock_);
    cells_ = CellCount(kind);
    pageStart_ = PageStartForLayout(kind, selected_);
    layout_ = kind;
    ComputeTileRects();
    SeekLocked(CurrentSecond(), true, true);
  }
  Repaint();
  ResumeAs(wasPlaying, wasReverse);
}

void CHddPlayer::ResetLayout(LayoutKind kind) {
  if (!opened_) return;
  const bool wasPlaying = playing_, wasReverse = reverse_;
  Pause();
  {
    std::lock_guard<std::recursive_mutex> guard(seekTickLock_);
    cells_ = CellCount(kind);
    const PageAndSelection ps = ResetLayoutPage(kind, selected_);
    pageStart_ = ps.pageStart;
    selected_ = ps.selected;
    layout_ = kind;
    ComputeTileRects();
    SeekLocked(CurrentSecond(), true, true);
  }
  Repaint();
  ResumeAs(wasPlaying, wasReverse);
}

void CHddPlayer::ComputeTileRects() {
  std::lock_guard<std::recursive_mutex> guard(seekTickLock_);
  int w = 0, h = 0;
  if (deps_.output && deps_.output->GetWindowSize(w, h)) {
    windowWidth_ = w;
    windowHeight_ = h;
  }
  tiles_ = player::ComputeTileRects(layout_, windowWidth_, windowHeight_);
}

void CHddPlayer::Repaint() {
  if (!opened_ || !deps_.source) return;
  std::lock_guard<std::recursive_mutex> guard(seekTickLock_);
  for (int t = 0; t < cells_; ++t) {
    const int ch = layout_ == LayoutKind::One ? selected_ : ChannelOfTile(t, pageStart_);
    if (deps_.source->HasVideo(ch))
      DrawTile(ch, deps_.buffers->Decoded(ch), deps_.source->FrameWidth(ch), deps_.source->FrameHeight(ch));
    else
      DrawTile(ch, nullptr, 0, 0);
  }
}

int CHddPlayer::DrawTile(int channel, const uint8_t* frame, int width, int height) {
  if (!deps_.output) return 0;
  std::lock_guard<std::recursive_mutex> guard(drawLock_);
  // A channel that is not on the page is not drawn at all.
  const int t =
      layout_ == LayoutKind::One ? (channel == selected_ ? 0 : -1) : TileOfChannel(channel, pageStart_, cells_);
  if (t < 0) return 1;
  TileDraw tile;
  tile.channel = channel;
  tile.rect = layout_ == LayoutKind::One ? TileRect{0, 0, windowWidth_, windowHeight_} : tiles_[t];
  // Sizes come from the disk: a picture larger than the buffers is drawn empty.
  if (frame && IsPlayableFrameSize(width, height)) {
    tile.frame = frame;
    tile.width = width;
    tile.height = height;
  }
  tile.selected = channel == selected_;
  tile.emptyColour = useDirectDraw_ ? kEmptyColourDDraw : kEmptyColourGdi;
  return deps_.output->DrawTile(tile) ? 1 : 0;
}

void CHddPlayer::DecodeAndMaybeDraw(int channel, const uint8_t* data, uint32_t length, bool draw) {
  IDiskEventSource& src = *deps_.source;
  const int w = src.FrameWidth(channel), h = src.FrameHeight(channel);
  if (!IsPlayableFrameSize(w, h)) {
    if (draw) DrawTile(channel, nullptr, 0, 0);
    return;
  }
  if (deps_.decoders)
    deps_.decoders->Decode(channel, data, length, deps_.buffers->Decoded(channel), kDecodedFrameBytes, w, h);
  if (draw) DrawTile(channel, deps_.buffers->Decoded(channel), w, h);
}

bool CHddPlayer::SeekToSecond(int second, bool draw, bool moveSlider) {
  std::lock_guard<std::recursive_mutex> guard(seekTickLock_);
  return SeekLocked(second, draw, moveSlider);
}

bool CHddPlayer::SeekLocked(int second, bool draw, bool moveSlider) {
  if (!opened_ || !deps_.source || second < 0) return false;
  IDiskEventSource& src = *deps_.source;
  if (!src.SeekToSecond(second)) return false;
  TickCounter() = 0;
  src.ClearPendingFrames();
  for (int n = 0; n < kChannelCount; ++n) {
    uint8_t* comp = deps_.buffers->Compressed(n);
    DiskFrameRead read;
    const int result = src.ReadFrame(n, comp, kCompressedFrameBytes, true, -1, nullptr, 0, read);
    if (result != 1) {
      if (draw && OnPage(n)) DrawTile(n, nullptr, 0, 0);
      continue;
    }
    // The frame belongs to the channel the reader reports, not to n.
    const int channel = (n / 4) * 4 + std::clamp(read.outChannel, 0, 3);
    if (!OnPage(channel)) continue;
    if (src.HasVideo(channel)) {
      // Key frames are decoded even when not drawn so that the following
      // frames decode on fresh references.
      DecodeAndMaybeDraw(channel, comp, std::min<uint32_t>(read.length, kCompressedFrameBytes), draw);
    } else if (draw) {
      DrawTile(channel, nullptr, 0, 0);
    }
  }
  if (moveSlider) UpdateSlider(second, true);
  if (draw) DrawPanelText(true);
  return true;
}

float CHddPlayer::ForwardRate() const {
  const float speed = speed_;
  return speed <= 1.0f ? fps_ * speed : speed;
}

void CHddPlayer::ArmTimer(float rate, bool pauseAndReset) {
  if (!deps_.timer) return;
  if (timerArmed_ && deps_.timer->IsRunning() && rate == rate_) return;
  if (pauseAndReset) {
    Pause();
    TickCounter() = 0;
  }
  deps_.timer->Stop();
  rate_ = rate;
  timerArmed_ = deps_.timer->Start(PeriodForRate(rate), 10, [this] { OnTick(); });
}

void CHddPlayer::Play() {
  if (!opened_) return;
  ArmTimer(ForwardRate(), true);
  reverse_ = false;
  playing_ = true;
}

void CHddPlayer::PlayReverse() {
  if (!opened_) return;
  ArmTimer(speed_, true);
  reverse_ = true;
  playing_ = true;
}

void CHddPlayer::Pause() {
  playing_ = false;
  TickCounter() = 0;
  if (deps_.waveOut) deps_.waveOut->Reset();
}

void CHddPlayer::Faster() {
  if (!opened_) return;
  const float s = speed_;
  if (s * 2.0f <= 16.0f)
    speed_ = s * 2.0f;
  else
    return;
  ArmTimer(reverse_ ? speed_.load() : ForwardRate(), false);
  DrawPanelText(true);
}

void CHddPlayer::Slower() {
  if (!opened_) return;
  const float s = speed_;
  if (s / 2.0f >= 0.125f)
    speed_ = s / 2.0f;
  else
    return;
  ArmTimer(reverse_ ? speed_.load() : ForwardRate(), false);
  DrawPanelText(true);
}

void CHddPlayer::PlayAudio() {
  IAudioBlockDecoder* dec = deps_.audioDecoder;
  if (!dec || !deps_.waveOut) return;
  uint8_t* in = deps_.buffers->AudioInput();
  uint8_t* out = deps_.buffers->AudioOutput();
  const size_t setIn = 16 * 255;
  size_t produced = dec->DecodeSet(in, setIn, out, kAudioOutputBytes);
  if (halfRate_ && produced >= kPcmSetBytes)
    produced = kPcmSetBytes + dec->DecodeSet(in + setIn, setIn, out + kPcmSetBytes, kAudioOutputBytes - kPcmSetBytes);
  if (produced >= kPcmSecondBytes) deps_.waveOut->Write(out, kPcmSecondBytes);
  if (halfRate_ && produced >= kPcmSetBytes + kPcmSecondBytes)
    deps_.waveOut->Write(out + kPcmSetBytes, kPcmSecondBytes);
}

void CHddPlayer::OnTick() {
  if (!playing_) return;
  std::lock_guard<std::recursive_mutex> guard(seekTickLock_);
  if (!playing_ || !opened_ || !deps_.source) return;
  IDiskEventSource& src = *deps_.source;
  ++TickCounter();
  if (reverse_) {
    const int s = CurrentSecond();
    const int step = s == lastReverseSecond_ ? 2 : 1;
    lastReverseSecond_ = s;
    if (!SeekLocked(s - step, true, true)) Pause();
  } else if (speed_ > 1.0f) {
    const int s = CurrentSecond();
    const int target = s > lastFastSecond_ + 1 ? s : s + 1;
    lastFastSecond_ = s;
    if (!SeekLocked(target, true, true)) Pause();
  } else {
    const bool soundOn = !deps_.soundOff || !deps_.soundOff->load();
    const int audioCh = (speed_ == 1.0f && soundOn && src.HasAudio(selected_)) ? selected_ : -1;
    for (int n = 0; n < kChannelCount; ++n) {
      const bool wantAudio = audioCh >= 0 && n / 4 == audioCh / 4;
      uint8_t* comp = deps_.buffers->Compressed(n);
      DiskFrameRead read;
      const int result =
          src.ReadFrame(n, comp, kCompressedFrameBytes, false, wantAudio ? audioCh : -1,
                        wantAudio ? deps_.buffers->AudioInput() : nullptr, wantAudio ? kAudioInputBytes : 0, read);
      if (result < 0) continue;  // no stream carries this channel
      if (result == 1 && wantAudio && read.audioValid) PlayAudio();
      if (result == 0) {
        if (!segmentSet_) Pause();
        continue;
      }
      const int channel = (n / 4) * 4 + std::clamp(read.outChannel, 0, 3);
      if (src.HasVideo(channel) && OnPage(channel))
        DecodeAndMaybeDraw(channel, comp, std::min<uint32_t>(read.length, kCompressedFrameBytes), true);
    }
  }
  const int s = CurrentSecond();
  DrawPanelText(false);
  UpdateSlider(s, false);
  if (segmentSet_) {
    if (s >= b_)
      SeekLocked(a_, true, true);
    else if (s < a_)
      SeekLocked(b_, true, true);
  }
  if (static_cast<float>(TickCounter().load()) == fps_ * 10.0f) {
    TickCounter() = 0;
    SeekLocked(CurrentSecond(), false, false);
  }
}

bool CHddPlayer::StepForward() {
  if (!opened_ || !deps_.source) return false;
  Pause();
  std::lock_guard<std::recursive_mutex> guard(seekTickLock_);
  IDiskEventSource& src = *deps_.source;
  for (int pass = 0; pass < 30; ++pass) {
    bool drew = false;
    for (int n = 0; n < kChannelCount; ++n) {
      uint8_t* comp = deps_.buffers->Compressed(n);
      DiskFrameRead read;
      const int result = src.ReadFrame(n, comp, kCompressedFrameBytes, false, -1, nullptr, 0, read);
      if (result < 0) continue;
      if (result == 0) return false;
      const int channel = (n / 4) * 4 + std::clamp(read.outChannel, 0, 3);
      if (src.HasVideo(channel) && OnPage(channel)) {
        DecodeAndMaybeDraw(channel, comp, std::min<uint32_t>(read.length, kCompressedFrameBytes), true);
        drew = true;
      }
    }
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
  SeekToSecond(CurrentSecond() - 1, true, true);
}

void CHddPlayer::GoToBegin() {
  Pause();
  SeekToSecond(segmentSet_ ? a_ : 0, true, true);
}

void CHddPlayer::GoToEnd() {
  Pause();
  SeekToSecond(segmentSet_ ? b_ : EventLength() - 1, true, true);
}

void CHddPlayer::ToggleSegment() {
  if (!opened_) return;
  IPlayerPanel* panel = deps_.panel;
  const int knob = panel ? panel->GetKnobOffset() : 0;
  if (a_ < 0) {
    a_ = CurrentSecond();
    if (panel) panel->SetMarkerA(knob);
    markerAOffset_ = knob;
    segmentSet_ = false;
  } else if (b_ < 0) {
    const int current = CurrentSecond();
    // Index seconds of a half-rate event hold two seconds of recording.
    const int d = (current - a_) * (halfRate_ ? 2 : 1);
    if (d > 3) {
      b_ = current;
      if (panel) panel->SetMarkerB(knob);
      segmentSet_ = true;
    } else if (d < -3) {
      b_ = a_;
      a_ = current;
      if (panel) {
        panel->ClearMarkers();
        panel->SetMarkerB(markerAOffset_);
        panel->SetMarkerA(knob);
      }
      markerAOffset_ = knob;
      segmentSet_ = true;
    } else if (panel) {
      panel->ShowTooltipLine(20);
    }
  } else {
    a_ = b_ = -1;
    segmentSet_ = false;
    markerAOffset_ = 0;
    if (panel) panel->ClearMarkers();
  }
  if (panel) panel->DrawPositionKnob(lastSliderPosition_ < 0 ? 0 : lastSliderPosition_);
}

int CHddPlayer::CurrentSecond() const {
  if (!deps_.source) return 0;
  return deps_.source->CurrentSecond(std::clamp(selected_, 0, kChannelCount - 1) / 4);
}

int CHddPlayer::EventLength() const { return deps_.source ? deps_.source->EventLength() : 0; }

CivilTime CHddPlayer::GetPlaybackTime() const {
  if (!deps_.source) return {};
  const int index = CurrentSecond();
  // A half-rate index second holds two seconds of recording.
  int64_t wall = static_cast<int64_t>(index) * (halfRate_ ? 2 : 1);
  if (const int32_t* gaps = deps_.source->SegmentGaps()) {
    const int pairs = std::min(gaps[0] - 1, 900);
    // Continuation lengths are counted in index seconds, like `index`.
    for (int k = pairs; k >= 1; --k) {
      if (index >= gaps[900 + k]) {
        wall += gaps[k];
        break;
      }
    }
  }
  const FileTime64 start = FileTimeFromCivil(deps_.source->EventStartTime());
  return CivilFromFileTime(FileTimeAddMs64(start, wall * 1000));
}

CivilTime CHddPlayer::GetSegmentStartTime() const {
  if (!deps_.source) return {};
  const FileTime64 start = FileTimeFromCivil(deps_.source->EventStartTime());
  const int64_t a = std::max(a_, 0) * static_cast<int64_t>(halfRate_ ? 2 : 1);
  return CivilFromFileTime(FileTimeAddMs64(start, a * 1000));
}

void CHddPlayer::DrawPanelText(bool force) {
  if (!deps_.panel) return;
  const int s = CurrentSecond();
  const float speed = speed_;
  if (!force && s == lastPanelSecond_ && speed == lastPanelSpeed_ && !halfRate_) return;
  deps_.panel->DrawTimeAndSpeed(GetPlaybackTime(), speed);
  lastPanelSecond_ = s;
  lastPanelSpeed_ = speed;
}

void CHddPlayer::UpdateSlider(int second, bool force) {
  if (!deps_.panel) return;
  int length = EventLength() - 1;
  if (EventLength() < 2) length = 1;
  const int position = static_cast<int>(static_cast<int64_t>(second) * deps_.panel->SliderRange() / length);
  if (force || position != lastSliderPosition_) {
    deps_.panel->DrawPositionKnob(position);
    lastSliderPosition_ = position;
  }
}

void CHddPlayer::StopTimer() {
  playing_ = false;
  if (deps_.timer) deps_.timer->Stop();
  timerArmed_ = false;
}

void CHddPlayer::Shutdown() {
  StopTimer();
  // Waits for a tick, seek or step in progress to finish.
  std::lock_guard<std::recursive_mutex> guard(seekTickLock_);
  opened_ = false;
}

void CHddPlayer::FrameSize(int ch, int& width, int& height) const {
  width = height = 0;
  if (!deps_.source || ch < 0 || ch >= kChannelCount || !deps_.source->HasVideo(ch)) return;
  width = deps_.source->FrameWidth(ch);
  height = deps_.source->FrameHeight(ch);
}

}  // namespace player
