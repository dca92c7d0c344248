// SIMD forms of the correlation sums for x86 processors.
#pragma once
#include "stabilizer/ncc_kernels.h"

namespace stabilizer {

// The SSE2 form, or null when this build or processor has none.
NccSumsFn NccSumsSse2IfSupported();

}  // namespace stabilizer
