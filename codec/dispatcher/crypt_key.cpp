#include "codec/dispatcher/crypt_key.h"

#include <cstdint>
#include <cstring>

#include "codec/dispatcher/md5.h"

namespace orv {
namespace {

// Digest positions that make each key word, most significant byte first.
// One fixed table: every stream ever keyed depends on it.
constexpr int kWord1Positions[4] = {0, 1, 2, 3};
constexpr int kWord2Positions[4] = {4, 5, 6, 7};

int32_t AssembleWord(const uint8_t digest[16], const int (&positions)[4]) {
  uint32_t word = 0;
  for (int position : positions) word = (word << 8) | digest[position];
  return static_cast<int32_t>(word);
}

}  // namespace

int DeriveKeyWords(const char* password, int* word1) {
  if (password == nullptr) return 0;
  std::size_t length = std::strlen(password);
  if (length == 0) return 0;
  uint8_t digest[16];
  Md5::Digest(password, length, digest);
  if (word1 != nullptr) *word1 = AssembleWord(digest, kWord1Positions);
  return AssembleWord(digest, kWord2Positions);
}

}  // namespace orv
