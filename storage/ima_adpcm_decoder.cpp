/*
 * Decodes blocks of 4-bit codes to 16-bit PCM, carrying a predictor and a step index from one code
 * to the next. DecodePacket caps the input and hands it to DecodeBlocks, which sizes the result
 * with ImaDecodedSamples, then calls Reset for each block header and DecodeNibble for each code.
 * Since a header replaces the whole state, damage in one block does not reach the next, but codes
 * within a block must be decoded in order.
 */
#include "storage/ima_adpcm_decoder.h"

#include "base/endian.h"

namespace storage {

const int16_t kImaStepTable[89] = {
    7,    8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,   28,
    31,   34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,  118,
    130,  143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,  494,
    544,  598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878, 2066,
    2272, 2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845, 8630,
    9493, 10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
const int8_t kImaIndexTable[8] = {-1, -1, -1, -1, 2, 4, 6, 8};

// The block's step-index byte is signed: 128 to 255 are negative and clamp to 0.
void CImaAdpcmDecoder::Reset(int16_t predictor, uint8_t stepIndex) {
  predictor_ = predictor;
  // As a signed byte 200 is -56 and becomes 0, while 100 stays positive and becomes 88.
  const int index = int8_t(stepIndex);
  stepIndex_ = int8_t(index < 0 ? 0 : index > 88 ? 88 : index);
}

int16_t CImaAdpcmDecoder::DecodeNibble(uint8_t code) {
  const int step = kImaStepTable[stepIndex_];
  // Each shift truncates on its own, so the sum must not be folded into one multiplication. With
  // step 7 and code 7 the parts are 0 + 1 + 3 + 7 = 11, while 7.5 x 7 / 4 would give 13.
  int diff = step >> 3;
  if (code & 1) diff += step >> 2;
  if (code & 2) diff += step >> 1;
  if (code & 4) diff += step;
  predictor_ += (code & 8) ? -diff : diff;
  // The 32-bit predictor can pass the 16-bit range without overflowing; the limited value is what
  // the next code builds on.
  if (predictor_ > 32767) predictor_ = 32767;
  if (predictor_ < -32768) predictor_ = -32768;
  // The sign bit is masked off, so only the magnitude moves the step: 0 to 3 lower the index by
  // one, 4 to 7 raise it by 2 to 8. The limits keep the next step table lookup in range.
  int index = stepIndex_ + kImaIndexTable[code & 7];
  if (index < 0) index = 0;
  if (index > 88) index = 88;
  stepIndex_ = int8_t(index);
  return int16_t(predictor_);
}

size_t ImaDecodedSamples(size_t srcBytes, int n) {
  if (n < 1) return 0;
  const size_t blocks = size_t(n) * 16;
  size_t samples = 0;
  for (size_t b = 0; b < blocks; ++b) {
    const size_t start = b * kImaBlockBytes;
    // A block counts only if its three header bytes are present. For 4,040 bytes, 15 whole blocks
    // give 7,575 samples and the last 215 bytes give 1 + 212 x 2 = 425.
    if (start + 3 > srcBytes) break;
    const size_t codeBytes = srcBytes - start - 3 < 252 ? srcBytes - start - 3 : 252;
    samples += 1 + codeBytes * 2;
  }
  return samples;
}

bool CImaAdpcmDecoder::DecodeBlocks(const uint8_t* src, size_t srcBytes, int16_t* dst, size_t dstBytes,
                                    size_t& outBytes, int n) {
  outBytes = 0;
  const size_t samples = ImaDecodedSamples(srcBytes, n);
  // This check covers the writes below only while that loop keeps the same stop condition and code
  // count as ImaDecodedSamples.
  if (samples * 2 > dstBytes) return false;
  size_t out = 0;
  for (size_t b = 0; b < size_t(n) * 16; ++b) {
    const size_t start = b * kImaBlockBytes;
    if (start + 3 > srcBytes) break;
    const uint8_t* block = src + start;
    const int16_t first = int16_t(base::LoadLe16(block));
    dst[out++] = first;
    Reset(first, block[2]);
    const size_t codeBytes = srcBytes - start - 3 < 252 ? srcBytes - start - 3 : 252;
    for (size_t i = 0; i < codeBytes; ++i) {
      dst[out++] = DecodeNibble(block[3 + i] & 0x0F);
      dst[out++] = DecodeNibble(block[3 + i] >> 4);
    }
  }
  outBytes = out * 2;
  return true;
}

bool CImaAdpcmDecoder::DecodePacket(const uint8_t* src, size_t srcBytes, int16_t* dst, size_t dstBytes,
                                    size_t& outBytes) {
  return DecodeBlocks(src, srcBytes < kImaPacketBytes ? srcBytes : kImaPacketBytes, dst, dstBytes, outBytes, 1);
}

}  // namespace storage
