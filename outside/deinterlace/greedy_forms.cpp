/*
 * Smooths a YUY2 frame in place by correcting odd lines from the even lines around them.
 * DeinterlaceGreedyFrame checks the frame, picks the line function for the requested form and runs
 * it on each odd line that has a line below.
 */
#include "outside/deinterlace/greedy_forms.h"

#include <algorithm>

#include "outside/include/deinterlace_dll.h"

namespace deinterlace {

void GreedyLinePlain(const uint8_t* above, uint8_t* mid, const uint8_t* below, size_t bytes) {
  for (size_t x = 0; x < bytes; ++x) {
    const int a = above[x];
    const int c = below[x];
    const int b = mid[x];
    // With 100 above and 50 below, a middle byte of 120 becomes 75, while 60 lies between them and
    // stays.
    if (b < std::min(a, c) || b > std::max(a, c)) {
      mid[x] = static_cast<uint8_t>((a + c) >> 1);
    }
  }
}

GreedyLineFn GreedyLineOf(GreedyForm form) { return form == GreedyForm::kSse2 ? GreedyLineSse2 : GreedyLinePlain; }

GreedyForm BestGreedyForm() {
#if defined(__i386__) || defined(__x86_64__)
  __builtin_cpu_init();
  if (__builtin_cpu_supports("sse2")) {
    return GreedyForm::kSse2;
  }
#endif
  return GreedyForm::kPlain;
}

bool DeinterlaceGreedyFrame(uint8_t* frame, long width, long height, GreedyForm form) {
  if (frame == nullptr || width < 1 || height < 1 || width > DEINTERLACE_DLL_MAX_SIDE ||
      height > DEINTERLACE_DLL_MAX_SIDE) {
    return false;
  }
  const size_t stride = static_cast<size_t>(width) * 2;
  const GreedyLineFn line = GreedyLineOf(form);
  // Odd lines change, read from the even lines around them, which never
  // change: working in place is safe.
  for (long r = 1; r + 1 < height; r += 2) {
    // At height 4 only row 1 is processed; row 3 has no line below.
    uint8_t* mid = frame + static_cast<size_t>(r) * stride;
    line(mid - stride, mid, mid + stride, stride);
  }
  return true;
}

}  // namespace deinterlace
