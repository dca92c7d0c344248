// The x86 tables of inner loops (internal to the library).
#pragma once

#include "imgproc/dsp.h"

namespace imgproc {

// SSE2 forms of every loop.
const DspTable& Sse2Dsp();
// AVX2 forms where they pay, the SSE2 forms elsewhere; run only with kAvx2.
const DspTable& Avx2Dsp();

}  // namespace imgproc
