// The forms of the greedy deinterlacer inside "deinterlace.dll": a plain
// reference and an SSE2 form, picked once through a table.
#pragma once

#include <cstddef>
#include <cstdint>

namespace deinterlace {

// Applies the greedy rule to line `mid` from the lines `above` and `below`
// (all `bytes` long); lines may not overlap.
using GreedyLineFn = void (*)(const uint8_t* above, uint8_t* mid, const uint8_t* below, size_t bytes);

void GreedyLinePlain(const uint8_t* above, uint8_t* mid, const uint8_t* below, size_t bytes);
void GreedyLineSse2(const uint8_t* above, uint8_t* mid, const uint8_t* below, size_t bytes);

enum class GreedyForm { kPlain, kSse2 };

// The line function of a form, and the form this processor runs.
GreedyLineFn GreedyLineOf(GreedyForm form);
GreedyForm BestGreedyForm();

// Deinterlaces a YUY2 frame of `width` x `height` pixels in place with one
// form; returns false (frame untouched) for a null frame or a bad size.
bool DeinterlaceGreedyFrame(uint8_t* frame, long width, long height, GreedyForm form);

}  // namespace deinterlace
