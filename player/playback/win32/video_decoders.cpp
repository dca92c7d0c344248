/*
 * Each channel owns one decoder object, created up front, and calls reach it by channel number.
 * Decode opens a closed channel itself, so calling Open first is optional; Open on an open channel
 * starts it afresh. A channel number or frame size out of range is refused before a decoder is
 * touched.
 */
#include "player/playback/win32/video_decoders.h"

namespace player {

namespace {
const DWORD kRiff = mmioFOURCC('R', 'I', 'F', 'F');
const DWORD kYuy2 = mmioFOURCC('Y', 'U', 'Y', '2');
}  // namespace

ChannelVideoDecoders::ChannelVideoDecoders() {
  for (auto& d : decoders_) d = std::make_unique<storage::CVideoDecoder>();
}

bool ChannelVideoDecoders::Open(int channel, int width, int height) {
  if (channel < 0 || channel >= kChannelCount || !IsPlayableFrameSize(width, height)) return false;
  storage::CVideoDecoder& d = *decoders_[static_cast<size_t>(channel)];
  d.Close();
  return d.Open(kRiff, storage::CVideoDecoder::XvidInputHeader(width, height), kYuy2) != FALSE;
}

void ChannelVideoDecoders::Close(int channel) {
  if (channel >= 0 && channel < kChannelCount) decoders_[static_cast<size_t>(channel)]->Close();
}

bool ChannelVideoDecoders::Decode(int channel, const uint8_t* data, size_t length, uint8_t* out, size_t outCapacity,
                                  int width, int height) {
  // YUY2 takes 2 bytes a pixel, so a 704 x 576 picture needs 811,008 bytes in out.
  if (channel < 0 || channel >= kChannelCount || !IsPlayableFrameSize(width, height) ||
      static_cast<size_t>(width) * height * 2 > outCapacity)
    return false;
  storage::CVideoDecoder& d = *decoders_[static_cast<size_t>(channel)];
  if (!d.IsOpen() && !Open(channel, width, height)) return false;
  return d.Decode(data, out, width, height, 16, static_cast<DWORD>(length)) != FALSE;
}

}  // namespace player
