// Inverse transform of one 8 x 8 block: the AAN fast algorithm in 16-bit
// fixed point with quantisation tables prescaled for it. The plain form is
// the reference; the SSE2 form transforms eight columns (then eight rows) at
// once and gives the same samples bit for bit.
#pragma once

#include <cstddef>
#include <cstdint>

namespace jpegdec {

// 14-bit AAN scale factor of natural position n (row u = n / 8, column v = n % 8).
int AanScale(int n);

// Quantiser value q of natural position n as stored for the transform.
int16_t PrescaleQuantiser(uint32_t q, int n);

// coef and quant: 64 entries in natural order; out: 8 rows of 8 samples.
void IdctBlockPlain(const int16_t* coef, const int16_t* quant, uint8_t* out, ptrdiff_t stride);
#if defined(__SSE2__)
void IdctBlockSse2(const int16_t* coef, const int16_t* quant, uint8_t* out, ptrdiff_t stride);
#endif

// The transform the decoder uses (SSE2 where the build has it).
inline void IdctBlock(const int16_t* coef, const int16_t* quant, uint8_t* out, ptrdiff_t stride) {
#if defined(__SSE2__)
  IdctBlockSse2(coef, quant, out, stride);
#else
  IdctBlockPlain(coef, quant, out, stride);
#endif
}

// A block whose coefficients 1..63 are zero: every sample is the same.
void IdctBlockDcOnly(int16_t dc, int16_t quant0, uint8_t* out, ptrdiff_t stride);

}  // namespace jpegdec
