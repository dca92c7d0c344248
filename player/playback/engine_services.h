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
};

}  // namespace player
