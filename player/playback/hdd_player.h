// CHddPlayer: plays one recording event of a recorder disk, second by second,
// in the tiles of the video window, driven by a periodic timer.
#pragma once

#include <array>
#include <atomic>
#include <mutex>

#include "player/playback/disk_event_source.h"
#include "player/playback/frame_buffers.h"
#include "player/playback/playback_seams.h"
#include "player/playback/video_engine.h"
#include "player/playback/wave_out_player.h"

namespace player {

// windows.h maps OpenEvent to OpenEventA; the engine's OpenEvent is its own.
#ifdef OpenEvent
#undef OpenEvent
#endif

struct HddPlayerDeps {
  IDiskEventSource* source = nullptr;
  IChannelDecoders* decoders = nullptr;
  IAudioBlockDecoder* audioDecoder = nullptr;
  ITileOutput* output = nullptr;
  IPlayerPanel* panel = nullptr;
  IPlaybackTimer* timer = nullptr;
  CWaveOutPlayer* waveOut = nullptr;
  FrameBuffers* buffers = nullptr;
  const std::atomic<bool>* soundOff = nullptr;  // null: sound on
  std::atomic<int>* tickCounter = nullptr;      // the context's counter; null: own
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
  void SetLayout(LayoutKind kind) override;
  void ResetLayout(LayoutKind kind);
  void ComputeTileRects() override;
  void Repaint() override;
  int DrawTile(int channel, const uint8_t* frame, int width, int height);
  bool SeekToSecond(int second, bool draw, bool moveSlider);
  void Play();
  void PlayReverse();
  void Pause();
  bool StepForward();
  void StepBackward();
  void Faster();
  void Slower();
  void GoToBegin();
  void GoToEnd();
  void ToggleSegment();
  int CurrentSecond() const;
  int EventLength() const;
  CivilTime GetPlaybackTime() const;
  CivilTime GetSegmentStartTime() const;
  void DrawPanelText(bool force);
  void UpdateSlider(int second, bool force);
  // The timer callback.
  void OnTick();
  // Stops the timer and waits until no tick runs; then closing the disk or
  // the wave-out player is safe.
  void StopTimer();
  void Shutdown();

  bool IsPlaying() const { return playing_; }
  bool IsReverse() const { return reverse_; }
  bool IsOpened() const override { return opened_; }
  bool IsExporting() const override { return exporting_; }
  void SetExporting(bool on) { exporting_ = on; }
  bool SegmentSet() const { return segmentSet_; }
  int SegmentA() const { return a_; }
  int SegmentB() const { return b_; }
  float Speed() const { return speed_; }
  float Fps() const { return fps_; }
  float Rate() const { return rate_; }
  bool HalfRate() const { return halfRate_; }
  LayoutKind Layout() const override { return layout_; }
  int Cells() const override { return cells_; }
  int PageStart() const override { return pageStart_; }
  int Selected() const override { return selected_; }
  bool Present(int ch) const override { return ch >= 0 && ch < kChannelCount && presence_[ch]; }
  const TileRects& Tiles() const override { return tiles_; }
  int WindowWidth() const { return windowWidth_; }
  int WindowHeight() const { return windowHeight_; }
  // Picture size of a channel as the disk reports it (0 x 0 when unknown).
  void FrameSize(int ch, int& width, int& height) const;
  void SetUseDirectDraw(bool on) { useDirectDraw_ = on; }
  FrameBuffers& Buffers() { return *deps_.buffers; }
  // Timer period for a rate, never 0.
  static unsigned PeriodForRate(float rate);

 private:
  bool SeekLocked(int second, bool draw, bool moveSlider);
  void ArmTimer(float rate, bool pauseAndReset);
  float ForwardRate() const;
  void ResumeAs(bool wasPlaying, bool wasReverse);
  void DecodeAndMaybeDraw(int channel, const uint8_t* data, uint32_t length, bool draw);
  void PlayAudio();
  bool OnPage(int channel) const { return TileOfChannel(channel, pageStart_, cells_) >= 0; }
  std::atomic<int>& TickCounter();

  HddPlayerDeps deps_;
  std::recursive_mutex drawLock_;
  std::recursive_mutex seekTickLock_;
  TileRects tiles_{};
  std::atomic<float> speed_{1.0f};
  float rate_ = 0.0f;
  float fps_ = kDefaultFps;
  std::atomic<bool> exporting_{false};
  std::atomic<bool> segmentSet_{false};
  std::atomic<bool> playing_{false};
  std::atomic<bool> opened_{false};
  std::atomic<bool> reverse_{false};
  std::array<bool, kChannelCount> presence_{};
  bool halfRate_ = false;
  LayoutKind layout_ = LayoutKind::Four;
  bool timerArmed_ = false;
  int windowWidth_ = 0;
  int windowHeight_ = 0;
  int a_ = -1;
  int b_ = -1;
  bool useDirectDraw_ = true;
  int selected_ = 0;
  int pageStart_ = 0;
  int cells_ = 4;
  int markerAOffset_ = 0;
  int lastReverseSecond_ = -1;
  int lastFastSecond_ = -1;
  int lastSliderPosition_ = -1;
  int lastPanelSecond_ = -1;
  float lastPanelSpeed_ = 0.0f;
  std::atomic<int> ownTickCounter_{0};
};

}  // namespace player
