// Whether the system saves the SSE registers: one SSE instruction is run under
// an illegal-instruction handler. With `forceFault` an always-illegal
// instruction (ud2) is run instead, so the handler path can be checked.
#pragma once

namespace imgproc {

// True when the instruction ran, false when it raised an illegal-instruction fault.
bool RunSseTrial(bool forceFault);

}  // namespace imgproc
