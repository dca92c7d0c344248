// A record of an outside 32-bit library, built byte by byte at fixed
// offsets (little-endian, pointers 4 bytes wide) so that the same adapter
// code serves the 32-bit Windows build, where the bytes go to the library
// as they are, and the 64-bit native build, where recording fakes read them.
//
// Pointer fields: in a 32-bit build the address is stored in the bytes. In
// a 64-bit build the bytes hold 0 for NULL and 1 otherwise, and the full
// pointer is kept beside the bytes; a fake finds the record again from the
// data pointer it was handed (the bytes are the first member).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "base/endian.h"

namespace orv {

template <std::size_t N>
class Record32 {
  static_assert(N % 4 == 0, "records are made of 32-bit fields");

 public:
  Record32() { Clear(); }

  void Clear() {
    std::memset(bytes_, 0, N);
#if UINTPTR_MAX > 0xFFFFFFFFu
    for (auto& p : pointers_) p = nullptr;
#endif
  }

  static constexpr std::size_t Size() { return N; }
  void* Data() { return bytes_; }
  const uint8_t* Bytes() const { return bytes_; }

  // The record whose Data() a library received.
  static Record32* FromData(void* data) { return reinterpret_cast<Record32*>(data); }

  void PutU32(std::size_t offset, uint32_t value) {
    if (offset + 4 > N) return;
    base::StoreLe32(bytes_ + offset, value);
  }
  void PutI32(std::size_t offset, int32_t value) { PutU32(offset, static_cast<uint32_t>(value)); }
  void PutU8(std::size_t offset, uint8_t value) {
    if (offset < N) bytes_[offset] = value;
  }
  uint32_t GetU32(std::size_t offset) const {
    if (offset + 4 > N) return 0;
    return base::LoadLe32(bytes_ + offset);
  }
  int32_t GetI32(std::size_t offset) const { return static_cast<int32_t>(GetU32(offset)); }

  void PutPointer(std::size_t offset, const void* pointer) {
#if UINTPTR_MAX > 0xFFFFFFFFu
    if (offset + 4 > N) return;
    PutU32(offset, pointer != nullptr ? 1u : 0u);
    pointers_[offset / 4] = pointer;
#else
    PutU32(offset, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(pointer)));
#endif
  }
  void* GetPointer(std::size_t offset) const {
#if UINTPTR_MAX > 0xFFFFFFFFu
    if (offset + 4 > N || GetU32(offset) == 0) return nullptr;
    return const_cast<void*>(pointers_[offset / 4]);
#else
    return reinterpret_cast<void*>(static_cast<uintptr_t>(GetU32(offset)));
#endif
  }

 private:
  alignas(8) uint8_t bytes_[N];  // aligned as the library's own record would be
#if UINTPTR_MAX > 0xFFFFFFFFu
  const void* pointers_[N / 4];
#endif
};

}  // namespace orv
