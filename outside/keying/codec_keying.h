// Keyed streams of the codec stand-ins.
//
// An encoder opened with a key (either word non-zero) seals every frame it produces; a
// decoder opens sealed frames with its own key words. The scheme is a simple
// obfuscation that lets the programs tell locked from unlocked streams; it is
// not encryption and protects nothing.
//
// Sealed frame (all numbers little-endian):
//   offset 0   4 bytes  magic "KYF1"
//   offset 4   4 bytes  key check: KeyCheck(word1, word2)
//   offset 8   4 bytes  payload length n
//   offset 12  n bytes  the coded frame, each byte XORed with the key stream
// The key stream is xorshift32 seeded with KeySeed(word1, word2), one 32-bit
// word per four payload bytes, lowest byte first.
//
// Opening a frame:
//   not sealed                      -> Plain (decoded as it is)
//   sealed, decoder has no key      -> NoKey     (no picture)
//   sealed, key check differs       -> WrongKey  (no picture)
//   sealed, key check matches       -> Unlocked  (payload restored)
//   sealed, length field too large  -> Malformed
#ifndef OUTSIDE_CODEC_KEYING_H
#define OUTSIDE_CODEC_KEYING_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace outside {

struct StreamKey {
  int32_t word1 = 0;
  int32_t word2 = 0;
  // A derived key may have either word 0; only 0/0 means "no key".
  bool Enabled() const { return word1 != 0 || word2 != 0; }
};

enum class KeyedOpen { Plain, Unlocked, WrongKey, NoKey, Malformed };

constexpr size_t kSealedHeadingSize = 12;

uint32_t KeyCheck(const StreamKey& key);
uint32_t KeySeed(const StreamKey& key);

bool IsSealedFrame(const uint8_t* data, size_t size);

// The sealed form of one coded frame.
std::vector<uint8_t> SealFrame(const StreamKey& key, const uint8_t* data, size_t size);

// Opens a frame: on Plain and Unlocked `payload` receives the coded frame.
KeyedOpen OpenFrame(const StreamKey& key, const uint8_t* data, size_t size, std::vector<uint8_t>& payload);

}  // namespace outside

#endif
