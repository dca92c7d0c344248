// What a playback engine is given besides its source: the decoders, tile
// output and timer of its own, and the audio path, panel and frame buffers
// that both engines share (CPlaybackContext::SharedServices fills the
// context's part).
#pragma once

#include <atomic>

#include "player/playback/frame_buffers.h"
#include "player/playback/playback_seams.h"
#include "player/playback/wave_out_player.h"

namespace player {

class ChannelWorkers;

struct EngineServices {
  // Each engine's own.
  IChannelDecoders* decoders = nullptr;
  ITileOutput* output = nullptr;
  IPlaybackTimer* timer = nullptr;
  // Shared by both engines.
  IAudioBlockDecoder* audioDecoder = nullptr;
  IPlayerPanel* panel = nullptr;
  CWaveOutPlayer* waveOut = nullptr;
  FrameBuffers* buffers = nullptr;
  const std::atomic<bool>* soundOff = nullptr;  // null: sound on
  // Threads that decode a tick's channels side by side; null: one after
  // another on the tick's thread.
  ChannelWorkers* workers = nullptr;
};

}  // namespace player
