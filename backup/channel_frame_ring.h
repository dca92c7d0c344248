// CChannelFrameRing: the records of one channel's current key-frame group
// (the key frame and everything after it, video and audio), with copies of
// their payloads, held back until the group's size is known: the record
// writer links every record of a group to its key record and to the next
// key record, so a group is written in one go when the next key frame
// arrives.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "storage/frame_info.h"

namespace backup {

class CChannelFrameRing {
 public:
  static constexpr size_t kInitialRegionBytes = 2 * 1024 * 1024;
  // A group never needs more: one minute of the largest frames at 30 fps is
  // far below it. Records past it are refused (Add returns false).
  static constexpr size_t kMaxRegionBytes = 256 * 1024 * 1024;
  static constexpr size_t kPayloadAlignment = 32;

  CChannelFrameRing();

  // Copies one record (descriptor and payload). A key frame (type 16)
  // starts a new group in slot 0. False when the record was not kept: no
  // payload, or the group has outgrown kMaxRegionBytes.
  bool Add(const storage::FrameInfo& frame);
  // Empties the group; the payload region is kept for the next one.
  void Reset();

  int Count() const { return int(slots_.size()); }
  bool Empty() const { return slots_.empty(); }
  bool StartsWithKeyFrame() const;
  // Record i of the group; its data points into the region until the next Add.
  const storage::FrameInfo& Slot(int i);
  // Sum of the record sizes (payload + 144) of the group.
  uint32_t GroupBytes() const;
  size_t UsedBytes() const { return used_; }
  size_t RegionBytes() const { return regionBytes_; }

 private:
  bool Reserve(size_t bytes);

  std::vector<storage::FrameInfo> slots_;
  std::vector<size_t> offsets_;
  // Allocated on first use, grown (never shrunk) for longer groups; left
  // uninitialised, since only the bytes of the records added are ever read.
  std::unique_ptr<uint8_t[]> region_;
  size_t regionBytes_ = 0;
  size_t used_ = 0;
};

// Record size of a frame: payload + 140-byte header + 4-byte trailer.
uint32_t RecordLength(const storage::FrameInfo& frame);

}  // namespace backup
