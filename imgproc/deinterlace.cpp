/*
 * Deinterlaces a plane or a packed YUY2 frame in place, by blending each inner line with its
 * neighbours or by handing alternate lines to the greedy kernel. The public functions validate
 * first, then pick kernels by CPU flags. First and last rows are only read.
 */
#include "imgproc/deinterlace.h"

#include <cstring>
#include <utility>
#include <vector>

#include "imgproc/dsp.h"

namespace imgproc {

namespace {

constexpr int kBlendBlock = 8;

void BlendPlane(const DspTable& dsp, const PlaneRef& plane) {
  // Only whole blocks are blended: a width of 21 gives 16, and the last 5 columns stay as they
  // are.
  const int n = plane.width / kBlendBlock * kBlendBlock;
  if (n == 0 || plane.height < 3) return;
  // Each line is blended from its neighbours' values before the call: the
  // line above has already been rewritten, so its old bytes are kept aside.
  std::vector<uint8_t> saved(2 * static_cast<size_t>(n));
  uint8_t* above = saved.data();
  uint8_t* current = above + n;
  std::memcpy(above, plane.Row(0), static_cast<size_t>(n));
  for (int r = 1; r + 1 < plane.height; ++r) {
    uint8_t* row = plane.Row(r);
    std::memcpy(current, row, static_cast<size_t>(n));
    dsp.blendRow(row, above, current, plane.Row(r + 1), n);
    std::swap(above, current);
  }
}

}  // namespace

Status DeinterlaceBlend(const PlaneRef& plane, CpuFlags flags) {
  Status status = CheckPlane(plane);
  if (!status.Ok()) return status;
  BlendPlane(DspFor(flags), plane);
  return Status();
}

Status DeinterlaceBlendYuy2(uint8_t* frame, int width, int height, CpuFlags flags) {
  if (frame == nullptr) return Status::Error("no frame");
  Status status = CheckPlane({frame, width, width, height});
  if (!status.Ok()) return status;
  // YUY2 takes two bytes per pixel, so the frame is blended as one plane of doubled width;
  // vertical neighbours always hold the same component.
  BlendPlane(DspFor(flags), {frame, 2 * static_cast<ptrdiff_t>(width), 2 * width, height});
  return Status();
}

Status DeinterlaceGreedy(const PlaneRef& plane, CpuFlags flags) {
  Status status = CheckPlane(plane);
  if (!status.Ok()) return status;
  const DspTable& dsp = DspFor(flags);
  // Only odd rows with a line below are processed: height 6 gives rows 1 and 3. Their neighbours
  // are even rows, which stay original, so no saved copy is needed.
  for (int r = 1; r + 1 < plane.height; r += 2)
    dsp.greedyRow(plane.Row(r), plane.Row(r - 1), plane.Row(r + 1), plane.width);
  return Status();
}

Status Deinterlace(const PlaneRef& plane, DeinterlaceMode mode, CpuFlags flags) {
  switch (mode) {
    case DeinterlaceMode::kBob:
      return DeinterlaceBlend(plane, flags);
    case DeinterlaceMode::kGreedy:
      return DeinterlaceGreedy(plane, flags);
    default:
      // Other modes leave the picture alone but still report an invalid plane.
      return CheckPlane(plane);
  }
}

}  // namespace imgproc
