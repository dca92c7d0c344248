// Records and limits shared by the stabiliser's analysis, smoothing, warp and
// cache. Frames are filed by their recording time into minute slots; every
// slot holds the keys, motion records and correction matrices of its frames
// in frame order.
#pragma once
#include <cstdint>

#include "storage/file_time.h"

namespace stabilizer {

// 60 minutes of the file's first hour plus one slot for the next hour.
constexpr int kSlotCount = 61;
constexpr int kSpillSlot = 60;
// 40 frames a second for a minute; a slot never holds more.
constexpr int kMaxFramesPerSlot = 2400;
// Frames narrower or lower than this cannot be analysed (no pyramid level
// with a whole block).
constexpr int kMinFrameSide = 40;
// Larger frames are refused rather than allocated (no recorder comes near).
constexpr int kMaxFrameSide = 4096;
constexpr int kSmoothnessLevels = 5;
constexpr int kDefaultSmoothness = 2;

// A frame found again within its slot: second 0..59 and milliseconds / 25
// (0..39) of its recording time.
struct FrameKey {
  int32_t slot = 0;
  int32_t second = 0;
  int32_t tick = 0;

  friend bool operator==(const FrameKey& a, const FrameKey& b) {
    return a.slot == b.slot && a.second == b.second && a.tick == b.tick;
  }
  friend bool operator!=(const FrameKey& a, const FrameKey& b) { return !(a == b); }
};

// Motion of a frame against the frame before it, in picture coordinates with
// y pointing up: a point of this frame lies at zoom * R(angle) * p + (tx, ty)
// in the previous frame (pixels, degrees counter-clockwise, ratio).
struct MotionRecord {
  double tx = 0.0;
  double ty = 0.0;
  double angle = 0.0;
  double zoom = 1.0;
};

// The first 12 bytes of a slot record in the analysis cache.
struct SlotHeader {
  int32_t slot = 0;
  int32_t count = 0;
  int32_t bytes = 0;
};

// Source position (Q26 pixels, pixel centres on integers) of the first output
// pixel, and its change per output column and per output row:
// m[0], m[1] = x, y at (0, 0); m[2], m[3] per column; m[4], m[5] per row.
struct CorrectionMatrix {
  int64_t m[6] = {0, 0, 0, 0, 0, 0};
};

// One frame handed to the engine: YUY2 rows of width * 2 bytes, first row at
// the top. The destination is written by StabilizeFrame only.
struct StabFrame {
  int width = 0;
  int height = 0;
  const uint8_t* source = nullptr;
  uint8_t* destination = nullptr;
  storage::FileTime time;
};

// Results of AnalyseFrame and StabilizeFrame besides a progress (0..99) or a
// delay (positive milliseconds).
enum StabResult : int {
  kSlotComplete = 100,      // the range is analysed and its slot stored
  kSlotSmoothed = -100,     // AnalyseFrame: the slot is analysed and smoothed already
  kNotAnalysed = -100,      // StabilizeFrame: no analysis for the frame; copied unchanged
  kNotSmoothed = -10,       // analysed but not smoothed yet
  kRangeInvalid = -1000,    // the range ends before it starts
  kSlotFull = -1001,        // more frames in the slot than it can hold; nothing stored
  kFrameRefused = -1002,    // frame outside the file's two hours or the range's slot
  kWrongFrameSize = -1003,  // frame size differs from the size the engine was set up for
  kNotInitialised = -1004,  // InitAnalysis has not succeeded for this file
};

// A short English reason for one of the negative results above.
const char* StabResultText(int result);

}  // namespace stabilizer
