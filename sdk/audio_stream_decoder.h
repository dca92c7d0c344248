// The session's decoder of G.721 audio packets (kind 1): two 4-bit codes per
// byte, least significant bits first, each decoded to one 16-bit sample.
#pragma once

#include <cstddef>
#include <cstdint>

#include "sdk/g721_decoder.h"

namespace sdk {

class CAudioStreamDecoder {
 public:
  static constexpr int kKindG721 = 1;

  // Kind 1 at any rate: the G.721 state starts afresh and the decoder opens.
  bool Init(int kind, int rate);
  // Decodes bytes of data into samples (room for capacityBytes bytes);
  // lengthOut receives the bytes written (4 per data byte). False when not
  // open, without data, or when the result would not fit.
  bool Decode(const uint8_t* data, size_t bytes, int16_t* samples, size_t capacityBytes, size_t& lengthOut);
  void Close();
  bool IsOpen() const { return open_; }

  // The next `bits` bits of the stream, least significant first; a new data
  // byte goes in above the bits left over when too few remain.
  uint32_t ReadBits(int bits, const uint8_t* data, size_t& position);

 private:
  int kind_ = 0;
  int rate_ = 0;
  bool open_ = false;
  G721State state_;
  uint32_t bitBuffer_ = 0;
  int bitCount_ = 0;
};

}  // namespace sdk
