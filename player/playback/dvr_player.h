// CDvrPlayer: plays one hour of a backup folder of hourly record files,
// synchronised by a playback clock.
#pragma once

#include <array>
#include <atomic>
#include <mutex>
#include <string>

#include "player/playback/frame_buffers.h"
#include "player/playback/playback_seams.h"
#include "player/playback/video_engine.h"
#include "player/playback/record_folder_source.h"
#include "player/playback/wave_out_player.h"

namespace player {

struct DvrPlayerDeps {
  IRecordFolderSource* source = nullptr;
  IChannelDecoders* decoders = nullptr;
  IAudioBlockDecoder* audioDecoder = nullptr;
  ITileOutput* output = nullptr;
  IPlayerPanel* panel = nullptr;
  IPlaybackTimer* timer = nullptr;
  CWaveOutPlayer* waveOut = nullptr;
  FrameBuffers* buffers = nullptr;
  const std::atomic<bool>* soundOff = nullptr;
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
  void SetLayout(LayoutKind kind) override;
  void ComputeTileRects() override;
  void Repaint() override;
  int DrawTile(int channel, const uint8_t* frame, int width, int height);
  void DrawPanelText(bool force);
  void SeekToTime(int64_t deltaMs, bool moveSlider);
  void SeekToAbsolute(FileTime64 t, bool moveSlider);
  void Play();
  void PlayReverse();
  void Pause();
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
  void Shutdown();
  void CloseAll();

  bool IsPlaying() const { return playing_; }
  bool IsReverse() const { return reverse_; }
  bool IsStepping() const { return step_; }
  bool IsOpened() const override { return opened_; }
  bool IsExporting() const override { return exporting_; }
  void SetExporting(bool on) { exporting_ = on; }
  bool SegmentSet() const { return segmentSet_; }
  bool HasA() const { return hasA_; }
  FileTime64 SegmentA() const { return a_; }
  FileTime64 SegmentB() const { return b_; }
  FileTime64 Clock() const { return clock_; }
  FileTime64 FirstTime() const { return firstTime_; }
  FileTime64 LastTime() const { return lastTime_; }
  float Speed() const { return speed_; }
  float Rate() const { return rate_; }
  LayoutKind Layout() const override { return layout_; }
  int Cells() const override { return cells_; }
  int PageStart() const override { return pageStart_; }
  int Selected() const override { return selected_; }
  bool Present(int ch) const override { return ch >= 0 && ch < kChannelCount && presence_[ch]; }
  const PlayerFrame& LastFrame(int ch) const { return frames_[ch]; }
  const TileRects& Tiles() const override { return tiles_; }
  int WindowWidth() const { return windowWidth_; }
  int WindowHeight() const { return windowHeight_; }
  const std::string& RootFolder() const { return root_; }
  FrameBuffers& Buffers() { return *deps_.buffers; }
  static unsigned PeriodForRate(float rate);

 private:
  bool OpenChannel(int channel, const std::string& path);
  void SeekLocked(int64_t deltaMs, bool moveSlider);
  void ArmTimer(float rate);
  void DecodeAndDraw(int channel);
  void PlayAudioRecord(int channel);
  template <typename F>
  void ForVisiblePresent(F f) const;
  FileTime64 EarliestFirstTime() const;
  FileTime64 LatestLastTime() const;
  FileTime64 NextFrameTime(bool reverse) const;
  FileTime64 LatestFrameTime() const;
  void ResetFrame(int channel);

  DvrPlayerDeps deps_;
  std::recursive_mutex drawLock_;
  std::recursive_mutex seekTickLock_;
  std::string root_;
  std::atomic<bool> exporting_{false};
  std::atomic<bool> segmentSet_{false};
  std::atomic<bool> playing_{false};
  std::atomic<bool> opened_{false};
  std::atomic<bool> reverse_{false};
  std::array<bool, kChannelCount> presence_{};
  LayoutKind layout_ = LayoutKind::Four;
  int windowWidth_ = 0;
  int windowHeight_ = 0;
  std::atomic<float> speed_{1.0f};
  TileRects tiles_{};
  std::array<PlayerFrame, kChannelCount> frames_{};
  FileTime64 clock_ = 0;
  FileTime64 firstTime_ = 0;
  FileTime64 lastTime_ = 0;
  FileTime64 a_ = 0;
  FileTime64 b_ = 0;
  bool hasA_ = false;
  bool hasB_ = false;
  float rate_ = 0.0f;
  bool timerArmed_ = false;
  std::array<bool, kChannelCount> pending_{};
  std::atomic<bool> step_{false};
  int cells_ = 4;
  int selected_ = -1;
  int pageStart_ = 0;
  int lastSliderPosition_ = -1;
  FileTime64 lastPanelClock_ = 0;
  float lastPanelSpeed_ = 0.0f;
  bool panelDrawn_ = false;
  int markerAOffset_ = 0;
};

}  // namespace player
