// The SSE trial on POSIX systems: SIGILL caught with a jump back.
#include <csetjmp>
#include <csignal>

#include "imgproc/x86/sse_trial.h"

namespace imgproc {

namespace {

sigjmp_buf g_trialJump;

void OnIllegalInstruction(int) { siglongjmp(g_trialJump, 1); }

}  // namespace

bool RunSseTrial(bool forceFault) {
  struct sigaction handler = {}, previous = {};
  handler.sa_handler = OnIllegalInstruction;
  sigemptyset(&handler.sa_mask);
  if (sigaction(SIGILL, &handler, &previous) != 0) return true;
  volatile bool ran = false;
  if (sigsetjmp(g_trialJump, 1) == 0) {
    if (forceFault) {
      asm volatile("ud2" ::: "memory");
    } else {
      asm volatile("xorps %%xmm0, %%xmm0" ::: "xmm0", "memory");
    }
    ran = true;
  }
  sigaction(SIGILL, &previous, nullptr);
  return ran;
}

}  // namespace imgproc
