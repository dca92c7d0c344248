/* OrvCodec51: one C interface for decoding and encoding video frames
 * (XviD 'XVID', H.264 'H264', JPEG 'MJPG') and for turning a password into
 * the two key words of an encrypted stream.
 *
 * Calling convention: every export and the enumeration callback use
 * __stdcall (ORV_API / ORV_CALLBACK). The DLL exports the 18 functions by
 * their undecorated names ("ORV_CodecInit", ..., "ORV_GenCrypKey"), so a
 * program that binds one with GetProcAddress uses the plain name and a
 * function pointer declared with ORV_API, for example:
 *
 *   typedef int (ORV_API *OrvGenCrypKeyFn)(const char *password, int *word1);
 *   OrvGenCrypKeyFn gen = (OrvGenCrypKeyFn)GetProcAddress(lib, "ORV_GenCrypKey");
 *
 * Order of calls: ORV_CodecInit once; per stream ORV_AcquireCodec4CC
 * (1 encode, 2 decode), a zeroed CodecParams with size 56 filled by
 * ORV_GetParam, the fields changed, ORV_SetParam, the start call, frame
 * calls, the end call, ORV_ReleaseCodec; ORV_CodecClose once at exit.
 */
#ifndef ORVCODEC51_H
#define ORVCODEC51_H

#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32)
#define ORV_API __stdcall
#define ORV_CALLBACK __stdcall
#else
#define ORV_API
#define ORV_CALLBACK
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* FourCC: four characters, the first in the lowest byte ('XVID' = 0x44495658). */
#define ORV_FOURCC(a, b, c, d)                                                               \
  ((uint32_t)(uint8_t)(a) | ((uint32_t)(uint8_t)(b) << 8) | ((uint32_t)(uint8_t)(c) << 16) | \
   ((uint32_t)(uint8_t)(d) << 24))

#define ORV_MODE_ENCODE 1
#define ORV_MODE_DECODE 2

/* Result of every call that returns a code. */
typedef enum CodecResult {
  ORV_OK = 0,
  ORV_ERR_FAILED = 1, /* the codec library failed */
  ORV_ERR_NOMEMORY = 2,
  ORV_ERR_UNSUPPORTED = 3,  /* format or operation not supported; also a frame larger than the set-up */
  ORV_ERR_NODECODER = 5,    /* the H.264 decoder could not be created */
  ORV_ERR_HANDLE = 6,       /* NULL, released or unknown handle; encode call on a decoder or the reverse */
  ORV_ERR_PARAM = 7,        /* block missing or of the wrong size, or width or height 0 */
  ORV_ERR_PRESET = 9,       /* XviD preset 2 or more */
  ORV_ERR_NOCODEC = 21,     /* no codec library loaded, or none for the instance's direction */
  ORV_ERR_FORMAT = 22,      /* the XviD library's format error */
  ORV_STREAM_UNLOCKED = 23, /* frame of an encrypted stream decoded with the key words given */
  ORV_STREAM_LOCKED = 24,   /* frame of an encrypted stream that the key words do not open */
  ORV_STREAM_LOCKED2 = 25,  /* same meaning as 24 */
  ORV_ERR_END = 26          /* the XviD library's end status */
} CodecResult;

/* Lock icon state that callers derive from each ORV_DecodeFrame result. */
typedef enum LockState { LOCK_NONE = 0, LOCK_LOCKED = 1, LOCK_UNLOCKED = 17 } LockState;

static inline LockState OrvLockStateFromResult(int result) {
  return result < ORV_STREAM_UNLOCKED ? LOCK_NONE : (result == ORV_STREAM_UNLOCKED ? LOCK_UNLOCKED : LOCK_LOCKED);
}

/* A frame counts as decoded (its picture is shown) for 0 and for 23 or more. */
static inline int OrvFrameDecoded(int result) { return result == ORV_OK || result >= ORV_STREAM_UNLOCKED; }

/* Parameter block; 56 bytes in the 32-bit build. Set size to 56 before every
 * ORV_GetParam and ORV_SetParam. */
