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

TEST(CpuFlagsTest, FlagsFromReports) {
  struct Case {
    const char* name;
    CpuidReport report;
    uint32_t flags;
  } cases[] = {
      {"no CPUID", {false, 5, kMmx | kSse | kSse2, 0x80000001u, k3dNow, true}, 0x00},
      {"highest leaf 0", {true, 0, kMmx | kSse, 0x80000001u, k3dNow, true}, 0x03},
      {"Pentium MMX", {true, 1, kMmx, 0, 0, true}, 0x07},
      {"Pentium III", {true, 2, kMmx | kSse, 0x80000000u, 0, true}, 0x1F},
      {"Pentium 4", {true, 2, kMmx | kSse | kSse2, 0x80000004u, 0, true}, 0x3F},
      {"K6-2", {true, 1, kMmx, 0x80000001u, k3dNow, true}, 0x47},
      {"Athlon", {true, 1, kMmx, 0x80000001u, k3dNow | k3dNowExt | kAmdMmxExt, true}, 0xCF},
      {"Athlon XP", {true, 1, kMmx | kSse, 0x80000001u, k3dNow | k3dNowExt | kAmdMmxExt, true}, 0xDF},
      {"extended leaf not offered", {true, 1, kMmx, 0x80000000u, k3dNow | k3dNowExt, true}, 0x07},
      // The system does not save SSE registers: SSE and SSE2 go, integer SSE stays.
      {"SSE not saved", {true, 2, kMmx | kSse | kSse2, 0x80000001u, 0, false}, 0x0F},
  };
  for (const Case& c : cases) EXPECT_EQ(DeriveCpuFlags(c.report).Bits(), c.flags) << c.name;
}

TEST(CpuFlagsTest, FormsChosenByFlags) {
  struct Case {
    uint32_t flags;
    const char* form;
  } cases[] = {
      {0x00, "plain"},  // no CPUID
      {0x0F, "plain"},  // SSE present but not saved by the system
      {0x47, "plain"},  // 3DNow! alone: no 3DNow! forms are built
      {0xDF, "plain"},  // SSE without SSE2
      {0x3F, "sse2"},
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
