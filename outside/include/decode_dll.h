/* The 'INT$' frame decoder "decode.dll": MPEG-4 Part 2 frames, each a
 * 29-byte VOS/VOL header followed by one VOP, decoded to YUY2.
 *
 * One decoder per channel, channels 0 to DECODE_DLL_CHANNELS - 1.
 * Init(mode, width, height, channel) prepares the channel for pictures of at
 * most width x height (a channel already open is reopened). Decode(data, out,
 * size, channel) writes a whole picture of the Init size as YUY2 into out,
 * 2 x width bytes a row, top row first; a smaller decoded picture sits at the
 * top left with black around it, a larger one is refused and nothing is
 * written. Release(channel) frees the channel.
 * Results: DECODE_DLL_OK, or one of the negative codes below. */
#ifndef OUTSIDE_DECODE_DLL_H
#define OUTSIDE_DECODE_DLL_H

#include "outside/include/outside_api.h"

#define DECODE_DLL_CHANNELS 1056 /* 32 SDK sessions x 33 channels */

#define DECODE_DLL_OK 0
#define DECODE_DLL_ERR_CHANNEL (-1)   /* channel out of range or not initialised */
#define DECODE_DLL_ERR_PARAM (-2)     /* NULL buffer, size <= 0, bad picture size */
#define DECODE_DLL_ERR_DECODE (-3)    /* the frame could not be decoded */
#define DECODE_DLL_ERR_TOO_LARGE (-4) /* the picture is larger than the Init size */
#define DECODE_DLL_ERR_HOST (-5)      /* the codec host could not be reached */

#ifdef __cplusplus
extern "C" {
#endif

typedef int(OUTSIDE_CALL* DecodeDll_Init_fn)(int mode, int width, int height, int channel);
typedef int(OUTSIDE_CALL* DecodeDll_Decode_fn)(const void* data, void* out, int size, int channel);
typedef int(OUTSIDE_CALL* DecodeDll_Release_fn)(int channel);

/* Prototypes for the stand-in itself; callers bind through the types above. */
#if defined(OUTSIDE_BUILDING_DECODE_DLL)
OUTSIDE_EXPORT int OUTSIDE_CALL Init(int mode, int width, int height, int channel);
OUTSIDE_EXPORT int OUTSIDE_CALL Decode(const void* data, void* out, int size, int channel);
OUTSIDE_EXPORT int OUTSIDE_CALL Release(int channel);
#endif

#ifdef __cplusplus
}
#endif

#endif
