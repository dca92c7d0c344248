// CPlaybackContext: the player's program-wide playback state shared by both
// engines, the main window and the exporters.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "player/playback/channel_workers.h"
#include "player/playback/compose_view.h"
#include "player/playback/engine_services.h"
#include "player/playback/frame_buffers.h"
#include "player/playback/video_engine.h"
#include "player/playback/wave_out_player.h"

namespace player {

class CPlaybackContext {
 public:
  explicit CPlaybackContext(std::unique_ptr<IWaveOutDevice> waveDevice);
  CPlaybackContext(const CPlaybackContext&) = delete;
  CPlaybackContext& operator=(const CPlaybackContext&) = delete;

  // False when the start-up allocation failed: playback stays disabled.
  bool Ready() const { return buffers_.Ready(); }
  void ResetDecodedBuffers() { buffers_.ResetDecoded(); }

  // The engine that plays `source` (RecorderDisk or RecordFolder); the
  // program registers both once. Unknown sources have none.
  void SetEngine(ActiveSource source, IVideoEngine* engine);
  IVideoEngine* Engine(ActiveSource source) const;
  IVideoEngine* ActiveEngine() const { return Engine(Source()); }

  // The part of the engines' services the context owns: wave-out, frame
  // buffers, the sound-off flag and the decoding threads (one engine plays
  // at a time).
  EngineServices SharedServices();

  // Stops every registered engine: each is paused, then its timer stopped
  // and its lock taken (no tick runs any more), before wave-out and the disk
  // are closed.
  void StopAll(const std::function<void()>& closeDisk);

  // Writes the visible tiles of the engine of `source` into `image`.
  // Returns false (image unwritten) for an unknown source or a failure.
  bool ComposeView(ActiveSource source, std::vector<uint8_t>& image, int& width, int& height, uint32_t fillRgb);

  FrameBuffers& Buffers() { return buffers_; }
  CWaveOutPlayer& WaveOut() { return waveOut_; }
  std::atomic<bool>& SoundOff() { return soundOff_; }
  std::atomic<int>& TickCounter() { return tickCounter_; }
  std::atomic<bool>& FullScreen() { return fullScreen_; }
  ActiveSource Source() const { return source_; }
  void SetSource(ActiveSource s) { source_ = s; }
  std::string& ProgramFolder() { return programFolder_; }

 private:
  std::string programFolder_;
  FrameBuffers buffers_;
  std::atomic<ActiveSource> source_{ActiveSource::None};
  CWaveOutPlayer waveOut_;
  std::atomic<bool> soundOff_{false};
  std::atomic<bool> fullScreen_{false};
  std::atomic<int> tickCounter_{0};
  ChannelWorkers workers_;
  IVideoEngine* diskEngine_ = nullptr;
  IVideoEngine* folderEngine_ = nullptr;
};

}  // namespace player
