// Processor flags from CPUID reports, the SSE trial, and the forms each set of
// flags chooses.
#include <gtest/gtest.h>

#include <string>

#include "imgproc/cpu_flags.h"
#include "imgproc/dsp.h"
#include "imgproc/x86/sse_trial.h"

namespace imgproc {
namespace {

constexpr uint32_t kMmx = 1u << 23, kSse = 1u << 25, kSse2 = 1u << 26;
constexpr uint32_t kAmdMmxExt = 1u << 22, k3dNowExt = 1u << 30, k3dNow = 1u << 31;
constexpr uint32_t kOsXsave = 1u << 27, kAvx = 1u << 28, kAvx2Bit = 1u << 5;

CpuidReport Report(bool hasCpuid, uint32_t maxLeaf, uint32_t edx, uint32_t maxExtended, uint32_t extendedEdx,
                   bool savesSse, uint32_t ecx = 0, uint32_t leaf7Ebx = 0, uint64_t xcr0 = 0) {
  CpuidReport r;
  r.hasCpuid = hasCpuid;
  r.maxLeaf = maxLeaf;
  r.leaf1Edx = edx;
  r.maxExtendedLeaf = maxExtended;
  r.extendedLeaf1Edx = extendedEdx;
  r.systemSavesSse = savesSse;
  r.leaf1Ecx = ecx;
  r.leaf7Ebx = leaf7Ebx;
  r.xcr0 = xcr0;
  return r;
}

TEST(CpuFlagsTest, FlagsFromReports) {
  struct Case {
    const char* name;
    CpuidReport report;
    uint32_t flags;
  } cases[] = {
      {"no CPUID", Report(false, 5, kMmx | kSse | kSse2, 0x80000001u, k3dNow, true), 0x00},
      {"highest leaf 0", Report(true, 0, kMmx | kSse, 0x80000001u, k3dNow, true), 0x03},
      {"Pentium MMX", Report(true, 1, kMmx, 0, 0, true), 0x07},
      {"Pentium III", Report(true, 2, kMmx | kSse, 0x80000000u, 0, true), 0x1F},
      {"Pentium 4", Report(true, 2, kMmx | kSse | kSse2, 0x80000004u, 0, true), 0x3F},
      {"K6-2", Report(true, 1, kMmx, 0x80000001u, k3dNow, true), 0x47},
      {"Athlon", Report(true, 1, kMmx, 0x80000001u, k3dNow | k3dNowExt | kAmdMmxExt, true), 0xCF},
      {"Athlon XP", Report(true, 1, kMmx | kSse, 0x80000001u, k3dNow | k3dNowExt | kAmdMmxExt, true), 0xDF},
      {"extended leaf not offered", Report(true, 1, kMmx, 0x80000000u, k3dNow | k3dNowExt, true), 0x07},
      // The system does not save SSE registers: SSE and SSE2 go, integer SSE stays.
      {"SSE not saved", Report(true, 2, kMmx | kSse | kSse2, 0x80000001u, 0, false), 0x0F},
      // AVX2 needs leaf 7, AVX, OSXSAVE and the system saving SSE and AVX state (XCR0 bits 1 and 2).
      {"AVX2", Report(true, 13, kMmx | kSse | kSse2, 0, 0, true, kOsXsave | kAvx, kAvx2Bit, 7), 0x13F},
      {"AVX2, YMM not saved", Report(true, 13, kMmx | kSse | kSse2, 0, 0, true, kOsXsave | kAvx, kAvx2Bit, 3), 0x3F},
      {"AVX2 without OSXSAVE", Report(true, 13, kMmx | kSse | kSse2, 0, 0, true, kAvx, kAvx2Bit, 7), 0x3F},
      {"AVX2, leaf 7 not offered", Report(true, 6, kMmx | kSse | kSse2, 0, 0, true, kOsXsave | kAvx, kAvx2Bit, 7),
       0x3F},
      {"AVX2, SSE not saved", Report(true, 13, kMmx | kSse | kSse2, 0, 0, false, kOsXsave | kAvx, kAvx2Bit, 7), 0x0F},
  };
  for (const Case& c : cases) EXPECT_EQ(DeriveCpuFlags(c.report).Bits(), c.flags) << c.name;
}

TEST(CpuFlagsTest, FormsChosenByFlags) {
  struct Case {
    uint32_t flags;
    const char* form;
  } cases[] = {
      {0x00, "plain"},                                     // no CPUID
      {0x0F, "plain"},                                     // SSE present but not saved by the system
      {0x47, "plain"},                                     // 3DNow! alone: no 3DNow! forms are built
      {0xDF, "plain"},                                     // SSE without SSE2
      {0x3F, "sse2"},  {0x13F, "avx2"}, {0x100, "plain"},  // AVX2 forms also use SSE2
  };
  for (const Case& c : cases) EXPECT_EQ(std::string(DspFor(CpuFlags(c.flags)).name), c.form) << c.flags;
}

TEST(CpuFlagsTest, ThisProcessor) {
  const CpuFlags flags = GetCpuFlags();
  EXPECT_EQ(GetCpuFlags(), flags);  // read once, the same ever after
  EXPECT_TRUE(flags.Has(CpuFeature::kCpuid));
  // The suite is built for SSE2 processors (floating point itself uses it).
  EXPECT_TRUE(flags.Has(CpuFeature::kSse2));
  EXPECT_EQ(&Dsp(), &DspFor(flags));
}

TEST(CpuFlagsTest, SseTrialCatchesAnIllegalInstruction) {
  EXPECT_TRUE(RunSseTrial(false));
  EXPECT_FALSE(RunSseTrial(true));  // ud2 faults; the handler resumes after it
  EXPECT_TRUE(RunSseTrial(false));
}

}  // namespace
}  // namespace imgproc
