// The SSE trial on Windows: a vectored exception handler that, for an
// illegal-instruction fault on one of the two trial instructions of this
// thread, notes the fault and resumes after the instruction.
#include <windows.h>

#include <atomic>

#include "imgproc/x86/sse_trial.h"

namespace imgproc {

namespace {

thread_local bool t_inTrial = false;
thread_local bool t_faulted = false;

LONG CALLBACK OnTrialException(EXCEPTION_POINTERS* info) {
  if (!t_inTrial || info->ExceptionRecord->ExceptionCode != EXCEPTION_ILLEGAL_INSTRUCTION) {
    return EXCEPTION_CONTINUE_SEARCH;
  }
  const auto* code = static_cast<const unsigned char*>(info->ExceptionRecord->ExceptionAddress);
  int length = 0;
  if (code[0] == 0x0F && code[1] == 0x57 && code[2] == 0xC0) length = 3;  // xorps xmm0, xmm0
  if (code[0] == 0x0F && code[1] == 0x0B) length = 2;                     // ud2
  if (length == 0) return EXCEPTION_CONTINUE_SEARCH;
  t_faulted = true;
#if defined(_M_IX86) || defined(__i386__)
  info->ContextRecord->Eip += length;
#else
  info->ContextRecord->Rip += length;
#endif
  return EXCEPTION_CONTINUE_EXECUTION;
}

}  // namespace

bool RunSseTrial(bool forceFault) {
  void* handler = AddVectoredExceptionHandler(1, OnTrialException);
  if (handler == nullptr) return true;
  t_faulted = false;
  t_inTrial = true;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  if (forceFault) {
    asm volatile("ud2" ::: "memory");
  } else {
    asm volatile("xorps %%xmm0, %%xmm0" ::: "xmm0", "memory");
  }
  std::atomic_signal_fence(std::memory_order_seq_cst);
  t_inTrial = false;
  RemoveVectoredExceptionHandler(handler);
  return !t_faulted;
}

}  // namespace imgproc
