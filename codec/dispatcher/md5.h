// MD5 message digest (RFC 1321), built in so the key derivation needs no
// outside library. Works on the caller's context only: no allocation, no
// shared state.
#pragma once

#include <cstddef>
#include <cstdint>

namespace orv {

class Md5 {
 public:
  Md5();
  void Update(const void* data, std::size_t size);
  // Writes the 16-byte digest; the object must not be updated afterwards.
  void Final(uint8_t digest[16]);

  static void Digest(const void* data, std::size_t size, uint8_t digest[16]);

 private:
  void Transform(const uint8_t block[64]);

  uint32_t state_[4];
  uint64_t bitCount_;
  uint8_t buffer_[64];
};

}  // namespace orv
