/* The H.264 encoder interface of "TKRHE50.dll": the old x264 encoder
 * interface, with a parameter record of its own byte layout that carries the
 * key words and the macroblock map of keyed streams.
 *
 * Fields the stand-in does not name are reserved; x264_param_default fills the
 * whole record. Offsets are fixed on i686 (static_asserts below).
 *
 * Behaviour of the stand-in:
 * - x264_encoder_encode returns 0 and the NAL units of one access unit (SPS and
 *   PPS precede every IDR picture), or a negative value on failure. The NAL
 *   list stays valid until the next call on the same encoder.
 * - x264_nal_encode writes one unit with a four-byte start code when b_annexb
 *   is set (a four-byte big-endian length when it is not); *pi_data gives the
 *   room on the way in and the bytes written on the way out; the result is the
 *   bytes written, or -1 when the room is too small (nothing written, *pi_data 0).
 * - With key mode 3 (key_word1 != 0) the encoder produces a keyed stream
 *   (outside/keying/codec_keying.h) that "TKRHD50.dll" opens with the same key words. */
#ifndef OUTSIDE_H264_ENCODER_INTERFACE_H
#define OUTSIDE_H264_ENCODER_INTERFACE_H

#include <stdint.h>

#include "outside/include/outside_api.h"

/* picture types */
#define X264_TYPE_AUTO 0
#define X264_TYPE_IDR 1
#define X264_TYPE_I 2
#define X264_TYPE_P 3

/* colour spaces of x264_image_t.i_csp: the adapter's format codes */
#define X264_CSP_I420 1
#define X264_CSP_YV12 4
#define X264_CSP_YUY2 5
#define X264_CSP_BGR 6
#define X264_CSP_YVU9 9

/* key modes */
#define X264_KEY_MODE_NONE 0
#define X264_KEY_MODE_KEYED 3

#ifdef __cplusplus
extern "C" {
#endif

typedef struct x264_t x264_t;

typedef struct {
  uint32_t cpu;         /* 0 */
  int i_threads;        /* 4 */
  int reserved_8;       /* 8 */
  int i_key_word2;      /* 12 */
  int i_key_mode;       /* 16: 3 keyed, 0 plain */
  int i_key_word1;      /* 20 */
  int i_width;          /* 24 */
  int i_height;         /* 28 */
  int i_csp;            /* 32 */
  int i_fps_num;        /* 36 */
  int i_fps_den;        /* 40 */
  int reserved_44[4];   /* 44 */
  int i_keyint_max;     /* 60 */
  int i_keyint_min;     /* 64 */
  int reserved_68[75];  /* 68 */
  int i_qp_constant;    /* 368 */
  int i_qp_min;         /* 372 */
  int i_qp_max;         /* 376 */
  int i_qp_step;        /* 380 */
  int b_cbr;            /* 384: bit-rate mode */
  int i_bitrate;        /* 388: kbit/s */
  int reserved_392[18]; /* 392 */
  void* p_mb_map;       /* 464 */
  int i_mb_map_flag;    /* 468 */
  int reserved_472[8];  /* 472 */
} x264_param_t;

typedef struct {
  int i_csp;
  int i_plane;
  int i_stride[4];
  uint8_t* plane[4];
} x264_image_t;

typedef struct {
  int i_type;
  int i_qpplus1;
  int64_t i_pts;
  x264_image_t img;
} x264_picture_t;

typedef struct {
  int i_ref_idc;
  int i_type;
  int i_payload;
  uint8_t* p_payload; /* the unit without start code, emulation-prevented */
} x264_nal_t;

#if defined(OUTSIDE_I686)
OUTSIDE_STATIC_ASSERT(sizeof(x264_param_t) == 504, "x264_param_t layout");
OUTSIDE_STATIC_ASSERT(__builtin_offsetof(x264_param_t, i_key_word2) == 12, "key word 2 offset");
OUTSIDE_STATIC_ASSERT(__builtin_offsetof(x264_param_t, i_width) == 24, "width offset");
OUTSIDE_STATIC_ASSERT(__builtin_offsetof(x264_param_t, i_keyint_max) == 60, "keyint offset");
OUTSIDE_STATIC_ASSERT(__builtin_offsetof(x264_param_t, i_qp_constant) == 368, "qp offset");
OUTSIDE_STATIC_ASSERT(__builtin_offsetof(x264_param_t, i_bitrate) == 388, "bitrate offset");
OUTSIDE_STATIC_ASSERT(__builtin_offsetof(x264_param_t, p_mb_map) == 464, "map offset");
OUTSIDE_STATIC_ASSERT(__builtin_offsetof(x264_param_t, i_mb_map_flag) == 468, "map flag offset");
OUTSIDE_STATIC_ASSERT(sizeof(x264_picture_t) == 56, "x264_picture_t layout");
OUTSIDE_STATIC_ASSERT(sizeof(x264_nal_t) == 16, "x264_nal_t layout");
#endif

typedef void(OUTSIDE_CALL* x264_param_default_fn)(x264_param_t* param);
typedef x264_t*(OUTSIDE_CALL* x264_encoder_open_fn)(x264_param_t* param);
typedef int(OUTSIDE_CALL* x264_encoder_reconfig_fn)(x264_t* h, x264_param_t* param);
typedef int(OUTSIDE_CALL* x264_encoder_headers_fn)(x264_t* h, x264_nal_t** pp_nal, int* pi_nal);
typedef int(OUTSIDE_CALL* x264_encoder_encode_fn)(x264_t* h, x264_nal_t** pp_nal, int* pi_nal, x264_picture_t* pic_in,
                                                  x264_picture_t* pic_out);
typedef int(OUTSIDE_CALL* x264_nal_encode_fn)(void* p_data, int* pi_data, int b_annexb, x264_nal_t* nal);
typedef void(OUTSIDE_CALL* x264_encoder_close_fn)(x264_t* h);

/* Prototypes for the stand-in itself; callers bind through the types above. */
#if defined(OUTSIDE_BUILDING_TKRHE50)
OUTSIDE_EXPORT void OUTSIDE_CALL x264_param_default(x264_param_t* param);
OUTSIDE_EXPORT x264_t* OUTSIDE_CALL x264_encoder_open(x264_param_t* param);
OUTSIDE_EXPORT int OUTSIDE_CALL x264_encoder_reconfig(x264_t* h, x264_param_t* param);
OUTSIDE_EXPORT int OUTSIDE_CALL x264_encoder_headers(x264_t* h, x264_nal_t** pp_nal, int* pi_nal);
OUTSIDE_EXPORT int OUTSIDE_CALL x264_encoder_encode(x264_t* h, x264_nal_t** pp_nal, int* pi_nal, x264_picture_t* pic_in,
                                                    x264_picture_t* pic_out);
OUTSIDE_EXPORT int OUTSIDE_CALL x264_nal_encode(void* p_data, int* pi_data, int b_annexb, x264_nal_t* nal);
OUTSIDE_EXPORT void OUTSIDE_CALL x264_encoder_close(x264_t* h);
#endif

#ifdef __cplusplus
}
#endif

#endif
