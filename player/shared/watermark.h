// CWatermark: the fragile block watermark of saved BMP pictures.
//
// Every 8 x 8 block of a 24- or 32-bit picture gets a 64-cell signature: the
// mean and the standard deviation of the upper bits of its red bytes, written
// as two runs of 8 bits and scrambled by a fixed permutation. Each signature
// cell is stored in the marked bit (below the sampled bits) of the red byte of
// one pixel of the same block, so marking never changes the statistics and
// any later edit that changes them, or the marked bits, breaks the match.
//
// The constants are shared by every program that embeds or checks: pictures
// already saved depend on them, so they must never change.
#pragma once

#include <cstdint>

#include "player/shared/dib_image.h"

namespace player {

class CWatermark : public CDibImage {
 public:
  static constexpr int kSampledBits = 5;          // S: samples are red >> (8 - S)
  static constexpr int kMeanRunStart = 8;         // cells 8..15 carry the mean
  static constexpr int kDeviationRunStart = 40;   // cells 40..47 carry the deviation
  static constexpr int kPermutationStart = 0x2B;  // P0
  static constexpr uint8_t kMarkedBit = 0x01;     // bit 0 of the red byte
  static constexpr uint8_t kUnusedCell = 2;
  static constexpr int kBlockSide = 8;
  static constexpr int kBlockPixels = kBlockSide * kBlockSide;

  CWatermark();
  ~CWatermark() override;

  void Reset();
  // Copies `header` and the pixels it describes; the caller's picture is never changed.
  void Attach(const player::DibInfoHeader& header, const uint8_t* pixels);
  void CopyBits(const uint8_t* pixels);
  void FreeBits();

  // Marks the copy. False (nothing changed) when there is no copy, the
  // picture is not 24 or 32 bits, or a side is not a multiple of 8.
  bool Embed();
  // Checks the copy block by block, painting altered blocks (white inside a
  // black ring) and setting the tampered flag. False when refused as Embed is,
  // or for an empty picture.
  bool Verify();
  bool IsTampered() const { return tampered_ != 0; }

  // Whether pictures of this bit count can carry the watermark.
  static bool SupportsBitCount(int bitCount) { return bitCount == 24 || bitCount == 32; }

  static int BlockMean(const uint8_t* samples);
  static int BlockStdDev(const uint8_t* samples, int mean);
  static int NextPermutationIndex(int index);

 private:
  enum class Walk { kEmbed, kVerify };
  bool WalkBlocks(Walk walk);
  void GetBlockPixels(uint8_t* start, uint64_t stride, int bytesPerPixel);
  void BuildSignature();
  void SampleBlock();
  void PermuteSignature(int start);
  void EmbedBlock();
  void VerifyBlock(int bytesPerPixel);

  uint8_t signature_[kBlockPixels] = {};
  uint8_t* blockPixels_[kBlockPixels] = {};
  uint8_t samples_[kBlockPixels] = {};
  int tampered_ = 0;
};

}  // namespace player
