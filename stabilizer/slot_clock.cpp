/*
 * Files recording times into minute slots and picks a playback delay from how densely a slot is
 * filled.
 */
#include "stabilizer/slot_clock.h"

namespace stabilizer {

namespace {

constexpr int kDelayTable[] = {400, 120, 60, 40, 30, 24, 20};
constexpr int kDelayEntries = sizeof kDelayTable / sizeof kDelayTable[0];

}  // namespace

void SlotClock::SetFileTimes(const storage::FileTime& first, const storage::FileTime& last) {
  // SlotOf depends on set_ and firstHour_, so both must be set before the keys are made.
  set_ = true;
  firstHour_ = first.Ticks() / kTicksPerHour;
  first_ = KeyOf(first);
  last_ = KeyOf(last);
}

int SlotClock::SlotOf(const storage::FileTime& t) const {
  if (!set_) return -1;
  const uint64_t hour = t.Ticks() / kTicksPerHour;
  if (hour == firstHour_) return int(t.Ticks() / kTicksPerMinute % 60);
  if (hour == firstHour_ + 1) return kSpillSlot;
  return -1;
}

FrameKey SlotClock::KeyOf(const storage::FileTime& t) const {
  FrameKey key;
  key.slot = SlotOf(t);
  key.second = int32_t(t.Ticks() / kTicksPerSecond % 60);
  // Steps of 25 ms, 0 to 39: 987 ms gives 39.
  key.tick = int32_t(t.Ticks() / kTicksPerMillisecond % 1000 / 25);
  return key;
}

int SlotClock::PlaybackDelay(int slot, int frameCount) const {
  const int first = slot == first_.slot ? first_.second : 0;
  const int last = slot == last_.slot ? last_.second : 60;
  const int span = last - first;
  // Also keeps a zero or negative span out of the division below.
  if (span < 2) return 40;
  // 600 frames over 60 seconds give 600 / 300 = 2, a delay of 60 ms.
  int index = frameCount / (span * 5);
  if (index < 0) index = 0;
  if (index >= kDelayEntries) index = kDelayEntries - 1;
  return kDelayTable[index];
}

}  // namespace stabilizer
