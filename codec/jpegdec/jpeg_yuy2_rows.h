// Packing of decoded sample rows into YUY2 rows (Y0 U Y1 V per pixel pair).
// Each pixel's chroma byte is Cb for even and Cr for odd pixels; an odd
// width ends with a pixel that carries Y and Cb.
#pragma once

#include <cstdint>

namespace jpegdec {

// Grey: Y samples with neutral chroma.
void PackGreyRow(uint8_t* out, const uint8_t* y, int width);
// Chroma at full horizontal resolution (4:4:4, 1x2): pixel x takes Cb[x] or Cr[x].
void PackFullChromaRow(uint8_t* out, const uint8_t* y, const uint8_t* cb, const uint8_t* cr, int width);
// Chroma at half horizontal resolution (4:2:2, 4:2:0): pixels 2k and 2k + 1 take Cb[k] and Cr[k].
void PackHalfChromaRow(uint8_t* out, const uint8_t* y, const uint8_t* cb, const uint8_t* cr, int width);

}  // namespace jpegdec
