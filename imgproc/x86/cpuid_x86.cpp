// CPUID on x86 processors (32- and 64-bit builds).
#include <cpuid.h>

#include <cstdint>

#include "imgproc/cpu_flags.h"
#include "imgproc/x86/sse_trial.h"

namespace imgproc {

CpuidReport ReadCpuid() {
  CpuidReport report;
  // On 32-bit builds this first checks that the ID bit of EFLAGS can be toggled.
  const unsigned maxLeaf = __get_cpuid_max(0, nullptr);
  if (maxLeaf == 0) {
    unsigned a, b, c, d;
    // A processor with CPUID but a highest leaf of 0 still answers leaf 0.
    report.hasCpuid = __get_cpuid(0, &a, &b, &c, &d) != 0;
    return report;
  }
  report.hasCpuid = true;
  report.maxLeaf = maxLeaf;
  unsigned a, b, c, d;
  __cpuid(1, a, b, c, d);
  report.leaf1Edx = d;
  report.leaf1Ecx = c;
  if (maxLeaf >= 7) {
    __cpuid_count(7, 0, a, b, c, d);
    report.leaf7Ebx = b;
  }
  if (report.leaf1Ecx & (1u << 27)) {
    uint32_t low, high;
    asm volatile(".byte 0x0f, 0x01, 0xd0" : "=a"(low), "=d"(high) : "c"(0));  // xgetbv
    report.xcr0 = (static_cast<uint64_t>(high) << 32) | low;
  }
  report.maxExtendedLeaf = __get_cpuid_max(0x80000000u, nullptr);
  if (report.maxExtendedLeaf >= 0x80000001u) {
    __cpuid(0x80000001u, a, b, c, d);
    report.extendedLeaf1Edx = d;
  }
  if (report.leaf1Edx & ((1u << 25) | (1u << 26))) report.systemSavesSse = RunSseTrial(false);
  return report;
}

}  // namespace imgproc
