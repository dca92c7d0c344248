/* "Harvon.dll": the outside audio decoders the SDK links at load time.
 *
 * Formats (the stand-in's own choice, both 8,000 samples per second, mono):
 *   codec 3  G.711 u-law: one byte per sample (ITU-T G.711, the North American
 *            and Japanese companding law), to 16-bit linear PCM;
 *   codec 4  G.711 A-law: one byte per sample (ITU-T G.711, the European law),
 *            to 16-bit linear PCM.
 *
 * Init_audio() prepares the library; call it once before any decode (further
 * calls are counted and each needs its Release_audio()).
 * Decode_audio(codec, data, bytes, samples, length): decodes `bytes` bytes of
 * data into little-endian 16-bit samples. On the way in *length is the room
 * at `samples` in bytes; on the way out the bytes written (2 per data byte).
 * Nothing is written when the room is too small.
 * Results: HARVON_OK or one of the negative codes below. */
#ifndef OUTSIDE_HARVON_H
#define OUTSIDE_HARVON_H

#include "outside/include/outside_api.h"

#define HARVON_CODEC_ULAW 3
#define HARVON_CODEC_ALAW 4

#define HARVON_OK 0
#define HARVON_ERR_NOT_READY (-1) /* Init_audio was not called */
#define HARVON_ERR_CODEC (-2)     /* a codec other than 3 and 4 */
#define HARVON_ERR_PARAM (-3)     /* NULL pointer or bytes < 0 */
#define HARVON_ERR_ROOM (-4)      /* *length is smaller than 2 x bytes */

#ifdef __cplusplus
extern "C" {
#endif

OUTSIDE_EXPORT int OUTSIDE_CALL Init_audio(void);
OUTSIDE_EXPORT int OUTSIDE_CALL Decode_audio(int codec, const unsigned char* data, int bytes, short* samples,
                                             int* length);
OUTSIDE_EXPORT int OUTSIDE_CALL Release_audio(void);

#ifdef __cplusplus
}
#endif

#endif
