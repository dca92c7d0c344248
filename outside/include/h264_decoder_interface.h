/* The H.264 decoder interface of "TKRHD50.dll".
 *
 * Init() gives a decoder handle (NULL on failure). Assign_Param sets the key
 * words of a keyed stream (outside/keying/codec_keying.h) and the macroblock map before the
 * first frame. The three decode calls take one access unit (Annex B) and write
 * the picture as YUY2, 2 x width bytes a row, top row first, into dst. They
 * differ only in deblocking: Decode always deblocks, Decode_adaptive deblocks
 * reference pictures only, Decode_nondeblock never deblocks.
 *
 * The interface carries no picture size, so the stand-in refuses any picture
 * larger than H264_DECODER_MAX_WIDTH x H264_DECODER_MAX_HEIGHT (status
 * H264_DEC_UNSUPPORTED): callers size dst for that. */
#ifndef OUTSIDE_H264_DECODER_INTERFACE_H
#define OUTSIDE_H264_DECODER_INTERFACE_H

#include "outside/include/outside_api.h"

#define H264_DECODER_MAX_WIDTH 720
#define H264_DECODER_MAX_HEIGHT 576

/* decode statuses */
#define H264_DEC_FAILED 0         /* the frame could not be decoded */
#define H264_DEC_OK 1             /* a picture was written */
#define H264_DEC_UNSUPPORTED 2    /* picture too large or unsupported stream */
#define H264_DEC_KEYED_LOCKED 3   /* keyed frame, wrong key words: no picture */
#define H264_DEC_KEYED_LOCKED2 4  /* keyed frame, no key words given: no picture */
#define H264_DEC_KEYED_UNLOCKED 5 /* keyed frame decoded with the key words given */
#define H264_DEC_NO_PICTURE 6     /* the unit held no picture (parameter sets only) */
#define H264_DEC_BAD_PARAM 7      /* NULL handle, buffer or length <= 0 */

#ifdef __cplusplus
extern "C" {
#endif

typedef void*(OUTSIDE_CALL* H264Dec_Init_fn)(void);
typedef void(OUTSIDE_CALL* H264Dec_Assign_Param_fn)(void* handle, int key_mode, int key_word2, int key_word1,
                                                    void* mb_map, int mb_map_flag);
typedef int(OUTSIDE_CALL* H264Dec_Decode_fn)(void* handle, const void* src, void* dst, int length);
typedef int(OUTSIDE_CALL* H264Dec_Get_Wmratio_fn)(void* handle);
typedef void(OUTSIDE_CALL* H264Dec_Release_fn)(void* handle);

/* Prototypes for the stand-in itself; callers bind through the types above. */
#if defined(OUTSIDE_BUILDING_TKRHD50)
OUTSIDE_EXPORT void* OUTSIDE_CALL Init(void);
OUTSIDE_EXPORT void OUTSIDE_CALL Assign_Param(void* handle, int key_mode, int key_word2, int key_word1, void* mb_map,
                                              int mb_map_flag);
OUTSIDE_EXPORT int OUTSIDE_CALL Decode(void* handle, const void* src, void* dst, int length);
OUTSIDE_EXPORT int OUTSIDE_CALL Decode_adaptive(void* handle, const void* src, void* dst, int length);
OUTSIDE_EXPORT int OUTSIDE_CALL Decode_nondeblock(void* handle, const void* src, void* dst, int length);
OUTSIDE_EXPORT int OUTSIDE_CALL Get_Wmratio(void* handle);
OUTSIDE_EXPORT void OUTSIDE_CALL Release(void* handle);
#endif

#ifdef __cplusplus
}
#endif

#endif
