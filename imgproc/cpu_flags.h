// Processor features that choose the SIMD forms of the kernels. The bits keep
// the values the plug-in has always used for them.
#pragma once

#include <cstdint>

namespace imgproc {

enum class CpuFeature : uint32_t {
  kCpuid = 0x03,       // the CPUID instruction exists (two bits, always set together)
  kMmx = 0x04,         // CPUID 1 EDX bit 23
  kIntegerSse = 0x08,  // the MMX extensions (pminub, pavgb, movntq, prefetch): SSE, or AMD's extended bit 22
  kSse = 0x10,         // CPUID 1 EDX bit 25, and the system saves the SSE registers
  kSse2 = 0x20,        // CPUID 1 EDX bit 26, and the system saves the SSE registers
  k3dNow = 0x40,       // extended CPUID 0x80000001 EDX bit 31
  k3dNowExt = 0x80,    // extended CPUID 0x80000001 EDX bit 30
  // Beyond the plug-in's original set:
  kAvx2 = 0x100,  // CPUID 7 EBX bit 5 with AVX (1 ECX bit 28), and the system saves the YMM registers
};

class CpuFlags {
 public:
  constexpr CpuFlags() = default;
  constexpr explicit CpuFlags(uint32_t bits) : bits_(bits) {}

  constexpr bool Has(CpuFeature f) const { return (bits_ & static_cast<uint32_t>(f)) == static_cast<uint32_t>(f); }
  constexpr CpuFlags With(CpuFeature f) const { return CpuFlags(bits_ | static_cast<uint32_t>(f)); }
  constexpr CpuFlags Without(CpuFeature f) const { return CpuFlags(bits_ & ~static_cast<uint32_t>(f)); }
  constexpr uint32_t Bits() const { return bits_; }
  constexpr bool operator==(CpuFlags o) const { return bits_ == o.bits_; }
  constexpr bool operator!=(CpuFlags o) const { return bits_ != o.bits_; }

 private:
  uint32_t bits_ = 0;
};

// What the CPUID instruction reported, and whether the system saves the SSE
// registers (a trial SSE instruction did not fault).
struct CpuidReport {
  bool hasCpuid = false;
  uint32_t maxLeaf = 0;           // leaf 0 EAX
  uint32_t leaf1Edx = 0;          // leaf 1 EDX
  uint32_t leaf1Ecx = 0;          // leaf 1 ECX
  uint32_t leaf7Ebx = 0;          // leaf 7 (sub-leaf 0) EBX
  uint64_t xcr0 = 0;              // XGETBV 0, read when leaf 1 ECX reports OSXSAVE
  uint32_t maxExtendedLeaf = 0;   // leaf 0x80000000 EAX
  uint32_t extendedLeaf1Edx = 0;  // leaf 0x80000001 EDX
  bool systemSavesSse = true;
};

// The flags a report gives: nothing without CPUID or with a highest leaf of 0;
// the extended leaf only when 0x80000000 reports at least 0x80000001; SSE and
// SSE2 dropped (integer SSE kept) when the system does not save SSE registers;
// AVX2 only with leaf 7, AVX, OSXSAVE and XCR0 showing the SSE and AVX state saved.
CpuFlags DeriveCpuFlags(const CpuidReport& report);

// This processor's flags, read once per process (later calls return the same value).
CpuFlags GetCpuFlags();

// Reads CPUID and runs the SSE trial (x86/); a report without CPUID elsewhere.
CpuidReport ReadCpuid();

}  // namespace imgproc
