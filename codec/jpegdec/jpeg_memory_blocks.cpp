/*
 * Hands out picture buffers and records the raw calloc pointers, which free needs instead of the
 * aligned ones, so that FreeAll or the destructor can release them together.
 */
#include "codec/jpegdec/jpeg_memory_blocks.h"

#include <cstdint>
#include <cstdlib>

#include "codec/jpegdec/jpeg_errors.h"

namespace jpegdec {

JpegMemoryBlocks::~JpegMemoryBlocks() { FreeAll(); }

void* JpegMemoryBlocks::Allocate(size_t bytes) {
  if (used_ >= slotLimit_) Fail(kErrMemorySlots);
  constexpr size_t kAlign = 16;
  // The second test keeps bytes + kAlign from wrapping to a tiny allocation.
  if (bytes > byteBudget_ - bytesInUse_ || bytes > SIZE_MAX - kAlign) Fail(kErrOutOfMemory);
  void* raw = std::calloc(1, bytes + kAlign);
  if (!raw) Fail(kErrOutOfMemory);
  raw_[used_++] = raw;
  bytesInUse_ += bytes;
  // Rounding up moves the pointer by at most 15 bytes, which the extra kAlign covers.
  uintptr_t aligned = (reinterpret_cast<uintptr_t>(raw) + kAlign - 1) & ~(uintptr_t)(kAlign - 1);
  return reinterpret_cast<void*>(aligned);
}

void JpegMemoryBlocks::FreeAll() {
  for (int i = 0; i < used_; ++i) {
    std::free(raw_[i]);
    raw_[i] = nullptr;
  }
  used_ = 0;
  bytesInUse_ = 0;
}

void JpegMemoryBlocks::SetLimitsForTest(int slots, size_t bytesPerPicture) {
  slotLimit_ = slots < kSlots ? slots : kSlots;
  byteBudget_ = bytesPerPicture;
}

}  // namespace jpegdec
