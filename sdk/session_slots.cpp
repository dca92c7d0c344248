/*
 * Hands out the lowest free index under one mutex, so concurrent callers never receive the same
 * slot.
 */
#include "sdk/session_slots.h"

namespace sdk {

int CSessionSlots::Acquire() {
  std::lock_guard<std::mutex> guard(lock_);
  for (int slot = 0; slot < kSlots; ++slot) {
    if (!taken_[slot]) {
      taken_[slot] = true;
      return slot;
    }
  }
  return -1;
}

void CSessionSlots::Release(int slot) {
  // The -1 of a failed Acquire stops here, before it could index taken_.
  if (slot < 0 || slot >= kSlots) return;
  std::lock_guard<std::mutex> guard(lock_);
  taken_[slot] = false;
}

int CSessionSlots::InUse() const {
  std::lock_guard<std::mutex> guard(lock_);
  int count = 0;
  for (bool taken : taken_) count += taken;
  return count;
}

}  // namespace sdk
