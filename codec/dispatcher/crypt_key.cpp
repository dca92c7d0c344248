#include "codec/dispatcher/crypt_key.h"

#include <cstdint>
#include <cstring>

#include "base/endian.h"
#include "codec/dispatcher/md5.h"

namespace orv {
namespace {

// Key word 1 is digest bytes 0..3 and key word 2 bytes 4..7, each most
// significant byte first. Fixed: every stream ever keyed depends on it.
int32_t KeyWord(const uint8_t digest[16], int word) { return static_cast<int32_t>(base::LoadBe32(digest + 4 * word)); }

}  // namespace

int DeriveKeyWords(const char* password, int* word1) {
  if (password == nullptr) return 0;
  std::size_t length = std::strlen(password);
  if (length == 0) return 0;
  uint8_t digest[16];
  Md5::Digest(password, length, digest);
  if (word1 != nullptr) *word1 = KeyWord(digest, 0);
  return KeyWord(digest, 1);
}

}  // namespace orv
