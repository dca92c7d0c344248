/* The JPEG library interface loaded as "ijl15.dll": the core-properties record
 * and ijlInit, ijlFree, ijlRead, ijlWrite, ijlGetLibVersion, ijlErrorStr.
 *
 * Usage: zero a JPEG_CORE_PROPERTIES, ijlInit it, set the fields of the
 * operation, call ijlRead or ijlWrite, ijlFree at the end.
 *
 * DIB side (the uncompressed picture in memory):
 * - DIBColor IJL_BGR or IJL_RGB with 3 channels, IJL_G with 1 channel, or
 *   IJL_YCBCR with DIBSubsampling IJL_422 and 2 channels (packed Y0 U Y1 V,
 *   'YUY2'; ijlWrite also takes 3 channels there and reads them as YUY2).
 * - Rows are DIBWidth x DIBChannels bytes followed by DIBPadBytes bytes.
 * - A positive DIBHeight stores the top row first; a negative DIBHeight stores
 *   the bottom row first (a Windows bottom-up DIB). YCbCr 4:2:2 pictures are
 *   always stored top row first, whatever the sign.
 * JPEG side: JPGFile (a path, for the JFILE operations) or JPGBytes and
 * JPGSizeBytes (memory). After a successful ijlWrite to memory JPGSizeBytes
 * holds the bytes written; a destination that is too small fails with
 * IJL_BUFFER_TOO_SMALL and writes nothing. JPGColor/JPGSubsampling choose the
 * coded form on writing (IJL_YCBCR with IJL_411 (4:2:0) or IJL_422, or IJL_G).
 * The READPARAMS operations fill JPGWidth, JPGHeight, JPGChannels (1 or 3),
 * JPGColor and JPGSubsampling. The READWHOLEIMAGE operations decode into
 * DIBBytes, which must hold |DIBHeight| rows laid out as above; a JPEG whose
 * size differs from DIBWidth x |DIBHeight| is refused (IJL_INVALID_JPEG_PROPERTIES).
 * After a whole-image read jprops.DIBLineBytes holds the DIB row length in
 * bytes (padding included). */
#ifndef OUTSIDE_IJL15_H
#define OUTSIDE_IJL15_H

#include <stdint.h>

#include "outside/include/outside_api.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef enum {
  IJL_JFILE_READPARAMS = 0,
  IJL_JBUFF_READPARAMS = 1,
  IJL_JFILE_READWHOLEIMAGE = 2,
  IJL_JBUFF_READWHOLEIMAGE = 3,
  IJL_JFILE_READHEADER = 4,
  IJL_JBUFF_READHEADER = 5,
  IJL_JFILE_READENTROPY = 6,
  IJL_JBUFF_READENTROPY = 7,
  IJL_JFILE_WRITEWHOLEIMAGE = 8,
  IJL_JBUFF_WRITEWHOLEIMAGE = 9
} IJLIOTYPE;

typedef enum { IJL_PAD1 = 0, IJL_RGB = 1, IJL_BGR = 2, IJL_YCBCR = 3, IJL_G = 4, IJL_OTHER = 255 } IJL_COLOR;

typedef enum {
  IJL_NONE = 0,
  IJL_411 = 1, /* 4:2:0: chroma halved both ways */
  IJL_422 = 2  /* 4:2:2: chroma halved horizontally */
} IJL_SUBSAMPLING;

typedef IJL_SUBSAMPLING IJL_JPGSUBSAMPLING;
typedef IJL_SUBSAMPLING IJL_DIBSUBSAMPLING;

typedef enum {
  IJL_OK = 0,
  IJL_EXCEPTION_DETECTED = -1,
  IJL_INVALID_ENCODER = -2,
  IJL_UNSUPPORTED_SUBSAMPLING = -3,
  IJL_UNSUPPORTED_BYTES_PER_PIXEL = -4,
  IJL_MEMORY_ERROR = -5,
  IJL_BAD_HUFFMAN_TABLE = -6,
  IJL_BAD_QUANT_TABLE = -7,
  IJL_INVALID_JPEG_PROPERTIES = -8,
  IJL_ERR_FILECLOSE = -9,
  IJL_INVALID_FILENAME = -10,
  IJL_ERROR_EOF = -11,
  IJL_PROG_NOT_SUPPORTED = -12,
  IJL_ERR_NOT_JPEG = -13,
  IJL_ERR_COMP = -14,
  IJL_ERR_SOF = -15,
  IJL_ERR_DNL = -16,
  IJL_ERR_NO_HUF = -17,
  IJL_ERR_NO_QUAN = -18,
  IJL_ERR_NO_FRAME = -19,
  IJL_ERR_MULT_FRAME = -20,
  IJL_ERR_DATA = -21,
  IJL_ERR_NO_IMAGE = -22,
  IJL_FILE_ERROR = -23,
  IJL_INTERNAL_ERROR = -24,
  IJL_BAD_RST_MARKER = -25,
  IJL_THUMBNAIL_DIB_TOO_SMALL = -26,
  IJL_THUMBNAIL_DIB_WRONG_COLOR = -27,
  IJL_BUFFER_TOO_SMALL = -28,
  IJL_UNSUPPORTED_FRAMETYPE = -29,
  IJL_ERR_COM_BUFFER = -30,
  IJL_RESERVED = -99
} IJLERR;

