/* The MPEG-4 Part 2 codec interface of "TKRMD50.dll" (decoder) and
 * "TKRME50.dll" (encoder): the XviD 1.x programming interface with records of
 * version 0x10100. Four fields of the library follow the handle of each
 * creation record (key words, macroblock map) and a watermark-ratio field
 * follows the decoder frame record.
 *
 * Behaviour of the stand-ins that callers may rely on:
 * - xvid_decore(DECODE) returns 0 when a picture was written, not a byte count;
 *   a frame holding a VOL header and a VOP is decoded in one call.
 * - Keyed streams (see codec_keying.h): a frame of a keyed stream decoded with
 *   the right key words returns XVID_KEYED_UNLOCKED (16); one whose key words
 *   are wrong returns XVID_KEYED_LOCKED (17); one decoded without key words
 *   returns XVID_KEYED_LOCKED2 (18). With 17 and 18 no picture is written.
 * - A decoded picture larger than the creation record's width and height is
 *   refused with XVID_ERR_FORMAT and nothing is written.
 * - xvid_encore(ENCODE) returns the number of bytes written (> 0), 0 when the
 *   frame produced no output, or a negative error. The bit stream buffer must
 *   hold `length` bytes when length > 0; with length <= 0 the stand-in writes
 *   at most width x height x 2 bytes and fails with XVID_ERR_MEMORY beyond. */
#ifndef OUTSIDE_XVID_INTERFACE_H
#define OUTSIDE_XVID_INTERFACE_H

#include "outside/include/outside_api.h"

#define XVID_VERSION_10100 0x10100

/* operations */
#define XVID_GBL_INIT 0
#define XVID_DEC_CREATE 0
#define XVID_DEC_DESTROY 1
#define XVID_DEC_DECODE 2
#define XVID_ENC_CREATE 0
#define XVID_ENC_DESTROY 1
#define XVID_ENC_ENCODE 2

/* results */
#define XVID_ERR_FAIL (-1)
#define XVID_ERR_MEMORY (-2)
#define XVID_ERR_FORMAT (-3)
#define XVID_ERR_VERSION (-4)
#define XVID_ERR_END (-5)
#define XVID_KEYED_UNLOCKED 16
#define XVID_KEYED_LOCKED 17
#define XVID_KEYED_LOCKED2 18

/* colour spaces (xvid_image_t.csp) */
#define XVID_CSP_I420 (1 << 1)
#define XVID_CSP_YV12 (1 << 2)
#define XVID_CSP_YUY2 (1 << 3)
#define XVID_CSP_BGRA (1 << 6)
#define XVID_CSP_BGR (1 << 9)
#define XVID_CSP_RGB555 (1 << 10)
#define XVID_CSP_RGB565 (1 << 11)
#define XVID_CSP_YVU9 (1 << 16)
#define XVID_CSP_VFLIP (1u << 31)

/* decoder general flags */
#define XVID_LOWDELAY (1 << 0)
#define XVID_DEBLOCKY (1 << 2)
#define XVID_DEBLOCKUV (1 << 3)

/* frame types */
#define XVID_TYPE_VOL (-1)
#define XVID_TYPE_NOTHING 0
#define XVID_TYPE_AUTO 0
#define XVID_TYPE_IVOP 1
#define XVID_TYPE_PVOP 2

/* encoder frame out_flags */
#define XVID_KEYFRAME (1 << 1)

/* encoder profile the adapter passes */
#define XVID_PROFILE_AS_L4 8

