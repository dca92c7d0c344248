// The Sharpen filter: a fixed 3 x 3 kernel over one plane of bytes.
#pragma once

#include "imgproc/cpu_flags.h"
#include "imgproc/image_types.h"

namespace imgproc {

// Sharpens the plane in place with the kernel -1 -1 -1 / -1 15 -1 / -1 -1 -1
// divided by 7: every inner pixel becomes clamp(s / 7, 0, 255) (s the kernel's
// sum over the plane as it was before the call, quotient truncated); the first
// and last line and column stay as they are.
Status Sharpen(const PlaneRef& plane, CpuFlags flags = GetCpuFlags());

}  // namespace imgproc
