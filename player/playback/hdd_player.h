// CHddPlayer: plays one recording event of a recorder disk, second by second,
// in the tiles of the video window, driven by a periodic timer.
#pragma once

#include <array>
#include <atomic>
#include <mutex>

#include "player/playback/decode_queue.h"
#include "player/playback/disk_event_source.h"
#include "player/playback/engine_services.h"
#include "player/playback/segment_markers.h"
#include "player/playback/video_engine.h"

namespace player {

// windows.h maps OpenEvent to OpenEventA; the engine's OpenEvent is its own.
#ifdef OpenEvent
#undef OpenEvent
#endif

struct HddPlayerDeps {
  IDiskEventSource* source = nullptr;
  EngineServices services;
  std::atomic<int>* tickCounter = nullptr;  // the context's counter; null: own
};

class CHddPlayer : public IVideoEngine {
 public:
  static constexpr uint32_t kEmptyColourDDraw = 0x050000;
  static constexpr uint32_t kEmptyColourGdi = 0x1E0000;
  static constexpr float kDefaultFps = 25.0f;

  explicit CHddPlayer(const HddPlayerDeps& deps);
  ~CHddPlayer() override;
  CHddPlayer(const CHddPlayer&) = delete;
  CHddPlayer& operator=(const CHddPlayer&) = delete;

  // 1 when the event was selected and shown, 0 otherwise.
  int OpenEvent(int eventIndex);
  bool SelectChannel(int channel) override;
  bool SelectOnPage(int channel) override;
  void SetLayout(LayoutKind kind) override;
  void ResetLayout(LayoutKind kind);
  void ComputeTileRects() override;
  void Repaint() override;
  bool SeekToSecond(int second, bool draw, bool moveSlider);
  void Play();
  void PlayReverse();
  void Pause() override;
  bool StepForward();
  void StepBackward();
  void Faster();
  void Slower();
  void GoToBegin();
  void GoToEnd();
  void ToggleSegment();
  int CurrentSecond() const;
  int EventLength() const;
  // Wall-clock time of the current second, and of the segment's start (the
  // exports are named after it): the event's start plus the recorded
  // seconds before it and the gaps between the event's pieces.
  storage::SystemTime GetPlaybackTime() const;
  storage::SystemTime GetSegmentStartTime() const;
  void DrawPanelText(bool force);
  void UpdateSlider(int second, bool force);
  // The timer callback.
  void OnTick();
  // Stops the timer and waits until no tick runs; then closing the disk or
  // the wave-out player is safe.
  void StopTimer();
  void Shutdown() override;

  bool IsPlaying() const { return playing_; }
  bool IsReverse() const { return reverse_; }
  bool IsOpened() const override { return opened_; }
  bool IsExporting() const override { return exporting_; }
  void SetExporting(bool on) { exporting_ = on; }
  // The segment and the event's rate are read under the seek-and-tick lock,
  // as the timer's ticks use them.
  bool SegmentSet() const {
    return Locked([this] { return segment_.IsSet(); });
  }
  // -1 when unset.
  int SegmentA() const {
    return Locked([this] { return segment_.HasA() ? segment_.A() : -1; });
  }
  int SegmentB() const {
    return Locked([this] { return segment_.HasB() ? segment_.B() : -1; });
  }
  float Speed() const { return speed_; }
  float Fps() const {
    return Locked([this] { return fps_; });
  }
  float Rate() const { return rate_; }
  bool HalfRate() const {
    return Locked([this] { return halfRate_; });
  }
  const TileView& View() const override { return view_; }
  bool Present(int ch) const override { return ch >= 0 && ch < kChannelCount && presence_[ch]; }
  // The decoded picture at the size the disk reports; nothing for a channel
  // without video.
  TilePicture Picture(int ch) const override;
  storage::SystemTime ShownTime() const override { return GetPlaybackTime(); }
  // DirectDraw output (the default) and GDI output fill empty tiles with
  // different colours.
  void SetUseDirectDraw(bool on);
  FrameBuffers& Buffers() { return *services_.buffers; }
  // Timer period for a rate, never 0.
  static unsigned PeriodForRate(float rate);

 private:
  template <typename F>
  auto Locked(F f) const -> decltype(f()) {
    std::lock_guard<std::recursive_mutex> guard(seekTickLock_);
    return f();
  }
  bool SeekLocked(int second, bool draw, bool moveSlider);
  void ResyncLocked(int second);
  storage::SystemTime TimeOfIndexSecond(int index) const;
  // (Re-)arms the timer on the user's side; a tick never does, since
  // stopping the timer waits for the tick.
  void ArmTimer(float rate, bool pauseAndReset);
  float ForwardRate() const;
  void ResumeAs(bool wasPlaying, bool wasReverse);
  // Queues the frame of a channel for decoding (queue_), or its empty tile
  // when the picture size is not one the buffers hold.
  void QueueDecode(int channel, const uint8_t* data, uint32_t length, bool draw);
  void PlayAudio();
  std::atomic<int>& TickCounter();

  IDiskEventSource* source_;
  EngineServices services_;
  std::atomic<int>* tickCounter_;
  mutable std::recursive_mutex seekTickLock_;
  TileView view_;
  DecodeQueue queue_;
  std::atomic<float> speed_{1.0f};
  // The timer's state, changed only under timerLock_ (never taken in a tick).
  std::mutex timerLock_;
  std::atomic<float> rate_{0.0f};
  std::atomic<bool> timerArmed_{false};
  float fps_ = kDefaultFps;
  std::atomic<bool> exporting_{false};
  SegmentMarkers<int> segment_;
  std::atomic<bool> playing_{false};
  std::atomic<bool> opened_{false};
  std::atomic<bool> reverse_{false};
  std::array<bool, kChannelCount> presence_{};
  bool halfRate_ = false;
  bool keyFramesDue_ = false;  // the next forward read takes key frames only
  int lastReverseSecond_ = -1;
  int lastFastSecond_ = -1;
  int lastSliderPosition_ = -1;
  int lastPanelSecond_ = -1;
  float lastPanelSpeed_ = 0.0f;
  std::atomic<int> ownTickCounter_{0};
};

}  // namespace player
