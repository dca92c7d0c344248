// IMA ADPCM (IMA/DVI) decoder for the recorder's audio: 255-byte blocks of
// 505 samples (first sample, step index, 504 four-bit codes low nibble first)
// at 8,000 samples per second, to 16-bit PCM.
#pragma once
#include <cstddef>
#include <cstdint>

namespace storage {

constexpr size_t kImaBlockBytes = 255;
constexpr size_t kImaBlockSamples = 505;
constexpr size_t kImaPacketBytes = 4040;  // one second: 8,000 samples

// The IMA step sizes (index 0..88) and the index change of each code's
// magnitude bits; the encoders of the tests use the same tables.
extern const int16_t kImaStepTable[89];
extern const int8_t kImaIndexTable[8];

class CImaAdpcmDecoder {
 public:
  // Decodes n x 16 blocks from src into dst. src holds srcBytes; when it ends
  // inside a block, that block yields its first sample and the codes present
  // (a .dvr audio record of 4,040 bytes gives exactly 8,000 samples).
  // outBytes receives the bytes written. Returns false, writing nothing, when
  // dst (dstBytes) cannot hold the result; n below 1 decodes nothing.
  bool DecodeBlocks(const uint8_t* src, size_t srcBytes, int16_t* dst, size_t dstBytes, size_t& outBytes, int n);

  // An audio packet of the recorder protocol (codec 9): 16 blocks in 4,040
  // bytes (15 whole blocks and a 16th of 424 codes), 8,000 samples. A shorter
  // packet yields the samples its bytes hold; bytes past 4,040 are not read.
  // Returns false, writing nothing, when dst (dstBytes) cannot hold the result.
  bool DecodePacket(const uint8_t* src, size_t srcBytes, int16_t* dst, size_t dstBytes, size_t& outBytes);

  // One IMA step; returns the new predictor.
  int16_t DecodeNibble(uint8_t code);

  int StepIndex() const { return stepIndex_; }
  int Predictor() const { return predictor_; }
  // Sets the state as a block header does; an index above 88 (damaged data)
  // is taken as 88.
  void Reset(int16_t predictor, uint8_t stepIndex);

 private:
  int8_t stepIndex_ = 0;
  int32_t predictor_ = 0;
};

// Samples a decode of n x 16 blocks from srcBytes of input yields.
size_t ImaDecodedSamples(size_t srcBytes, int n);

}  // namespace storage
