// The two automatic luma corrections of CColorEngine: a 1 % contrast stretch
// and a histogram equalisation. Each counts the Y plane once, builds a
// 256-entry mapping and applies it.
#include <cstdint>

#include "imgproc/color_engine.h"

namespace imgproc {

namespace {

void CountLuma(const Yuv422Frame& frame, uint64_t (&histogram)[256]) {
  for (auto& c : histogram) c = 0;
  for (int r = 0; r < frame.height; ++r) {
    const uint8_t* y = frame.y + r * frame.yStride;
    for (int x = 0; x < frame.width; ++x) ++histogram[y[x]];
  }
}

void MapLuma(const Yuv422Frame& frame, const uint8_t (&map)[256]) {
  for (int r = 0; r < frame.height; ++r) {
    uint8_t* y = frame.y + r * frame.yStride;
    for (int x = 0; x < frame.width; ++x) y[x] = map[y[x]];
  }
}

// First value from 0 to 254 where the running count exceeds t (255 when none),
// and first value from 255 down to 1 where it does (0 when none).
void FindBounds(const uint64_t (&histogram)[256], uint64_t t, int* low, int* high) {
  uint64_t sum = 0;
  *low = 255;
  for (int v = 0; v < 255; ++v) {
    sum += histogram[v];
    if (sum > t) {
      *low = v;
      break;
    }
  }
  sum = 0;
  *high = 0;
  for (int v = 255; v >= 1; --v) {
    sum += histogram[v];
    if (sum > t) {
      *high = v;
      break;
    }
  }
}

}  // namespace

Status CColorEngine::NormalizeLuma(const Yuv422Frame& frame, bool* changed) const {
  if (changed != nullptr) *changed = false;
  Status status = CheckFrame(frame);
  if (!status.Ok()) return status;
  uint64_t histogram[256];
  CountLuma(frame, histogram);
  int low, high;
  FindBounds(histogram, static_cast<uint64_t>(frame.width) * static_cast<uint64_t>(frame.height) / 100, &low, &high);
  if (low == high) FindBounds(histogram, 0, &low, &high);
  if (low == high) return Status();
  uint8_t map[256];
  for (int v = 0; v < 256; ++v) {
    if (low > high) {
      map[v] = v <= high ? 0 : 255;
    } else if (v < low) {
      map[v] = 0;
    } else if (v > high) {
      map[v] = 255;
    } else {
      map[v] = static_cast<uint8_t>((254u * static_cast<unsigned>(v - low)) / static_cast<unsigned>(high - low));
    }
  }
  MapLuma(frame, map);
  if (changed != nullptr) *changed = true;
  return Status();
}

// Equalisation measured from the darkest value present: it maps to 0 and the
// brightest to 255, and a plane of one value has nothing to spread and is left
// as it is (measured from value 0, a flat grey frame would turn white).
Status CColorEngine::EqualizeLuma(const Yuv422Frame& frame, bool* changed) const {
  if (changed != nullptr) *changed = false;
  Status status = CheckFrame(frame);
  if (!status.Ok()) return status;
  uint64_t histogram[256];
  CountLuma(frame, histogram);
  uint64_t cdf[256];
  uint64_t sum = 0;
  for (int v = 0; v < 256; ++v) cdf[v] = sum += histogram[v];
  const uint64_t total = cdf[255];
  int darkest = 0;
  while (histogram[darkest] == 0) ++darkest;
  const uint64_t base = cdf[darkest];
  if (base == total) return Status();
  uint8_t map[256];
  for (int v = 0; v < 256; ++v) {
    map[v] = v < darkest ? 0 : static_cast<uint8_t>(255u * (cdf[v] - base) / (total - base));
  }
  MapLuma(frame, map);
  if (changed != nullptr) *changed = true;
  return Status();
}

}  // namespace imgproc
