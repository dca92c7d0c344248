// The arithmetic of the bitmap slider: where its thumb sits for a position,
// and which position a point on its track means. Integer arithmetic in 64
// bits; a range without width (a one-record file: 0..0) puts the thumb at the
// track's left end instead of dividing by zero.
#pragma once
#include <cstdint>

namespace enhancer {

struct SliderRange {
  int minimum = 0;
  int maximum = 100;
  // Position clamped into the range (a reversed range counts as its minimum).
  int Clamp(int position) const;
};

// Left edge of a thumb of thumbWidth centred on the position's point of the
// track [trackLeft, trackLeft + trackWidth).
int SliderThumbLeft(const SliderRange& range, int position, int trackLeft, int trackWidth, int thumbWidth);

// The position a point at x means: minimum + (maximum - minimum) x (x -
// trackLeft) / trackWidth, clamped into the range.
int SliderPositionAt(const SliderRange& range, int x, int trackLeft, int trackWidth);

}  // namespace enhancer
