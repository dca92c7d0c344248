// The player's playback objects, built on first use in a fixed order (no
// static initialisation order across files): the context, the disk database,
// both engines with their sources, decoders, tile outputs and timers.
#pragma once

#include <windows.h>

#include "player/playback/dvr_player.h"
#include "player/playback/hdd_player.h"
#include "player/playback/playback_context.h"
#include "storage/disk_database.h"

namespace player {

// Panel calls of the engines go here until the main window binds its own.
class ForwardingPanel : public IPlayerPanel {
 public:
  void Bind(IPlayerPanel* target) { target_ = target; }
  void DrawTimeAndSpeed(const storage::SystemTime& t, float s) override {
    if (target_) target_->DrawTimeAndSpeed(t, s);
  }
  int SliderRange() const override { return target_ ? target_->SliderRange() : 1; }
  void DrawPositionKnob(int p) override {
    if (target_) target_->DrawPositionKnob(p);
  }
  int GetKnobOffset() const override { return target_ ? target_->GetKnobOffset() : 0; }
  void SetMarkerA(int o) override {
    if (target_) target_->SetMarkerA(o);
  }
  void SetMarkerB(int o) override {
    if (target_) target_->SetMarkerB(o);
  }
  void ClearMarkers() override {
    if (target_) target_->ClearMarkers();
  }
  void ShowTooltipLine(int line) override {
    if (target_) target_->ShowTooltipLine(line);
  }

 private:
  IPlayerPanel* target_ = nullptr;
};

struct PlayerPlayback;

// Built on the first call; false from Ready() when the start-up allocations
// failed (playback then stays disabled).
PlayerPlayback& ThePlayerPlayback();

struct PlayerPlayback {
  virtual ~PlayerPlayback() = default;
  virtual bool Ready() const = 0;
  virtual CPlaybackContext& Context() = 0;
  virtual storage::CDiskDatabase& Database() = 0;
  virtual CHddPlayer& Hdd() = 0;
  virtual CDvrPlayer& Dvr() = 0;
  virtual ForwardingPanel& Panel() = 0;
  // The window both engines draw into.
  virtual void SetVideoWindow(HWND window) = 0;
  // The engine of the active source, or null.
  virtual IVideoEngine* ActiveEngine() = 0;
  // The engines' sources and decoders, for the exporters and for putting
  // the disk engine back on its event.
  virtual IDiskEventSource& DiskSource() = 0;
  virtual IRecordFolderSource& FolderSource() = 0;
  virtual IChannelDecoders& HddDecoders() = 0;
  virtual IChannelDecoders& DvrDecoders() = 0;
  virtual IAudioBlockDecoder& AudioDecoder() = 0;
  // Stops everything at close: timers, engines, wave-out, disk.
  virtual void StopAll() = 0;
  // The display mode found at start-up; the main window restores it at close.
  virtual int SavedDisplayWidth() const = 0;
  virtual int SavedDisplayHeight() const = 0;
};

}  // namespace player
