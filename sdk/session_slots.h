// The process-wide table of recorder-session slots: at most 32 sessions at a
// time, each with the index of its slot (which also chooses its 'INT$'
// decoder slots).
#pragma once

#include <mutex>

namespace sdk {

class CSessionSlots {
 public:
  static constexpr int kSlots = 32;

  // The first free slot, now taken; -1 when all are taken.
  int Acquire();
  // Frees a slot taken by Acquire; other values are ignored.
  void Release(int slot);
  int InUse() const;

 private:
  mutable std::mutex lock_;
  bool taken_[kSlots] = {};
};

}  // namespace sdk
