#include "codec/jpegdec/jpeg_memory_blocks.h"

#include <cstdint>
#include <cstdlib>

#include "codec/jpegdec/jpeg_errors.h"

namespace jpegdec {

JpegMemoryBlocks::~JpegMemoryBlocks() { FreeAll(); }

void* JpegMemoryBlocks::Allocate(size_t bytes) {
  if (m_used >= m_slotLimit) Fail(kErrMemorySlots);
  constexpr size_t kAlign = 16;
  if (bytes > m_byteBudget - m_bytesInUse || bytes > SIZE_MAX - kAlign) Fail(kErrOutOfMemory);
  void* raw = std::calloc(1, bytes + kAlign);
  if (!raw) Fail(kErrOutOfMemory);
  m_raw[m_used++] = raw;
  m_bytesInUse += bytes;
  uintptr_t aligned = (reinterpret_cast<uintptr_t>(raw) + kAlign - 1) & ~(uintptr_t)(kAlign - 1);
  return reinterpret_cast<void*>(aligned);
}

void JpegMemoryBlocks::FreeAll() {
  for (int i = 0; i < m_used; ++i) {
    std::free(m_raw[i]);
    m_raw[i] = nullptr;
  }
  m_used = 0;
  m_bytesInUse = 0;
}

void JpegMemoryBlocks::SetLimitsForTest(int slots, size_t bytesPerPicture) {
  m_slotLimit = slots < kSlots ? slots : kSlots;
  m_byteBudget = bytesPerPicture;
}

}  // namespace jpegdec
