// Which x86 tables a processor may run.
#include "imgproc/x86/dsp_x86.h"

namespace imgproc {

std::vector<const DspTable*> X86DspTables(CpuFlags flags) {
  std::vector<const DspTable*> tables;
  if (!flags.Has(CpuFeature::kSse2)) return tables;
  tables.push_back(&Sse2Dsp());
  if (flags.Has(CpuFeature::kAvx2)) tables.push_back(&Avx2Dsp());
  return tables;
}

}  // namespace imgproc
