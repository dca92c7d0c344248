/*
 * Allocates the playback buffers once without throwing: a failed allocation leaves a null pointer
 * and Ready() false, so callers test Ready() before using a pointer.
 */
#include "player/playback/frame_buffers.h"

#include <cstring>
#include <new>

namespace player {

FrameBuffers::FrameBuffers() {
  bool ok = true;
  for (int ch = 0; ch < kChannelCount; ++ch) {
    compressed_[ch].reset(new (std::nothrow) uint8_t[kCompressedFrameBytes]());
    // Left uninitialised, since ResetDecoded() fills it below.
    decoded_[ch].reset(new (std::nothrow) uint8_t[kDecodedFrameBytes]);
    ok = ok && compressed_[ch] && decoded_[ch];
  }
  conversion_.reset(new (std::nothrow) uint8_t[kDecodedFrameBytes]());
  audioIn_.reset(new (std::nothrow) uint8_t[kAudioInputBytes]());
  audioOut_.reset(new (std::nothrow) uint8_t[kAudioOutputBytes]());
  ready_ = ok && conversion_ && audioIn_ && audioOut_;
  if (ready_) ResetDecoded();
}

void FrameBuffers::ResetDecoded() {
  const uint8_t pattern[4] = {0x0F, 0x6C, 0x0F, 0x9E};
  for (auto& buffer : decoded_) {
    if (!buffer) continue;
    // Needs kDecodedFrameBytes to be a multiple of 4, or the last copy would overrun the buffer.
    for (size_t i = 0; i < kDecodedFrameBytes; i += 4) std::memcpy(buffer.get() + i, pattern, 4);
  }
}

}  // namespace player
