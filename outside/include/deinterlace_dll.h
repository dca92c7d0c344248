/* The deinterlacer library "deinterlace.dll": one entry point that
 * deinterlaces a packed YUY2 frame in place with the greedy rule.
 *
 * DeinterlaceGreedy_SSE2(frame, width, height): frame holds height lines of
 * 2 x width bytes, top line first. On every odd line that has a line below
 * it, each byte greater than both or smaller than both of the bytes above
 * and below it (a, c) becomes (a + c) >> 1; even lines and bytes within
 * [min(a, c), max(a, c)] are kept. A null frame, a width or height below 1,
 * or a frame over DEINTERLACE_DLL_MAX_SIDE on a side is left untouched.
 * The library picks its SSE2 form when the processor has SSE2 and its plain
 * form otherwise; both give the same bytes. */
#ifndef OUTSIDE_DEINTERLACE_DLL_H
#define OUTSIDE_DEINTERLACE_DLL_H

#include "outside/include/outside_api.h"

#define DEINTERLACE_DLL_MAX_SIDE 8192

#ifdef __cplusplus
extern "C" {
#endif

typedef void(OUTSIDE_CALL* DeinterlaceGreedy_SSE2_fn)(unsigned char* frame, long width, long height);

#if defined(OUTSIDE_BUILDING_DEINTERLACE_DLL)
OUTSIDE_EXPORT void OUTSIDE_CALL DeinterlaceGreedy_SSE2(unsigned char* frame, long width, long height);
#endif

#ifdef __cplusplus
}
#endif

#endif