typedef struct {
  int major;
  int minor;
  int build;
  const char* Name;
  const char* Version;
  const char* InternalVersion;
  const char* BuildDate;
  const char* CallConv;
} IJLibVersion;

/* The library's extended properties: what callers may read, and the
 * library's own state (not to be touched). */
typedef struct {
  uint32_t DIBLineBytes; /* row length of the DIB after a whole-image read */
  void* state;           /* the library's per-record state, made by ijlInit */
  uint32_t reserved[14];
} JPEG_PROPERTIES;

typedef struct {
  uint32_t UseJPEGPROPERTIES;
  uint8_t* DIBBytes;
  uint32_t DIBWidth;
  int32_t DIBHeight;
  uint32_t DIBPadBytes;
  uint32_t DIBChannels;
  IJL_COLOR DIBColor;
  IJL_DIBSUBSAMPLING DIBSubsampling;
  const char* JPGFile;
  uint8_t* JPGBytes;
  uint32_t JPGSizeBytes;
  uint32_t JPGWidth;
  uint32_t JPGHeight;
  uint32_t JPGChannels;
  IJL_COLOR JPGColor;
  IJL_JPGSUBSAMPLING JPGSubsampling;
  uint32_t JPGThumbWidth;
  uint32_t JPGThumbHeight;
  uint32_t cconversion_reqd;
  uint32_t upsampling_reqd;
  uint32_t jquality;
  JPEG_PROPERTIES jprops;
} JPEG_CORE_PROPERTIES;

#if defined(OUTSIDE_I686)
OUTSIDE_STATIC_ASSERT(sizeof(JPEG_PROPERTIES) == 64, "JPEG_PROPERTIES layout");
OUTSIDE_STATIC_ASSERT(sizeof(JPEG_CORE_PROPERTIES) == 148, "JPEG_CORE_PROPERTIES layout");
#endif

typedef IJLERR(OUTSIDE_CALL* ijlInit_fn)(JPEG_CORE_PROPERTIES* jcprops);
typedef IJLERR(OUTSIDE_CALL* ijlFree_fn)(JPEG_CORE_PROPERTIES* jcprops);
typedef IJLERR(OUTSIDE_CALL* ijlRead_fn)(JPEG_CORE_PROPERTIES* jcprops, IJLIOTYPE iotype);
typedef IJLERR(OUTSIDE_CALL* ijlWrite_fn)(JPEG_CORE_PROPERTIES* jcprops, IJLIOTYPE iotype);
typedef const IJLibVersion*(OUTSIDE_CALL* ijlGetLibVersion_fn)(void);
typedef const char*(OUTSIDE_CALL* ijlErrorStr_fn)(IJLERR code);

/* Prototypes for the stand-in itself; callers bind through the types above. */
#if defined(OUTSIDE_BUILDING_IJL15)
OUTSIDE_EXPORT IJLERR OUTSIDE_CALL ijlInit(JPEG_CORE_PROPERTIES* jcprops);
OUTSIDE_EXPORT IJLERR OUTSIDE_CALL ijlFree(JPEG_CORE_PROPERTIES* jcprops);
OUTSIDE_EXPORT IJLERR OUTSIDE_CALL ijlRead(JPEG_CORE_PROPERTIES* jcprops, IJLIOTYPE iotype);
OUTSIDE_EXPORT IJLERR OUTSIDE_CALL ijlWrite(JPEG_CORE_PROPERTIES* jcprops, IJLIOTYPE iotype);
OUTSIDE_EXPORT const IJLibVersion* OUTSIDE_CALL ijlGetLibVersion(void);
OUTSIDE_EXPORT const char* OUTSIDE_CALL ijlErrorStr(IJLERR code);
#endif

#ifdef __cplusplus
}
#endif

#endif