typedef struct CodecParams {
  uint32_t size;             /* 0: must be 56 */
  const char* name;          /* 4: written by GetParam, owned by the codec */
  uint32_t format;           /* 8: FourCC of the uncompressed side */
  int32_t width;             /* 12 */
  int32_t height;            /* 16 */
  uint16_t bitsPerPixel;     /* 20: written by GetParam (and the JPEG SetParam) */
  uint8_t reserved1[2];      /* 22 */
  int32_t quality;           /* 24: encoder quality 0..100 (default 70) */
  int32_t keyInterval;       /* 28: frames between forced key frames (default 10) */
  int32_t preset;            /* 32: XviD encoder preset 0 or 1 */
  int32_t postProcessing;    /* 36: decoder post-processing mode */
  int32_t keyWord1;          /* 40: 0 = no key */
  int32_t keyWord2;          /* 44 */
  const void* macroblockMap; /* 48: optional map, one byte per 16x16 macroblock of the picture; NULL = none */
  uint8_t watermarkRatio;    /* 52: written by GetParam */
  uint8_t reserved2[3];      /* 53 */
} CodecParams;

#define ORV_CODEC_PARAMS_SIZE 56u

#if defined(_WIN32) && !defined(_WIN64) && defined(__cplusplus)
static_assert(sizeof(CodecParams) == 56, "CodecParams crosses the DLL boundary: 56 bytes");
static_assert(offsetof(CodecParams, name) == 4 && offsetof(CodecParams, format) == 8, "CodecParams layout");
static_assert(offsetof(CodecParams, bitsPerPixel) == 20 && offsetof(CodecParams, quality) == 24, "CodecParams layout");
static_assert(offsetof(CodecParams, postProcessing) == 36 && offsetof(CodecParams, keyWord1) == 40,
              "CodecParams layout");
static_assert(offsetof(CodecParams, macroblockMap) == 48 && offsetof(CodecParams, watermarkRatio) == 52,
              "CodecParams layout");
#endif

typedef struct CodecHandle CodecHandle; /* opaque; belongs to the library */

/* Called once per registered codec, in order; FALSE (0) stops the walk. */
typedef int(ORV_CALLBACK* CodecEnumCallback)(const char* codecName, void* user);

/* 0, or 21 when no codec library could be loaded. The arguments are not read. */
int ORV_API ORV_CodecInit(int reserved1, int reserved2);
int ORV_API ORV_CodecClose(void);
/* Number of registered codecs. */
int ORV_API ORV_EnumCodec(CodecEnumCallback callback, void* user);
/* mode: 1 encode, 2 decode. NULL when no codec fits or its instance cannot be made. */
CodecHandle* ORV_API ORV_AcquireCodec4CC(uint32_t fourcc, int mode);
CodecHandle* ORV_API ORV_AcquireCodec(const char* name, int mode);
/* 0, or 6 for a handle that is not live. */
int ORV_API ORV_ReleaseCodec(CodecHandle* handle);
int ORV_API ORV_GetParam(CodecHandle* handle, CodecParams* params);
int ORV_API ORV_SetParam(CodecHandle* handle, CodecParams* params);
int ORV_API ORV_EncodeStart(CodecHandle* handle);
/* src: picture in the format field's layout. *len on the way in: the capacity
 * of dst in bytes; 0 or less means width x height x 4. On the way out: bytes
 * written. *keyFlag: 1 asks for a key frame; on the way out 1 for a key frame. */
int ORV_API ORV_EncodeFrame(CodecHandle* handle, const void* src, void* dst, int* len, int* keyFlag);
int ORV_API ORV_EncodeFrameEx(CodecHandle* handle, const void* src, void* dst, int reserved, int* len, int* keyFlag);
int ORV_API ORV_EncodeEnd(CodecHandle* handle);
int ORV_API ORV_DecodeStart(CodecHandle* handle);
/* dst: at least width x height x bits per pixel / 8 bytes of the set-up;
 * a frame whose picture is larger than the set-up is refused with 3.
 * *len: the size of the compressed frame. flags: not read. */
int ORV_API ORV_DecodeFrame(CodecHandle* handle, void* dst, const void* src, int* len, int* flags);
int ORV_API ORV_DecodeEnd(CodecHandle* handle);
/* Number of FourCCs written to list (at most max); 0 for a handle that is not live. */
uint16_t ORV_API ORV_GetPixelFormats(CodecHandle* handle, uint32_t* list, uint16_t max);
/* The codec's FourCC; 0 for a handle that is not live. */
uint32_t ORV_API ORV_GetFourCC(CodecHandle* handle);
/* Key word 2 as the result, key word 1 through word1. An empty password
 * returns 0 and leaves *word1 unchanged (no key); callers that create keys
 * must refuse an empty password themselves. */
int ORV_API ORV_GenCrypKey(const char* password, int* word1);

#ifdef __cplusplus
}
#endif

#endif /* ORVCODEC51_H */
