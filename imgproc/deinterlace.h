// In-place deinterlacers of one plane of bytes (the luma plane of a frame, or
// a whole packed YUY2 frame for the stabiliser and the remote-client SDK).
#pragma once

#include <cstdint>

#include "imgproc/cpu_flags.h"
#include "imgproc/image_types.h"

namespace imgproc {

enum class DeinterlaceMode {
  kOff = 0,
  kBob = 1,     // line blend ("Optimize for background")
  kGreedy = 2,  // odd-line outlier replacement ("Optimize for dynamic")
};

// BOB: every line r from 1 to height - 2 becomes (a >> 2) + (b >> 1) + (c >> 2)
// of the lines r - 1, r, r + 1 as they were before the call, over the whole
// 8-byte column blocks of the line (the last width % 8 bytes stay as they are).
Status DeinterlaceBlend(const PlaneRef& plane, CpuFlags flags = GetCpuFlags());

// BOB over a packed YUY2 frame of `width` pixels (2 x width bytes a line,
// tightly packed): Y, U and V bytes are each blended with the bytes above and below.
Status DeinterlaceBlendYuy2(uint8_t* frame, int width, int height, CpuFlags flags = GetCpuFlags());

// Greedy: on every odd line that has a line below it, each pixel greater than
// both or smaller than both of its upper and lower neighbours a, c becomes
// (a + c) >> 1; pixels within [min(a, c), max(a, c)] and even lines are kept.
Status DeinterlaceGreedy(const PlaneRef& plane, CpuFlags flags = GetCpuFlags());

// kBob or kGreedy; kOff (and any other value) leaves the plane as it is.
Status Deinterlace(const PlaneRef& plane, DeinterlaceMode mode, CpuFlags flags = GetCpuFlags());

}  // namespace imgproc
