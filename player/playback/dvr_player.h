// CDvrPlayer: plays one hour of a backup folder of hourly record files,
// synchronised by a playback clock.
#pragma once

#include <array>
#include <atomic>
#include <mutex>
#include <string>

#include "player/playback/decode_queue.h"
#include "player/playback/engine_services.h"
#include "player/playback/record_folder_source.h"
#include "player/playback/segment_markers.h"
#include "player/playback/video_engine.h"

namespace player {

struct DvrPlayerDeps {
  IRecordFolderSource* source = nullptr;
  EngineServices services;
};

class CDvrPlayer : public IVideoEngine {
 public:
  static constexpr uint32_t kEmptyColour = 0x640000;
  static constexpr int kFrameRateConstant = 30;
  static constexpr int64_t kGapJumpMs = 5000;

  explicit CDvrPlayer(const DvrPlayerDeps& deps);
  ~CDvrPlayer() override;
  CDvrPlayer(const CDvrPlayer&) = delete;
  CDvrPlayer& operator=(const CDvrPlayer&) = delete;

  bool Open(const std::string& root, int year, int month, int day, int hour);
  bool SelectChannel(int channel) override;
  bool SelectOnPage(int channel) override;
  void SetLayout(LayoutKind kind) override;
  void ComputeTileRects() override;
  void Repaint() override;
  void DrawPanelText(bool force);
  void SeekToTime(int64_t deltaMs, bool moveSlider);
  void SeekToAbsolute(storage::FileTime t, bool moveSlider);
  void Play();
  void PlayReverse();
  void Pause() override;
  void StepForward();
  void StepBackward();
  void Faster();
  void Slower();
  void GoToBegin();
  void GoToEnd();
  void ToggleSegment();
  void UpdateSlider(bool force);
  int64_t Duration();
  int64_t Elapsed();
  void OnTick();
  void StopTimer();
  void Shutdown() override;
  void CloseAll();

  bool IsPlaying() const { return playing_; }
  bool IsReverse() const { return reverse_; }
  bool IsStepping() const { return step_; }
  bool IsOpened() const override { return opened_; }
  bool IsExporting() const override { return exporting_; }
  void SetExporting(bool on) { exporting_ = on; }
  // The clock, its bounds and the segment's ends change in the timer's
  // ticks: they are read under the seek-and-tick lock.
  bool SegmentSet() const {
    return Locked([this] { return segment_.IsSet(); });
  }
  bool HasA() const {
    return Locked([this] { return segment_.HasA(); });
  }
  storage::FileTime SegmentA() const {
    return Locked([this] { return segment_.A(); });
  }
  storage::FileTime SegmentB() const {
    return Locked([this] { return segment_.B(); });
  }
  storage::FileTime Clock() const {
    return Locked([this] { return clock_; });
  }
  storage::FileTime FirstTime() const {
    return Locked([this] { return firstTime_; });
  }
  storage::FileTime LastTime() const {
    return Locked([this] { return lastTime_; });
  }
  float Speed() const { return speed_; }
  float Rate() const { return rate_; }
  const TileView& View() const override { return view_; }
  bool Present(int ch) const override { return ch >= 0 && ch < kChannelCount && presence_[ch]; }
  // The decoded picture at the size of the channel's last record; nothing
  // for a channel without a file.
  TilePicture Picture(int ch) const override;
  storage::SystemTime ShownTime() const override { return storage::FileTimeToSystemTime(Clock()); }
  const PlayerFrame& LastFrame(int ch) const { return frames_[ch]; }
  const std::string& RootFolder() const { return root_; }
  FrameBuffers& Buffers() { return *services_.buffers; }
  static unsigned PeriodForRate(float rate);

 private:
  bool OpenChannel(int channel, const std::string& path);
  void SeekLocked(int64_t deltaMs, bool moveSlider);
  template <typename F>
  auto Locked(F f) const -> decltype(f()) {
    std::lock_guard<std::recursive_mutex> guard(seekTickLock_);
    return f();
  }
  // (Re-)arms the timer for a rate on the user's side; a tick never does,
  // since stopping the timer waits for the tick. `pauseFirst`: pause when
  // the timer must be re-armed.
  void ArmTimer(float rate, bool pauseFirst);
  void StartStep(bool reverse);
  // Resumes play from inside a tick, where the timer runs at the play rate.
  void ResumeLocked(bool reverse);
  // The same where the readers and tiles already stand at the clock.
  void ContinueLocked(bool reverse);
  // Queues the channel's last read frame for decoding and drawing (queue_),
  // or its empty tile when the record's size is not one the buffers hold.
  void QueueDecode(int channel);
  void PlayAudioRecord(int channel);
  template <typename F>
  void ForVisiblePresent(F f) const;
  storage::FileTime EarliestFirstTime() const;
  storage::FileTime LatestLastTime() const;
  storage::FileTime NextFrameTime(bool reverse) const;
  storage::FileTime LatestFrameTime() const;
  void ResetFrame(int channel);
  void DrawEmpty(int channel) { queue_.AddEmpty(channel); }

  IRecordFolderSource* source_;
  EngineServices services_;
  mutable std::recursive_mutex seekTickLock_;
  TileView view_;
  DecodeQueue queue_;
  std::string root_;
  std::atomic<bool> exporting_{false};
  SegmentMarkers<storage::FileTime> segment_;
  std::atomic<bool> playing_{false};
  std::atomic<bool> opened_{false};
  std::atomic<bool> reverse_{false};
  std::array<bool, kChannelCount> presence_{};
  std::atomic<float> speed_{1.0f};
  std::array<PlayerFrame, kChannelCount> frames_{};
  storage::FileTime clock_;
  storage::FileTime firstTime_;
  storage::FileTime lastTime_;
  // The timer's state, changed only under timerLock_ (never taken in a tick).
  std::mutex timerLock_;
  std::atomic<float> rate_{0.0f};
  std::atomic<bool> timerArmed_{false};
  std::array<bool, kChannelCount> pending_{};
  std::atomic<bool> step_{false};
  int lastSliderPosition_ = -1;
  storage::FileTime lastPanelClock_;
  float lastPanelSpeed_ = 0.0f;
  bool panelDrawn_ = false;
};

}  // namespace player
