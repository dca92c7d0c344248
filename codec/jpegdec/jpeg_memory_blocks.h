// The memory blocks of one picture: every buffer whose size depends on the
// picture takes one of a fixed number of slots, comes zeroed and aligned, and
// all of them are released together when the picture is done or abandoned.
#pragma once

#include <cstddef>

namespace jpegdec {

class JpegMemoryBlocks {
 public:
  static constexpr int kSlots = 100;

  JpegMemoryBlocks() = default;
  ~JpegMemoryBlocks();
  JpegMemoryBlocks(const JpegMemoryBlocks&) = delete;
  JpegMemoryBlocks& operator=(const JpegMemoryBlocks&) = delete;

  // Zeroed block of `bytes`, aligned to 16; fails with -221 when every slot
  // is taken and with -233 when the allocation fails.
  void* Allocate(size_t bytes);
  void FreeAll();
  int SlotsInUse() const { return m_used; }

  // Test seam: fewer slots, or a byte budget per picture, to reach the
  // out-of-slots and out-of-memory paths without exhausting the machine.
  void SetLimitsForTest(int slots, size_t bytesPerPicture);

 private:
  void* m_raw[kSlots] = {};
  int m_used = 0;
  int m_slotLimit = kSlots;
  size_t m_byteBudget = static_cast<size_t>(-1);
  size_t m_bytesInUse = 0;
};

}  // namespace jpegdec
