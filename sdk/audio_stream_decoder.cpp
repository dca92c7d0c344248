/*
 * Turns packets of 4-bit G.721 codes into 16-bit samples. Decode draws each code through ReadBits
 * and hands it to G721Decode with state_, which carries over from packet to packet until Init or
 * Close resets it.
 */
#include "sdk/audio_stream_decoder.h"

namespace sdk {

bool CAudioStreamDecoder::Init(int kind, int rate) {
  if (kind != kKindG721) return false;
  kind_ = kind;
  rate_ = rate;
  state_ = G721State();
  bitBuffer_ = 0;
  bitCount_ = 0;
  open_ = true;
  return true;
}

void CAudioStreamDecoder::Close() {
  state_ = G721State();
  bitBuffer_ = 0;
  bitCount_ = 0;
  open_ = false;
}

uint32_t CAudioStreamDecoder::ReadBits(int bits, const uint8_t* data, size_t& position) {
  if (bitCount_ < bits) {
    bitBuffer_ |= uint32_t(data[position++]) << bitCount_;
    bitCount_ += 8;
  }
  // The low bits leave first: byte 0x2F gives 0xF, then 0x2.
  const uint32_t value = bitBuffer_ & ((1u << bits) - 1);
  bitBuffer_ >>= bits;
  bitCount_ -= bits;
  return value;
}

bool CAudioStreamDecoder::Decode(const uint8_t* data, size_t bytes, int16_t* samples, size_t capacityBytes,
                                 size_t& lengthOut) {
  lengthOut = 0;
  // Dividing the capacity avoids an overflow of bytes * 4; 160 bytes need room for 640.
  if (!open_ || data == nullptr || bytes == 0 || bytes > capacityBytes / 4) return false;
  size_t position = 0;
  const size_t count = bytes * 2;
  for (size_t k = 0; k < count; ++k) {
    int sample = G721Decode(int(ReadBits(4, data, position)), G721Output::kLinear, state_);
    if (sample > 32767) sample = 32767;
    if (sample < -32768) sample = -32768;
    samples[k] = int16_t(sample);
  }
  lengthOut = count * 2;
  return true;
}

}  // namespace sdk
