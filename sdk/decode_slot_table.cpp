/*
 * Keeps one library decoder per slot, created by the first Decode and recreated when the picture
 * size changes. The lock covers the slot records together with the library calls.
 */
#include "sdk/decode_slot_table.h"

namespace sdk {

CDecodeSlotTable::CDecodeSlotTable(IntDecoderEntries entries) : entries_(entries) {}

CDecodeSlotTable::~CDecodeSlotTable() { ReleaseAll(); }

void CDecodeSlotTable::SetMode(int slot, int mode) {
  if (slot < 0 || slot >= kSlots) return;
  std::lock_guard<std::mutex> guard(lock_);
  // Only init receives the mode, so an initialised slot keeps its old one until it is released or
  // its size changes.
  slots_[slot].mode = mode;
}

void CDecodeSlotTable::SetAllModes(int mode) {
  std::lock_guard<std::mutex> guard(lock_);
  for (Slot& slot : slots_) slot.mode = mode;
}

int CDecodeSlotTable::Decode(int slot, const uint8_t* data, uint8_t* out, int width, int height, int size) {
  if (slot < 0 || slot >= kSlots || !entries_.Bound()) return kNotDecoded;
  std::lock_guard<std::mutex> guard(lock_);
  Slot& s = slots_[slot];
  if (!s.initialised) {
    s.width = width;
    s.height = height;
    entries_.init(s.mode, width, height, slot);
    ++initCalls_;
    s.initialised = true;
  } else if (s.width != width || s.height != height) {
    s.width = width;
    s.height = height;
    // The old decoder must go before the same slot number is initialised again.
    entries_.release(slot);
    entries_.init(s.mode, width, height, slot);
    ++initCalls_;
  }
  return entries_.decode(data, out, size, slot);
}

void CDecodeSlotTable::ReleaseSlot(int slot) {
  if (slot < 0 || slot >= kSlots) return;
  std::lock_guard<std::mutex> guard(lock_);
  if (slots_[slot].initialised && entries_.Bound()) entries_.release(slot);
  slots_[slot].initialised = false;
}

void CDecodeSlotTable::ReleaseAll() {
  // ReleaseSlot takes the lock itself, and the mutex is not recursive, so it must not be held
  // here.
  for (int slot = 0; slot < kSlots; ++slot) ReleaseSlot(slot);
}

int CDecodeSlotTable::InitCalls() const {
  std::lock_guard<std::mutex> guard(lock_);
  return initCalls_;
}

}  // namespace sdk
