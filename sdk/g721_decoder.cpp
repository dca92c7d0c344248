/*
 * Turns 4-bit ADPCM codes into linear, u-law or A-law samples, one per G721Decode call. The
 * predictors estimate the sample from the state, the code and step size give a difference, and
 * their sum is the output. Update then adapts the state for the next code. Since the state is the
 * only memory between calls, each stream needs its own, and its codes must be decoded in order.
 */
#include "sdk/g721_decoder.h"

#include <cstdlib>

namespace sdk {

namespace {

// With Quan this table gives a value's bit length: 5 is below 8 at index 3, so the result is 3.
const int16_t kPower2[15] = {1, 2, 4, 8, 0x10, 0x20, 0x40, 0x80, 0x100, 0x200, 0x400, 0x800, 0x1000, 0x2000, 0x4000};
// Quantiser decision levels, inverse-quantiser log magnitudes, scale factor
// multipliers and speed-control weights of the 4-bit (32 kbit/s) quantiser.
const int16_t kQuantTable[7] = {-124, 80, 178, 246, 300, 349, 400};
// Entries i and 15 - i match because codes 8 to 15 are the negative differences. The -2048 entries
// stay below zero at the largest step size, so codes 0 and 15 mean no difference.
const int16_t kDqlnTable[16] = {-2048, 4, 135, 213, 273, 323, 373, 425, 425, 373, 323, 273, 213, 135, 4, -2048};
const int16_t kWiTable[16] = {-12, 18, 41, 64, 112, 198, 355, 1122, 1122, 355, 198, 112, 64, 41, 18, -12};
const int16_t kFiTable[16] = {0, 0, 0, 0x200, 0x200, 0x200, 0x600, 0xE00, 0xE00, 0x600, 0x200, 0x200, 0x200, 0, 0, 0};
const int16_t kSegmentEnd[8] = {0xFF, 0x1FF, 0x3FF, 0x7FF, 0xFFF, 0x1FFF, 0x3FFF, 0x7FFF};

// Index of the first table entry above val (size when none is).
int Quan(int val, const int16_t* table, int size) {
  int i = 0;
  while (i < size && val >= table[i]) ++i;
  return i;
}

// Index of the first table entry at or above val.
int Segment(int val) {
  for (int i = 0; i < 8; ++i)
    if (val <= kSegmentEnd[i]) return i;
  return 8;
}

// Product of a predictor coefficient and a signal in the 4-bit exponent,
// 6-bit mantissa floating form of the algorithm.
int FMult(int an, int srn) {
  const int16_t anmag = int16_t(an > 0 ? an : ((-an) & 0x1FFF));
  const int16_t anexp = int16_t(Quan(anmag, kPower2, 15) - 6);
  // Shifts the magnitude to a 6-bit mantissa of 32 to 63. For 100 the exponent is 1 and the
  // mantissa 50. Multiplied by the floating form of 1000, which is 702, it gives 49, about the
  // product divided by 2048.
  const int16_t anmant = int16_t(anmag == 0 ? 32 : (anexp >= 0 ? anmag >> anexp : anmag << -anexp));
  const int16_t wanexp = int16_t(anexp + ((srn >> 6) & 0xF) - 13);
  const int16_t wanmant = int16_t((anmant * (srn & 077) + 0x30) >> 4);
  const int16_t retval = int16_t(wanexp >= 0 ? ((wanmant << wanexp) & 0x7FFF) : (wanmant >> -wanexp));
  return ((an ^ srn) < 0) ? -retval : retval;
}

int PredictorZero(const G721State& s) {
  int sezi = FMult(s.b[0] >> 2, s.dq[0]);
  for (int i = 1; i < 6; ++i) sezi += FMult(s.b[i] >> 2, s.dq[i]);
  return sezi;
}

int PredictorPole(const G721State& s) { return FMult(s.a[1] >> 2, s.sr[1]) + FMult(s.a[0] >> 2, s.sr[0]); }

int StepSize(const G721State& s, G721ScaleMix mix) {
  // This mix keeps the low six bits of yl until the last shift, while the other drops them first.
  // With yl 64063, yu 1001 and ap 128 the results are 1001 and 1000, so the choice must match the
  // stream.
  if (mix == G721ScaleMix::kKeepSlowFraction) {
    const int al = s.ap >= 256 ? 64 : s.ap >> 2;
    return (s.yl + (s.yu - (s.yl >> 6)) * al) >> 6;
  }
  if (s.ap >= 256) return s.yu;
  int y = s.yl >> 6;
  const int dif = s.yu - y;
  const int al = s.ap >> 2;
  if (dif > 0) {
    y += (dif * al) >> 6;
  } else if (dif < 0) {
    // The added 0x3F makes the shift of a negative product round towards zero, as it does for a
    // positive one.
    y += (dif * al + 0x3F) >> 6;
  }
  return y;
}

int Quantize(int d, int y, const int16_t* table, int size) {
  const int16_t dqm = int16_t(std::abs(d));
  const int16_t exp = int16_t(Quan(dqm >> 1, kPower2, 15));
  const int16_t mant = int16_t(((dqm * 128) >> exp) & 0x7F);
  const int16_t dl = int16_t((exp << 7) + mant);
  // Subtracting logarithms divides the difference by the step size. With y 2000, a difference of
  // 100 gives 840 - 500 = 340, which is level 5; -100 gives code 15 - 5 = 10.
  const int16_t dln = int16_t(dl - (y >> 2));
  const int i = Quan(dln, table, size);
  if (d < 0) return (size << 1) + 1 - i;
  if (i == 0) return (size << 1) + 1;
  return i;
}

int Reconstruct(int sign, int dqln, int y) {
  const int16_t dql = int16_t(dqln + (y >> 2));
  if (dql < 0) return sign ? -0x8000 : 0;
  const int16_t dex = int16_t((dql >> 7) & 15);
  const int16_t dqt = int16_t(128 + (dql & 127));
  const int16_t dq = int16_t((dqt << 7) >> (14 - dex));
  // The result is sign and magnitude, not two's complement: the top bit is the sign and callers
  // mask it off. Code 5 at y 2000 gives 91, and code 10 gives 91 - 0x8000.
  return sign ? (dq - 0x8000) : dq;
}

// Two's-complement magnitude to the floating form (4-bit exponent, 6-bit mantissa).
int16_t FloatForm(int magnitude) {
  const int exp = Quan(magnitude, kPower2, 15);
  // A value of 1000 has exponent 10 and mantissa 62, giving 702. Negative values subtract 0x400,
  // which leaves these ten bits unchanged.
  return int16_t((exp << 6) + ((magnitude << 6) >> exp));
}

void Update(int y, int wi, int fi, int dq, int sr, int dqsez, G721State& s) {
  // The order matters: the detector needs the old yl and td, and the coefficients need the old
  // signs and differences, so the histories are shifted only afterwards.
  const int16_t pk0 = dqsez < 0 ? 1 : 0;
  int16_t mag = int16_t(dq & 0x7FFF);
  // Tone and transition detector.
  const int16_t ylint = int16_t(s.yl >> 15);
  const int16_t ylfrac = int16_t((s.yl >> 10) & 0x1F);
  const int16_t thr1 = int16_t((32 + ylfrac) << ylint);
  const int16_t thr2 = int16_t(ylint > 9 ? 31 << 10 : thr1);
  // Three quarters of the threshold. A yl of 34816 gives 34 << 1 = 68, hence a limit of 51.
  const int16_t dqthr = int16_t((thr2 + (thr2 >> 1)) >> 1);
  const bool tr = s.td != 0 && mag > dqthr;

  // Quantiser scale factor adaptation.
  int yu = y + ((wi - y) >> 5);
  if (yu < 544) yu = 544;
  if (yu > 5120) yu = 5120;
  s.yu = int16_t(yu);
  // yl follows yu slowly, moving by about 1/64 per sample towards 64 times its value.
  s.yl += s.yu + ((-s.yl) >> 6);

  // Adaptive predictor coefficients.
  int16_t a2p = 0;
  if (tr) {
    s.a[0] = s.a[1] = 0;
    for (int16_t& b : s.b) b = 0;
  } else {
    const int16_t pks1 = int16_t(pk0 ^ s.pk[0]);
    a2p = int16_t(s.a[1] - (s.a[1] >> 7));
    if (dqsez != 0) {
      const int16_t fa1 = pks1 ? s.a[0] : int16_t(-s.a[0]);
      if (fa1 < -8191) {
        a2p = int16_t(a2p - 0x100);
      } else if (fa1 > 8191) {
        a2p = int16_t(a2p + 0xFF);
      } else {
        a2p = int16_t(a2p + (fa1 >> 5));
      }
      if (pk0 ^ s.pk[1]) {
        if (a2p <= -12160) {
          a2p = -12288;
        } else if (a2p >= 12416) {
          a2p = 12288;
        } else {
          a2p = int16_t(a2p - 0x80);
        }
      } else if (a2p <= -12416) {
        a2p = -12288;
      } else if (a2p >= 12160) {
        a2p = 12288;
      } else {
        a2p = int16_t(a2p + 0x80);
      }
    }
    s.a[1] = a2p;
    s.a[0] = int16_t(s.a[0] - (s.a[0] >> 8));
    if (dqsez != 0) s.a[0] = int16_t(pks1 == 0 ? s.a[0] + 192 : s.a[0] - 192);
    // The bound on a[0] depends on the new a[1], so that one is settled first. At 12288 it leaves
    // a[0] between -3072 and 3072.
    const int16_t a1ul = int16_t(15360 - a2p);
    if (s.a[0] < -a1ul) {
      s.a[0] = int16_t(-a1ul);
    } else if (s.a[0] > a1ul) {
      s.a[0] = a1ul;
    }
    for (int i = 0; i < 6; ++i) {
      s.b[i] = int16_t(s.b[i] - (s.b[i] >> 8));
      // A coefficient grows when the new difference and the delayed one have the same sign. A zero
      // difference only lets it decay.
      if (dq & 0x7FFF) s.b[i] = int16_t((dq ^ s.dq[i]) >= 0 ? s.b[i] + 128 : s.b[i] - 128);
    }
  }

  // Runs from the oldest entry down, so each value is copied before it is overwritten.
  for (int i = 5; i > 0; --i) s.dq[i] = s.dq[i - 1];
  if (mag == 0) {
    s.dq[0] = int16_t(dq >= 0 ? 0x20 : 0xFC20);
  } else {
    s.dq[0] = int16_t(dq >= 0 ? FloatForm(mag) : FloatForm(mag) - 0x400);
  }

  s.sr[1] = s.sr[0];
  if (sr == 0) {
    s.sr[0] = 0x20;
  } else if (sr > 0) {
    s.sr[0] = FloatForm(sr);
  } else if (sr > -32768) {
    mag = int16_t(-sr);
    s.sr[0] = int16_t(FloatForm(mag) - 0x400);
  } else {
    s.sr[0] = int16_t(0xFC20);
  }

  s.pk[1] = s.pk[0];
  s.pk[0] = pk0;

  if (tr) {
    s.td = 0;
  } else {
    s.td = a2p < -11776 ? 1 : 0;
  }

  // Adaptation speed control.
  s.dms = int16_t(s.dms + ((fi - s.dms) >> 5));
  s.dml = int16_t(s.dml + ((fi * 4 - s.dml) >> 7));
  if (tr) {
    s.ap = 256;
  } else if (y < 1536 || s.td == 1 || std::abs(s.dms * 4 - s.dml) >= (s.dml >> 3)) {
    // ap moves towards 512 while the signal is changing and decays towards 0 otherwise. From 256
    // upwards StepSize uses yu alone.
    s.ap = int16_t(s.ap + ((0x200 - s.ap) >> 4));
  } else {
    s.ap = int16_t(s.ap + ((-s.ap) >> 4));
  }
}

int TandemAdjustULaw(int sr, int se, int y, int i, int sign) {
  if (sr <= -32768) sr = 0;
  const uint8_t sp = LinearToULaw(sr * 4);
  const int16_t dx = int16_t((ULawToLinear(sp) >> 2) - se);
  // Checks whether encoding the companded sample again would yield the received code. If not, the
  // sample moves one step, which limits drift when the stream is coded again.
  const int id = Quantize(dx, y, kQuantTable, sign - 1);
  if (id == i) return sp;
  // Flipping the sign bit puts the codes in order of difference, from 8 as the most negative to 7
  // as the most positive.
  const int im = i ^ sign;
  const int imx = id ^ sign;
  if (imx > im) {
    // A positive u-law code falls in value as it counts up. From 0xFF the step goes to 0x7E,
    // because 0x7F is zero as well.
    if (sp & 0x80) return sp == 0xFF ? 0x7E : sp + 1;
    return sp == 0 ? 0 : sp - 1;
  }
  if (sp & 0x80) return sp == 0x80 ? 0x80 : sp - 1;
  return sp == 0x7F ? 0xFE : sp + 1;
}

int TandemAdjustALaw(int sr, int se, int y, int i, int sign) {
  if (sr <= -32768) sr = -1;
  const uint8_t sp = LinearToALaw((sr >> 1) * 8);
  const int16_t dx = int16_t((ALawToLinear(sp) >> 2) - se);
  const int id = Quantize(dx, y, kQuantTable, sign - 1);
  if (id == i) return sp;
  const int im = i ^ sign;
  const int imx = id ^ sign;
  if (imx > im) {
    // The XOR with 0x55 undoes A-law's bit inversion, so adding or subtracting 1 moves to the
    // neighbouring level. The end codes 0x2A and 0xAA stay put.
    if (sp & 0x80) return sp == 0xD5 ? 0x55 : ((sp ^ 0x55) - 1) ^ 0x55;
    return sp == 0x2A ? 0x2A : ((sp ^ 0x55) + 1) ^ 0x55;
  }
  if (sp & 0x80) return sp == 0xAA ? 0xAA : ((sp ^ 0x55) + 1) ^ 0x55;
  return sp == 0x55 ? 0xD5 : ((sp ^ 0x55) - 1) ^ 0x55;
}

}  // namespace

uint8_t LinearToALaw(int pcm) {
  int mask = 0xD5;
  if (pcm < 0) {
    mask = 0x55;
    pcm = -pcm - 8;
  }
  const int seg = Segment(pcm);
  if (seg >= 8) return uint8_t(0x7F ^ mask);
  int aval = seg << 4;
  // For 1000 the segment is 2 and the step 15, giving 0x2F and, after the mask, 0xFA. ALawToLinear
  // returns 1008, the middle of that step.
  aval |= seg < 2 ? (pcm >> 4) & 0xF : (pcm >> (seg + 3)) & 0xF;
  return uint8_t(aval ^ mask);
}

int ALawToLinear(uint8_t code) {
  code ^= 0x55;
  int t = (code & 0xF) << 4;
  const int seg = (code & 0x70) >> 4;
  if (seg == 0) {
    t += 8;
  } else {
    t += 0x108;
    if (seg > 1) t <<= seg - 1;
  }
  return (code & 0x80) ? t : -t;
}

uint8_t LinearToULaw(int pcm) {
  constexpr int kBias = 0x84;
  int mask = 0xFF;
  if (pcm < 0) {
    pcm = kBias - pcm;
    mask = 0x7F;
  } else {
    // The bias lines the segments up with powers of two. For 1000 the sum is 1132, segment 3, step
    // 1 and code 0xCE, which decodes to 988.
    pcm += kBias;
  }
  const int seg = Segment(pcm);
  if (seg >= 8) return uint8_t(0x7F ^ mask);
  return uint8_t(((seg << 4) | ((pcm >> (seg + 3)) & 0xF)) ^ mask);
}

int ULawToLinear(uint8_t code) {
  constexpr int kBias = 0x84;
  code = uint8_t(~code);
  int t = ((code & 0xF) << 3) + kBias;
  t <<= (code & 0x70) >> 4;
  return (code & 0x80) ? (kBias - t) : (t - kBias);
}

int G721Decode(int code, G721Output output, G721State& state, G721ScaleMix mix) {
  const int i = code & 0x0F;
  const int16_t sezi = int16_t(PredictorZero(state));
  const int16_t sez = int16_t(sezi >> 1);
  const int16_t sei = int16_t(sezi + PredictorPole(state));
  const int16_t se = int16_t(sei >> 1);
  const int16_t y = int16_t(StepSize(state, mix));
  const int16_t dq = int16_t(Reconstruct(i & 0x08, kDqlnTable[i], y));
  // dq is sign and magnitude, so its magnitude is masked out and subtracted when the sign is set.
  const int16_t sr = int16_t(dq < 0 ? se - (dq & 0x3FFF) : se + dq);
  // This is the difference plus the zero predictor's share. Update uses its sign to adapt the pole
  // coefficients.
  const int16_t dqsez = int16_t(sr - se + sez);
  Update(y, kWiTable[i] * 32, kFiTable[i], dq, sr, dqsez, state);
  switch (output) {
    case G721Output::kULaw:
      return TandemAdjustULaw(sr, se, y, i, 8);
    case G721Output::kALaw:
      return TandemAdjustALaw(sr, se, y, i, 8);
    case G721Output::kLinear:
      // Scales the sample up to the 16-bit range.
      return sr * 4;
  }
  return -1;
}

}  // namespace sdk
