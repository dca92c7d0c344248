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
  int SlotsInUse() const { return used_; }

  // Test seam: fewer slots, or a byte budget per picture, to reach the
  // out-of-slots and out-of-memory paths without exhausting the machine.
  void SetLimitsForTest(int slots, size_t bytesPerPicture);

 private:
  void* raw_[kSlots] = {};
  int used_ = 0;
  int slotLimit_ = kSlots;
  size_t byteBudget_ = static_cast<size_t>(-1);
  size_t bytesInUse_ = 0;
};

}  // namespace jpegdec
