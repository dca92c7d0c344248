// The G.721 32 kbit/s ADPCM decoder after the ITU-T reference algorithm:
// adaptive predictor (two poles, six zeros), adaptive quantiser step size,
// inverse quantisation, reconstruction and the state update, with the tandem
// adjustment for u-law and A-law output.
#pragma once

#include <cstdint>

namespace sdk {

struct G721State {
  int32_t yl = 34816;  // steady-state step size multiplier
  int16_t yu = 544;    // unlocked step size multiplier
  int16_t dms = 0;     // short-term energy estimate
  int16_t dml = 0;     // long-term energy estimate
  int16_t ap = 0;      // linear weighting coefficient of yl and yu
  int16_t a[2] = {0, 0};
  int16_t b[6] = {0, 0, 0, 0, 0, 0};
  int16_t pk[2] = {0, 0};
  int16_t dq[6] = {32, 32, 32, 32, 32, 32};
  int16_t sr[2] = {32, 32};
  int8_t td = 0;
};

enum class G721Output { kULaw = 1, kALaw = 2, kLinear = 3 };

// How the quantiser scale factor mixes its fast and slow parts. kItu: the
// reference truncates the slow part to the fast part's precision before
// mixing. kKeepSlowFraction: libavcodec's G.726 decoder keeps the slow part's
// fraction, which is its only difference from the reference; tests use it to
// compare with that decoder sample for sample.
enum class G721ScaleMix { kItu, kKeepSlowFraction };

// Decodes one 4-bit code. kLinear: the 16-bit sample (the reconstructed
// signal x 4); kULaw / kALaw: the 8-bit code, tandem-adjusted.
int G721Decode(int code, G721Output output, G721State& state, G721ScaleMix mix = G721ScaleMix::kItu);

// G.711 conversions used by the tandem adjustment.
uint8_t LinearToULaw(int pcm);
int ULawToLinear(uint8_t code);
uint8_t LinearToALaw(int pcm);
int ALawToLinear(uint8_t code);

}  // namespace sdk