#ifdef __cplusplus
extern "C" {
#endif

typedef struct {
  int version;
  unsigned int cpu_flags;
  int debug;
} xvid_gbl_init_t;

typedef struct {
  int csp;
  void* plane[4];
  int stride[4];
} xvid_image_t;

typedef struct {
  int version;
  int width;
  int height;
  void* handle;
  /* fields of the library */
  int key_word1;
  int key_word2;
  void* mb_map;
  int mb_map_flag;
} xvid_dec_create_t;

typedef struct {
  int version;
  int general;
  void* bitstream;
  int length;
  xvid_image_t output;
  /* field of the library: watermark ratio of the decoded picture (0..100) */
  int wm_ratio;
} xvid_dec_frame_t;

typedef struct {
  int version;
  int type;
  union {
    struct {
      int general;
      int time_base;
      int time_increment;
      int* qscale;
      int qscale_stride;
    } vop;
    struct {
      int general;
      int width;
      int height;
      int par;
      int par_width;
      int par_height;
    } vol;
  } data;
} xvid_dec_stats_t;

typedef int(OUTSIDE_CALL xvid_plugin_func)(void* handle, int opt, void* param1, void* param2);

typedef struct {
  xvid_plugin_func* func;
  void* param;
} xvid_enc_plugin_t;

typedef struct {
  int version;
  int bitrate;
  int reaction_delay_factor;
  int averaging_period;
  int buffer;
} xvid_plugin_single_t;

typedef struct {
  int frame;
  int mode;
  int increment;
  int base;
} xvid_enc_zone_t;

typedef struct {
  int version;
  int profile;
  int width;
  int height;
  int num_zones;
  xvid_enc_zone_t* zones;
  int num_plugins;
  xvid_enc_plugin_t* plugins;
  int num_threads;
  int max_bframes;
  int global;
  int fincr;
  int fbase;
  int max_key_interval;
  int frame_drop_ratio;
  int bquant_ratio;
  int bquant_offset;
  int min_quant[3];
  int max_quant[3];
  void* handle;
  /* fields of the library */
  int key_word1;
  int key_word2;
  void* mb_map;
  int mb_map_flag;
} xvid_enc_create_t;

typedef struct {
  int version;
  int vol_flags;
  unsigned char* quant_intra_matrix;
  unsigned char* quant_inter_matrix;
  int par;
  int par_width;
  int par_height;
  int fincr;
  int vop_flags;
  int motion;
  xvid_image_t input;
  int type;
  int quant;
  int bframe_threshold;
  void* bitstream;
  int length;
  int out_flags;
} xvid_enc_frame_t;

typedef struct {
  int version;
  int type;
  int quant;
  int vol_flags;
  int vop_flags;
  int length;
  int hlength;
  int kblks;
  int mblks;
  int ublks;
  int sse_y;
  int sse_u;
  int sse_v;
} xvid_enc_stats_t;

#if defined(OUTSIDE_I686)
OUTSIDE_STATIC_ASSERT(sizeof(xvid_image_t) == 36, "xvid_image_t layout");
OUTSIDE_STATIC_ASSERT(sizeof(xvid_dec_create_t) == 32, "xvid_dec_create_t layout");
OUTSIDE_STATIC_ASSERT(sizeof(xvid_dec_frame_t) == 56, "xvid_dec_frame_t layout");
OUTSIDE_STATIC_ASSERT(sizeof(xvid_enc_create_t) == 112, "xvid_enc_create_t layout");
OUTSIDE_STATIC_ASSERT(sizeof(xvid_enc_frame_t) == 100, "xvid_enc_frame_t layout");
#endif

/* Entry points. Both libraries export xvid_global; "TKRMD50.dll" exports
 * xvid_decore, "TKRME50.dll" exports xvid_encore and xvid_plugin_single. */
typedef int(OUTSIDE_CALL* xvid_global_fn)(void* handle, int opt, void* param1, void* param2);
typedef int(OUTSIDE_CALL* xvid_decore_fn)(void* handle, int opt, void* param1, void* param2);
typedef int(OUTSIDE_CALL* xvid_encore_fn)(void* handle, int opt, void* param1, void* param2);

/* Prototypes for the stand-in itself; callers bind through the types above. */
#if defined(OUTSIDE_BUILDING_XVID)
OUTSIDE_EXPORT int OUTSIDE_CALL xvid_global(void* handle, int opt, void* param1, void* param2);
OUTSIDE_EXPORT int OUTSIDE_CALL xvid_decore(void* handle, int opt, void* param1, void* param2);
OUTSIDE_EXPORT int OUTSIDE_CALL xvid_encore(void* handle, int opt, void* param1, void* param2);
OUTSIDE_EXPORT int OUTSIDE_CALL xvid_plugin_single(void* handle, int opt, void* param1, void* param2);
#endif

#ifdef __cplusplus
}
#endif

#endif
