// The engines' per-channel decoders over CVideoDecoder: MPEG-4 in, YUY2 out
// (Windows build only).
#pragma once

#include <array>
#include <memory>

#include "player/playback/playback_seams.h"
#include "storage/video_decoder.h"

namespace player {

class ChannelVideoDecoders : public IChannelDecoders {
 public:
  ChannelVideoDecoders();
  bool Open(int channel, int width, int height) override;
  void Close(int channel) override;
  bool Decode(int channel, const uint8_t* data, size_t length, uint8_t* out, size_t outCapacity, int width,
              int height) override;

 private:
  std::array<std::unique_ptr<storage::CVideoDecoder>, kChannelCount> decoders_;
};

}  // namespace player
