// The per-channel frame buffers both playback engines decode into.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "player/playback/playback_seams.h"

namespace player {

class FrameBuffers {
 public:
  // Allocates everything; Ready() tells whether that worked.
  FrameBuffers();
  FrameBuffers(const FrameBuffers&) = delete;
  FrameBuffers& operator=(const FrameBuffers&) = delete;

  bool Ready() const { return ready_; }
  // The picture of a channel without a frame: near-black YUY2.
  void ResetDecoded();

  uint8_t* Compressed(int ch) { return compressed_[ch].get(); }
  uint8_t* Decoded(int ch) { return decoded_[ch].get(); }
  const uint8_t* Decoded(int ch) const { return decoded_[ch].get(); }
  uint8_t* Conversion() { return conversion_.get(); }
  uint8_t* AudioInput() { return audioIn_.get(); }
  uint8_t* AudioOutput() { return audioOut_.get(); }

  static constexpr uint32_t kEmptyPattern = 0x9E0F6C0F;

 private:
  bool ready_ = false;
  std::array<std::unique_ptr<uint8_t[]>, kChannelCount> compressed_;
  std::array<std::unique_ptr<uint8_t[]>, kChannelCount> decoded_;
  std::unique_ptr<uint8_t[]> conversion_;
  std::unique_ptr<uint8_t[]> audioIn_;
  std::unique_ptr<uint8_t[]> audioOut_;
};

}  // namespace player
