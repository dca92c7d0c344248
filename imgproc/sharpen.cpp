#include "imgproc/sharpen.h"

#include <cstring>
#include <utility>
#include <vector>

#include "imgproc/dsp.h"

namespace imgproc {

Status Sharpen(const PlaneRef& plane, CpuFlags flags) {
  Status status = CheckPlane(plane);
  if (!status.Ok()) return status;
  const int w = plane.width;
  if (w < 3 || plane.height < 3) return Status();
  const DspTable& dsp = DspFor(flags);
  // Every pixel is computed from the plane as it was: the line above and the
  // current line are kept aside before they are rewritten.
  std::vector<uint8_t> saved(2 * static_cast<size_t>(w));
  uint8_t* above = saved.data();
  uint8_t* current = above + w;
  std::memcpy(above, plane.Row(0), static_cast<size_t>(w));
  for (int r = 1; r + 1 < plane.height; ++r) {
    uint8_t* row = plane.Row(r);
    std::memcpy(current, row, static_cast<size_t>(w));
    dsp.sharpenRow(row, above, current, plane.Row(r + 1), w);
    std::swap(above, current);
  }
  return Status();
}

}  // namespace imgproc
