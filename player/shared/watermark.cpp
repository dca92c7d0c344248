/*
 * Works on its own copy of a picture, block by block, either storing each block's signature in its
 * red bytes or comparing it with what is stored there. Attach supplies the copy and must come
 * before Embed or Verify. Both share WalkBlocks, where GetBlockPixels, BuildSignature and then the
 * embed or verify step must run in that order, since they hand over pointers, samples and
 * signature through members.
 */
#include "player/shared/watermark.h"

#include <cstring>
#include <utility>

namespace player {

CWatermark::CWatermark() { Reset(); }

CWatermark::~CWatermark() { FreeBits(); }

void CWatermark::Reset() {
  tampered_ = 0;
  for (auto& pointer : blockPixels_) pointer = nullptr;
}

void CWatermark::Attach(const player::DibInfoHeader& header, const uint8_t* pixels) {
  Reset();
  DibInfo info;
  info.header = header;
  // The header goes in first, because CopyBits works out the size of its copy from info_.
  SetData(std::move(info), {});
  CopyBits(pixels);
}

void CWatermark::CopyBits(const uint8_t* pixels) {
  const player::DibInfoHeader header = info_.header;
  const uint64_t size = player::DibImageSize(header.biWidth, header.biHeight, header.biBitCount);
  std::vector<uint8_t> copy;
  // Null pixels or a size over the limit leave the copy empty. The copying is done before the lock
  // is taken, which then covers only the swap.
  if (pixels && size <= player::kMaxPixelBytes) copy.assign(pixels, pixels + size);
  std::lock_guard<std::mutex> guard(lock_);
  bits_ = std::move(copy);
}

void CWatermark::FreeBits() { Detach(); }

bool CWatermark::Embed() { return WalkBlocks(Walk::kEmbed); }

bool CWatermark::Verify() { return WalkBlocks(Walk::kVerify); }

int CWatermark::BlockMean(const uint8_t* samples) {
  int sum = 0;
  for (int k = 0; k < kBlockPixels; ++k) sum += samples[k];
  // A sum of 96 is a mean of 1.5: (96 + 32) / 64 gives 2.
  return (sum + kBlockPixels / 2) / kBlockPixels;  // half rounds away from zero
}

int CWatermark::BlockStdDev(const uint8_t* samples, int mean) {
  // round(sqrt(q / 64)) with halves away from zero, in integers so every
  // build computes the same value: r is the result when
  // 16 (2r - 1)^2 <= q < 16 (2r + 1)^2.
  int q = 0;
  for (int k = 0; k < kBlockPixels; ++k) q += (samples[k] - mean) * (samples[k] - mean);
  // For q = 64 the test 16 <= 64 raises r to 1, then 144 <= 64 fails, so the deviation is 1.
  int r = 0;
  while (16 * (2 * r + 1) * (2 * r + 1) <= q) ++r;
  return r;
}

int CWatermark::NextPermutationIndex(int index) {
  // Six-bit shift register with feedback from bits 5 and 4 (x^6 + x^5 + 1):
  // from any non-zero start it visits all 63 non-zero indices.
  const int feedback = ((index >> 5) ^ (index >> 4)) & 1;
  // From 0x2B, bits 5 and 4 are 1 and 0, so the feedback is 1 and the next index is 0x17. Index 0
  // would only lead back to itself.
  return ((index << 1) | feedback) & 0x3F;
}

// Stores pointers into bits_, not copies, so later writes change the picture itself; they are
// stale once bits_ is replaced.
void CWatermark::GetBlockPixels(uint8_t* start, uint64_t stride, int bytesPerPixel) {
  for (int i = 0; i < kBlockSide; ++i) {
    for (int j = 0; j < kBlockSide; ++j) {
      blockPixels_[kBlockSide * i + j] = start + i * stride + static_cast<uint64_t>(j) * bytesPerPixel;
    }
  }
}

void CWatermark::SampleBlock() {
  // Byte 2 is red in the DIB's blue, green, red order. A red of 183 becomes 183 >> 3 = 22; samples
  // range from 0 to 31.
  for (int k = 0; k < kBlockPixels; ++k) samples_[k] = static_cast<uint8_t>(blockPixels_[k][2] >> (8 - kSampledBits));
}

void CWatermark::PermuteSignature(int start) {
  if (start == 0) return;
  uint8_t copy[kBlockPixels];
  std::memcpy(copy, signature_, sizeof copy);
  int p = start;
  for (int i = 0; i < kBlockPixels - 1; ++i) {
    p = NextPermutationIndex(p);
    signature_[i] = copy[p];
  }
  // The register never reaches index 0, so that cell is placed last; this way each source cell is
  // used exactly once.
  signature_[kBlockPixels - 1] = copy[0];
}

void CWatermark::BuildSignature() {
  std::memset(signature_, kUnusedCell, sizeof signature_);
  SampleBlock();
  const int mean = BlockMean(samples_);
  const int deviation = BlockStdDev(samples_, mean);
  for (int b = 0; b < 8; ++b) {
    // Highest bit first: a mean of 22 (00010110) fills cells 8 to 15 with 0,0,0,1,0,1,1,0.
    signature_[kMeanRunStart + b] = static_cast<uint8_t>((mean >> (7 - b)) & 1);
    signature_[kDeviationRunStart + b] = static_cast<uint8_t>((deviation >> (7 - b)) & 1);
  }
  PermuteSignature(kPermutationStart);
}

void CWatermark::EmbedBlock() {
  for (int k = 0; k < kBlockPixels; ++k) {
    if (signature_[k] == kUnusedCell) continue;
    uint8_t& red = blockPixels_[k][2];
    const uint8_t bit = signature_[k] ? kMarkedBit : 0;
    if ((red & kMarkedBit) != bit) red = static_cast<uint8_t>((red & ~kMarkedBit) | bit);
  }
}

bool CWatermark::WalkBlocks(Walk walk) {
  if (!HasImage()) return false;
  const player::DibInfoHeader& header = info_.header;
  if (!SupportsBitCount(header.biBitCount)) return false;
  const int64_t width = header.biWidth;
  const int64_t height = header.biHeight;
  // Top-down pictures, which have a negative height, are refused as well.
  if (width <= 0 || height < 0) return false;
  if (width % kBlockSide != 0 || height % kBlockSide != 0) return false;
  if (height == 0) return walk == Walk::kEmbed;  // nothing to mark; nothing checked is not a pass

  const int bytesPerPixel = header.biBitCount / 8;
  const uint64_t stride = player::DibStride(width, header.biBitCount);
  // The block pointers are not checked further on, so the copy must hold every row in full.
  if (bits_.size() < stride * static_cast<uint64_t>(height)) return false;
  const uint64_t rowBytes = static_cast<uint64_t>(width) * bytesPerPixel;
  for (int64_t r = 0; r < height; r += kBlockSide) {
    for (uint64_t c = 0; c < rowBytes; c += uint64_t{kBlockSide} * bytesPerPixel) {
      GetBlockPixels(bits_.data() + static_cast<uint64_t>(r) * stride + c, stride, bytesPerPixel);
      BuildSignature();
      if (walk == Walk::kEmbed) {
        EmbedBlock();
      } else {
        // The signature was taken from this block before VerifyBlock paints over it, and blocks do
        // not overlap, so painting one cannot affect the next.
        VerifyBlock(bytesPerPixel);
      }
    }
  }
  // True means that all blocks were walked, not that they matched: after Verify, ask IsTampered.
  // That flag stays set until Reset or Attach.
  return true;
}

}  // namespace player
