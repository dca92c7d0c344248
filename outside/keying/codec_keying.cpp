/*
 * Seals coded frames under a two-word key and opens them again. SealFrame writes a heading with a
 * check value and XORs the payload; OpenFrame tests that heading first and undoes the XOR only
 * when the check matches. Check value and key stream come from the key alone, so no state is
 * carried from frame to frame.
 */
#include "outside/keying/codec_keying.h"

#include <cstring>

#include "base/endian.h"

namespace outside {

namespace {

const uint8_t kMagic[4] = {'K', 'Y', 'F', '1'};

// Every step is invertible, so distinct inputs give distinct results. Zero maps to zero, which is
// why KeySeed tests its result.
uint32_t Mix(uint32_t x) {
  x ^= x >> 16;
  x *= 0x7feb352dU;
  x ^= x >> 15;
  x *= 0x846ca68bU;
  x ^= x >> 16;
  return x;
}

// XOR is its own inverse, so the same call seals and opens. A short tail takes the low bytes of
// its word: with 6 bytes, the second word covers two.
void ApplyKeyStream(const StreamKey& key, uint8_t* data, size_t size) {
  uint32_t state = KeySeed(key);
  for (size_t i = 0; i < size; i += 4) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    for (size_t b = 0; b < 4 && i + b < size; ++b) {
      data[i + b] ^= uint8_t(state >> (8 * b));
    }
  }
}

}  // namespace

uint32_t KeyCheck(const StreamKey& key) { return Mix(uint32_t(key.word1) ^ Mix(uint32_t(key.word2) + 0x9e3779b9U)); }

uint32_t KeySeed(const StreamKey& key) {
  uint32_t seed = Mix(Mix(uint32_t(key.word2)) ^ uint32_t(key.word1) ^ 0x5bd1e995U);
  return seed != 0 ? seed : 1;  // xorshift needs a non-zero state
}

bool IsSealedFrame(const uint8_t* data, size_t size) {
  return data != nullptr && size >= kSealedHeadingSize && std::memcmp(data, kMagic, 4) == 0;
}

std::vector<uint8_t> SealFrame(const StreamKey& key, const uint8_t* data, size_t size) {
  std::vector<uint8_t> out(kSealedHeadingSize + size);
  std::memcpy(out.data(), kMagic, 4);
  base::StoreLe32(out.data() + 4, KeyCheck(key));
  base::StoreLe32(out.data() + 8, uint32_t(size));
  if (size != 0) {
    std::memcpy(out.data() + kSealedHeadingSize, data, size);
  }
  ApplyKeyStream(key, out.data() + kSealedHeadingSize, size);
  return out;
}

// The payload is left untouched unless the result is Plain or Unlocked. Bytes beyond the stated
// length are ignored.
KeyedOpen OpenFrame(const StreamKey& key, const uint8_t* data, size_t size, std::vector<uint8_t>& payload) {
  if (!IsSealedFrame(data, size)) {
    payload.assign(data, data + (data != nullptr ? size : 0));
    return KeyedOpen::Plain;
  }
  const uint32_t length = base::LoadLe32(data + 8);
  // IsSealedFrame has ensured a full heading, so the subtraction cannot wrap: of 20 bytes, a
  // length of 8 passes and 9 is Malformed.
  if (length > size - kSealedHeadingSize) {
    return KeyedOpen::Malformed;
  }
  if (!key.Enabled()) {
    return KeyedOpen::NoKey;
  }
  if (base::LoadLe32(data + 4) != KeyCheck(key)) {
    return KeyedOpen::WrongKey;
  }
  payload.assign(data + kSealedHeadingSize, data + kSealedHeadingSize + length);
  ApplyKeyStream(key, payload.data(), payload.size());
  return KeyedOpen::Unlocked;
}

}  // namespace outside
