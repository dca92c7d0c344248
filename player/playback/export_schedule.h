// The arithmetic of the segment exporters: how many output frames each source
// frame becomes so that every export plays at 30 frames per second, the export
// clock of a record folder, and the progress percentage.
#pragma once

#include <cstdint>

#include "player/playback/player_time.h"

namespace player {

constexpr int kExportFps = 30;
// One output frame of the record-folder export advances its clock by this much.
constexpr int64_t kExportFrameMs = 1000 / kExportFps;
// A longer pause between records is skipped instead of filled with copies.
constexpr int64_t kExportGapSkipMs = 3000;

// How a recorder-disk event's frames are repeated, by its picture size.
enum class ExportRepeatMode : int {
  k30Fps = 0,  // 352 x 240: none
  k15Fps = 1,  // 720 x 240: each frame twice
  k25Fps = 2,  // 352 x 288: every 5th frame twice (half-rate events: 1, 4, 1, 4 ...)
  k12Fps = 3,  // 720 x 288: 1, 4, 1, 4 ...
};

// The mode of an event of width x height. A size outside the four the
// recorder writes takes the mode of its frame rate (15, 12, 25 or 12.5),
// else no repetition.
ExportRepeatMode RepeatModeForEvent(int width, int height, float fps);

// Output frames for source frame k of the export loop (k counts from 1; the
// first frame read before the loop is written once).
int OutputFramesForSourceFrame(ExportRepeatMode mode, bool halfRate, int k);

// The record-folder export clock after one output frame: +33 ms, or straight
// to `next` (the earliest record waiting to be drawn) when that is more than
// 3 s ahead. `hasNext` false: nothing is waiting.
storage::FileTime AdvanceExportClock(storage::FileTime clock, bool hasNext, storage::FileTime next);

// (position - a) x 100 / (b - a), limited to 0..100; a segment without
// length counts as done once position reaches b.
int ExportProgressPercent(int64_t position, int64_t a, int64_t b);

}  // namespace player
