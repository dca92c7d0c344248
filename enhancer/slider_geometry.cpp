/*
 * Converts between slider positions and track pixels by linear proportion, rounding by integer
 * division.
 */
#include "enhancer/slider_geometry.h"

namespace enhancer {

int SliderRange::Clamp(int position) const {
  if (maximum <= minimum || position < minimum) return minimum;
  return position > maximum ? maximum : position;
}

int SliderThumbLeft(const SliderRange& range, int position, int trackLeft, int trackWidth, int thumbWidth) {
  const int p = range.Clamp(position);
  int64_t centre = trackLeft;
  if (range.maximum > range.minimum && trackWidth > 0) {
    const uint64_t span = uint64_t(int64_t(range.maximum) - range.minimum);
    const uint64_t offset = uint64_t(int64_t(p) - range.minimum);
    // For range 0..200, position 50, track left 10 and width 100, the centre is 10 + 100 x 50 /
    // 200 = 35; a thumb 20 wide starts at 25.
    centre += int64_t(uint64_t(trackWidth) * offset / span);
  }
  return int(centre - thumbWidth / 2);
}

int SliderPositionAt(const SliderRange& range, int x, int trackLeft, int trackWidth) {
  if (trackWidth <= 0 || range.maximum <= range.minimum) return range.minimum;
  const int64_t span = int64_t(range.maximum) - range.minimum;
  // The same track maps x = 35 back to 200 x 25 / 100 = 50. Points left of it give negative
  // offsets, which the clamp below catches.
  const int64_t value = int64_t(range.minimum) + span * (int64_t(x) - trackLeft) / trackWidth;
  if (value < range.minimum) return range.minimum;
  if (value > range.maximum) return range.maximum;
  return int(value);
}

}  // namespace enhancer
