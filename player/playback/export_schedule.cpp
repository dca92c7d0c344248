/*
 * Holds the exporters' timing arithmetic, without state: frame repeats that stretch a source to 30
 * per second, the clock's next value, and the percentage done.
 */
#include "player/playback/export_schedule.h"

#include <algorithm>

namespace player {

ExportRepeatMode RepeatModeForEvent(int width, int height, float fps) {
  // The picture size decides first; fps counts for other sizes.
  if (width == 720 && height == 240) return ExportRepeatMode::k15Fps;
  if (width == 720 && height == 288) return ExportRepeatMode::k12Fps;
  if (width == 352 && height == 240) return ExportRepeatMode::k30Fps;
  if (width == 352 && height == 288) return ExportRepeatMode::k25Fps;
  if (fps == 15.0f) return ExportRepeatMode::k15Fps;
  if (fps == 12.0f) return ExportRepeatMode::k12Fps;
  if (fps == 25.0f || fps == 12.5f) return ExportRepeatMode::k25Fps;
  return ExportRepeatMode::k30Fps;
}

int OutputFramesForSourceFrame(ExportRepeatMode mode, bool halfRate, int k) {
  switch (mode) {
    case ExportRepeatMode::k15Fps:
      return 2;
    case ExportRepeatMode::k12Fps:
      // Two source frames give 5, so 12 give 30.
      return k % 2 == 0 ? 4 : 1;
    case ExportRepeatMode::k25Fps:
      if (halfRate) return k % 2 == 0 ? 4 : 1;
      // Five source frames give 6, so 25 give 30.
      return k % 5 == 0 ? 2 : 1;
    case ExportRepeatMode::k30Fps:
      break;
  }
  return 1;
}

storage::FileTime AdvanceExportClock(storage::FileTime clock, bool hasNext, storage::FileTime next) {
  if (hasNext && next > clock && storage::DiffMs(next, clock) > kExportGapSkipMs) return next;
  return storage::AddMs(clock, kExportFrameMs);
}

int ExportProgressPercent(int64_t position, int64_t a, int64_t b) {
  // Avoids dividing by zero for an empty segment.
  if (b <= a) return position >= b ? 100 : 0;
  // Multiplying first keeps the fraction: 2000 between 1000 and 5000 gives 25.
  const int64_t percent = (position - a) * 100 / (b - a);
  return static_cast<int>(std::clamp<int64_t>(percent, 0, 100));
}

}  // namespace player
