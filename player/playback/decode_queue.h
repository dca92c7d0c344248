// DecodeQueue: the frames an engine has read for its tiles in one tick, seek
// or step. They are decoded side by side, one job per channel taking that
// channel's frames in reading order (a channel's frames decode on each
// other's references), and only then are the tiles drawn, in reading order,
// on the calling thread: the tile output is one surface.
#pragma once

#include <array>
#include <cstdint>

#include "player/playback/engine_services.h"
#include "player/playback/tile_view.h"

namespace player {

class DecodeQueue {
 public:
  // `services` gives the decoders, frame buffers and worker threads (none:
  // the frames decode one after another on the calling thread).
  DecodeQueue(const EngineServices& services, TileView& view) : services_(services), view_(view) {}

  // A frame of `channel` to decode into its picture buffer; drawn unless
  // `draw` is false. `data` must stay valid until Flush.
  void Add(int channel, const uint8_t* data, uint32_t length, int width, int height, bool draw);
  // The tile of `channel` drawn empty, in its turn.
  void AddEmpty(int channel);
  void Flush();

 private:
  struct Job {
    int channel = 0;
    const uint8_t* data = nullptr;  // null: the tile is drawn empty
    uint32_t length = 0;
    int width = 0;
    int height = 0;
    bool draw = true;
  };
  void Push(const Job& job);

  const EngineServices& services_;
  TileView& view_;
  // A group of four channels may hand over two frames of one channel in a
  // tick; a full queue is flushed before it takes more.
  std::array<Job, 2 * kChannelCount> jobs_{};
  int count_ = 0;
};

}  // namespace player
