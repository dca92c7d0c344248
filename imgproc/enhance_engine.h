// CEnhanceEngine: the Noise Reduce filter. Each plane is transformed with a
// biorthogonal 6/10 wavelet over (at most) three levels, its detail
// coefficients are shrunk with the non-negative garrote (luma threshold 16,
// chroma 1) and the plane is transformed back; luma is then mixed, pixel by
// pixel, with a sharpened copy of the input in proportion to an edge strength,
// so edges stay crisp while flat areas are smoothed.
//
// The engine is prepared for one frame size at a time and keeps its buffers
// between frames of that size; it serves one thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "imgproc/cpu_flags.h"
#include "imgproc/deinterlace.h"
#include "imgproc/image_types.h"

namespace imgproc {

struct DspTable;
class CWaveletBank;

constexpr int kWaveletLevels = 3;
constexpr float kLumaThreshold = 16.0f;
constexpr float kChromaThreshold = 1.0f;

class CEnhanceEngine {
 public:
  explicit CEnhanceEngine(CpuFlags flags = GetCpuFlags());
  ~CEnhanceEngine();
  CEnhanceEngine(const CEnhanceEngine&) = delete;
  CEnhanceEngine& operator=(const CEnhanceEngine&) = delete;

  // Sizes the buffers for frames of width x height (nothing to do when already
  // prepared for that size). Fails, leaving the engine unprepared, for a size
  // no frame may have or a chroma plane of 4 samples or fewer across or down
  // (too small for one wavelet level).
  Status Prepare(int width, int height);
  void Release();
  bool IsPrepared() const { return levels_ > 0; }
  // Wavelet levels in use: 3, or fewer for small frames (0 when unprepared).
  int Levels() const { return levels_; }

  // Noise reduction of a frame of the prepared size, in place. An unprepared
  // engine or a frame of another size leaves the frame unchanged.
  Status NoiseReduce(const Yuv422Frame& frame);

  // The deinterlacers with this engine's processor forms.
  Status Deinterlace(const PlaneRef& luma, DeinterlaceMode mode) const;

 private:
  void WaveletShrink(const PlaneRef& source, const PlaneRef& destination, float threshold);

  CpuFlags flags_;
  const DspTable* dsp_;
  std::unique_ptr<CWaveletBank> bank_;
  int width_ = 0;
  int height_ = 0;
  int levels_ = 0;
  std::vector<float> work_;     // the float work area: height rows of the luma work stride
  std::vector<uint8_t> sharp_;  // sharpened copy of the luma plane
  std::vector<uint8_t> edges_;  // edge strength per luma pixel
};

// Work stride of a plane of width n: n + 4 when n is a multiple of 64 (so rows
// of the work area do not fall on the same cache sets), else n.
int WaveletWorkStride(int n);

// Wavelet levels for a frame of width x height: the smallest k (1..14) with
// 2^k at least the chroma plane's width or height (15 when none), less 2, at
// most 3; 0 or less means the frame is too small.
int WaveletLevelsFor(int width, int height);

}  // namespace imgproc
