// Filing of frames by recording time: the minute slot of a frame and its key
// within the slot. A file covers its first hour (slots 0..59 by minute) and
// spills into the next hour (slot 60); frames of any other hour have no slot,
// so a longer file never files two minutes into one slot.
#pragma once
#include <cstdint>

#include "stabilizer/stabilizer_types.h"
#include "storage/file_time.h"

namespace stabilizer {

constexpr uint64_t kTicksPerMillisecond = 10000;
constexpr uint64_t kTicksPerSecond = 1000 * kTicksPerMillisecond;
constexpr uint64_t kTicksPerMinute = 60 * kTicksPerSecond;
constexpr uint64_t kTicksPerHour = 60 * kTicksPerMinute;

class SlotClock {
 public:
  // The times of the file's first and last frame.
  void SetFileTimes(const storage::FileTime& first, const storage::FileTime& last);
  bool HasFileTimes() const { return set_; }

  // Slot of a time, or -1 when it lies outside the file's first hour and the
  // hour after it (or no file times are set).
  int SlotOf(const storage::FileTime& t) const;
  // Key of a time; its slot is -1 when SlotOf is.
  FrameKey KeyOf(const storage::FileTime& t) const;

  const FrameKey& FirstKey() const { return first_; }
  const FrameKey& LastKey() const { return last_; }

  // Frames a second of a slot's frame count over the seconds of the slot that
  // hold frames, as a playback delay from the table 400, 120, 60, 40, 30, 24,
  // 20 ms (5-frame steps; 35 frames a second and more play at 20 ms).
  int PlaybackDelay(int slot, int frameCount) const;

  // True when every minute from t1 to t2 (inclusive) has a slot and
  // analysed(slot) holds for it.
  template <typename Analysed>
  bool AllMinutesAnalysed(const storage::FileTime& t1, const storage::FileTime& t2, Analysed analysed) const {
    if (!set_ || t2 < t1) return false;
    const uint64_t end = t2.Ticks();
    for (uint64_t m = t1.Ticks() - t1.Ticks() % kTicksPerMinute; m <= end; m += kTicksPerMinute) {
      const int slot = SlotOf(storage::FileTime::FromTicks(m < t1.Ticks() ? t1.Ticks() : m));
      if (slot < 0 || !analysed(slot)) return false;
    }
    return true;
  }

 private:
  bool set_ = false;
  uint64_t firstHour_ = 0;  // hours since 1601 of the first frame
  FrameKey first_;
  FrameKey last_;
};

}  // namespace stabilizer
