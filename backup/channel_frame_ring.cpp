/*
 * Payloads are packed one after another into a single growing region, with descriptors and byte
 * offsets in two parallel vectors. Add stores an offset rather than a pointer because growth moves
 * the region, and Slot turns it into an address on reading. Reset forgets the records but keeps
 * the memory.
 */
#include "backup/channel_frame_ring.h"

#include <cstring>
#include <new>

#include "storage/dvr_record.h"

namespace backup {

uint32_t RecordLength(const storage::FrameInfo& frame) { return storage::DvrRecordSize(frame.length); }

CChannelFrameRing::CChannelFrameRing() { slots_.reserve(256); }

void CChannelFrameRing::Reset() {
  slots_.clear();
  offsets_.clear();
  used_ = 0;
}

bool CChannelFrameRing::StartsWithKeyFrame() const {
  return !slots_.empty() && slots_[0].frameType == storage::kFrameTypeKeyVideo;
}

uint32_t CChannelFrameRing::GroupBytes() const {
  uint64_t sum = 0;
  for (const storage::FrameInfo& f : slots_) sum += RecordLength(f);
  // Saturates instead of wrapping to a small size.
  return sum > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(sum);
}

const storage::FrameInfo& CChannelFrameRing::Slot(int i) {
  storage::FrameInfo& f = slots_[size_t(i)];
  f.data = region_.get() + offsets_[size_t(i)];
  return f;
}

bool CChannelFrameRing::Reserve(size_t bytes) {
  if (bytes <= regionBytes_) return true;
  if (bytes > kMaxRegionBytes) return false;
  size_t grown = regionBytes_ == 0 ? kInitialRegionBytes : regionBytes_;
  while (grown < bytes) grown *= 2;
  if (grown > kMaxRegionBytes) grown = kMaxRegionBytes;
  std::unique_ptr<uint8_t[]> bigger(new (std::nothrow) uint8_t[grown]);
  if (!bigger) return false;
  // The old region is replaced only after this copy, so a failed allocation leaves the held
  // records intact.
  if (used_ > 0) std::memcpy(bigger.get(), region_.get(), used_);
  region_ = std::move(bigger);
  regionBytes_ = grown;
  return true;
}

bool CChannelFrameRing::Add(const storage::FrameInfo& frame) {
  if (frame.length == 0 || frame.data == nullptr) return false;
  // Discards whatever is held, so the old group must be written first, as DispatchFrame does.
  if (frame.frameType == storage::kFrameTypeKeyVideo) Reset();
  // Rounds up to a multiple of 32: 100 bytes occupy 128. The mask needs a power-of-two alignment.
  const size_t rounded = (size_t(frame.length) + kPayloadAlignment - 1) & ~(kPayloadAlignment - 1);
  if (!Reserve(used_ + rounded)) return false;
  storage::FrameInfo copy;
  storage::CopyFrameInfo(frame, copy, false);
  copy.capacity = frame.length;
  copy.data = nullptr;
  std::memcpy(region_.get() + used_, frame.data, frame.length);
  slots_.push_back(copy);
  offsets_.push_back(used_);
  used_ += rounded;
  return true;
}

}  // namespace backup
