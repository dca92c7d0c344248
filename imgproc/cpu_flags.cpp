/*
 * Turns raw CPUID values into the feature set that selects kernels. DeriveCpuFlags depends only on
 * its report, so it can be tried with made-up processors, while GetCpuFlags feeds it the real one
 * and caches the result.
 */
#include "imgproc/cpu_flags.h"

namespace imgproc {

CpuFlags DeriveCpuFlags(const CpuidReport& report) {
  if (!report.hasCpuid) return CpuFlags();
  CpuFlags flags = CpuFlags().With(CpuFeature::kCpuid);
  if (report.maxLeaf == 0) return flags;
  const uint32_t edx = report.leaf1Edx;
  if (edx & (1u << 23)) flags = flags.With(CpuFeature::kMmx);
  if (edx & (1u << 25)) flags = flags.With(CpuFeature::kIntegerSse).With(CpuFeature::kSse);
  if (edx & (1u << 26)) flags = flags.With(CpuFeature::kSse2);
  if (report.maxExtendedLeaf >= 0x80000001u) {
    const uint32_t ext = report.extendedLeaf1Edx;
    // This bit adds only the integer instructions; kSse still needs leaf 1.
    if (ext & (1u << 22)) flags = flags.With(CpuFeature::kIntegerSse);
    if (ext & (1u << 31)) flags = flags.With(CpuFeature::k3dNow);
    if (ext & (1u << 30)) flags = flags.With(CpuFeature::k3dNowExt);
  }
  constexpr uint32_t kOsXsave = 1u << 27, kAvx = 1u << 28;
  const bool avxSaved = (report.leaf1Ecx & kOsXsave) && (report.leaf1Ecx & kAvx) && (report.xcr0 & 6) == 6;
  if (report.maxLeaf >= 7 && avxSaved && (report.leaf7Ebx & (1u << 5))) flags = flags.With(CpuFeature::kAvx2);
  if (!report.systemSavesSse) {
    flags = flags.Without(CpuFeature::kSse).Without(CpuFeature::kSse2).Without(CpuFeature::kAvx2);
  }
  return flags;
}

CpuFlags GetCpuFlags() {
  // A function-local static is initialised once, even when several threads make the first call
  // together.
  static const CpuFlags flags = DeriveCpuFlags(ReadCpuid());
  return flags;
}

}  // namespace imgproc
