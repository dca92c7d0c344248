/*
 * Noise reduction runs in two steps: Prepare fixes a frame size and allocates, then NoiseReduce
 * may be called for frames of that size. NoiseReduce derives a sharpened copy and an edge map from
 * the untouched luma, lets WaveletShrink overwrite the three planes one after another, and finally
 * mixes the copy back into the smoothed luma. The planes take turns in one float work area, sized
 * for luma, which is the largest. A positive levels_ is what marks the engine as prepared.
 */
#include "imgproc/enhance_engine.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "imgproc/dsp.h"
#include "imgproc/wavelet_bank.h"

namespace imgproc {

int WaveletWorkStride(int n) { return n % 64 == 0 ? n + 4 : n; }

// The chroma plane decides because luma and chroma use the same level count and chroma is half as
// wide. For 720 x 576, chroma is 360 x 576, so k = 9 and 7 is capped to 3. For 16 x 16, chroma is
// 8 x 16, so k = 3 and one level remains.
int WaveletLevelsFor(int width, int height) {
  const int chromaWidth = width / 2, chromaHeight = height;
  int k = 15;
  for (int i = 1; i <= 14; ++i) {
    if ((1 << i) >= chromaHeight || (1 << i) >= chromaWidth) {
      k = i;
      break;
    }
  }
  return std::min(kWaveletLevels, k - 2);
}

CEnhanceEngine::CEnhanceEngine(CpuFlags flags)
    : flags_(flags), dsp_(&DspFor(flags)), bank_(std::make_unique<CWaveletBank>()) {}

// Defined here, where CWaveletBank is a complete type; the header only declares it, and unique_ptr
// needs the full type to delete it.
CEnhanceEngine::~CEnhanceEngine() = default;

Status CEnhanceEngine::Prepare(int width, int height) {
  if (IsPrepared() && width == width_ && height == height_) return Status();
  // Dropping the old state first means that each failure below leaves the engine unprepared rather
  // than set for the previous size.
  Release();
  uint8_t probe = 0;
  // One byte serves as all three plane pointers, with tight strides, so that the size is what gets
  // judged.
  Status status = CheckFrame(Yuv422Frame{&probe, &probe, &probe, width, height, width, width / 2});
  if (!status.Ok()) return status;
  const int levels = WaveletLevelsFor(width, height);
  if (levels < 1) {
    return Status::Error("a frame of " + std::to_string(width) + " x " + std::to_string(height) +
                         " is too small for noise reduction");
  }
  const size_t area = static_cast<size_t>(width) * static_cast<size_t>(height);
  try {
    work_.assign(static_cast<size_t>(WaveletWorkStride(width)) * static_cast<size_t>(height), 0.0f);
    sharp_.assign(area, 0);
    edges_.assign(area, 0);
  } catch (const std::bad_alloc&) {
    Release();
    return Status::Error("out of memory for noise reduction buffers");
  }
  // Set only after all three allocations succeeded, so IsPrepared never reports true with buffers
  // lacking.
  width_ = width;
  height_ = height;
  levels_ = levels;
  return Status();
}

// Swapping with an empty temporary gives the memory back; clear() would keep the capacity.
void CEnhanceEngine::Release() {
  std::vector<float>().swap(work_);
  std::vector<uint8_t>().swap(sharp_);
  std::vector<uint8_t>().swap(edges_);
  width_ = height_ = levels_ = 0;
}

Status CEnhanceEngine::Deinterlace(const PlaneRef& luma, DeinterlaceMode mode) const {
  return imgproc::Deinterlace(luma, mode, flags_);
}

// Source and destination may be the same plane: every source row is converted to floats before the
// first destination row is written.
void CEnhanceEngine::WaveletShrink(const PlaneRef& source, const PlaneRef& destination, float threshold) {
  const int n = source.width, m = source.height, stride = WaveletWorkStride(n);
  float* work = work_.data();
  for (int r = 0; r < m; ++r) {
    float* row = work + static_cast<ptrdiff_t>(r) * stride;
    dsp_->bytesToFloats(source.Row(r), row, n);
    // For n = 64 the stride is 68, and columns 64 to 67 repeat columns 63 down to 60. The
    // transform runs over the full stride, so stale padding would otherwise leak into the right
    // edge of the picture.
    for (int k = 0; k < stride - n; ++k) row[n + k] = row[n - 1 - k];  // mirror into the padding
  }
  bank_->Forward(work, stride, stride, m, levels_);
  // Shrink the detail bands only: the coarsest approximation carries the
  // plane's mean brightness, and shrinking it would crush dark flat areas.
  int bandWidth, bandHeight;
  CWaveletBank::CoarsestBand(stride, m, levels_, &bandWidth, &bandHeight);
  for (int r = 0; r < m; ++r) {
    float* row = work + static_cast<ptrdiff_t>(r) * stride;
    // The approximation band sits in the top left corner, so its rows are shrunk only to the right
    // of it and the rows below it entirely.
    if (r < bandHeight) {
      dsp_->garrote(row + bandWidth, stride - bandWidth, threshold);
    } else {
      dsp_->garrote(row, stride, threshold);
    }
  }
  bank_->Inverse(work, stride, stride, m, levels_);
  // Only n floats a row are written back, which drops the padding.
  for (int r = 0; r < m; ++r) dsp_->floatsToBytes(work + static_cast<ptrdiff_t>(r) * stride, destination.Row(r), n);
}

Status CEnhanceEngine::NoiseReduce(const Yuv422Frame& frame) {
  Status status = CheckFrame(frame);
  if (!status.Ok()) return status;
  if (!IsPrepared()) return Status::Error("noise reduction is not prepared for a frame size");
  if (frame.width != width_ || frame.height != height_) {
    return Status::Error("frame of " + std::to_string(frame.width) + " x " + std::to_string(frame.height) +
                         " does not match the prepared " + std::to_string(width_) + " x " + std::to_string(height_));
  }
  const PlaneRef luma = frame.Luma();
  const int w = width_, h = height_;
  // Sharpened copy and edge strength of the input luma. Border pixels: the
  // copy keeps them, the edge strength is 4 x Y at most 255.
  for (int r = 0; r < h; ++r) {
    // Both buffers are packed at w bytes a row, whatever stride the frame's luma has.
    uint8_t* sharp = sharp_.data() + static_cast<size_t>(r) * w;
    uint8_t* edge = edges_.data() + static_cast<size_t>(r) * w;
    const uint8_t* y = luma.Row(r);
    if (r == 0 || r == h - 1 || w < 3) {
      std::memcpy(sharp, y, static_cast<size_t>(w));
      for (int x = 0; x < w; ++x) edge[x] = static_cast<uint8_t>(std::min(4 * y[x], 255));
      continue;
    }
    dsp_->sharpenRow(sharp, luma.Row(r - 1), y, luma.Row(r + 1), w);
    dsp_->edgeRow(edge, luma.Row(r - 1), y, luma.Row(r + 1), w);
    // The row filters write only x = 1 to w - 2, so the two end pixels would otherwise hold values
    // from an earlier frame.
    sharp[0] = y[0];
    sharp[w - 1] = y[w - 1];
    edge[0] = static_cast<uint8_t>(std::min(4 * y[0], 255));
    edge[w - 1] = static_cast<uint8_t>(std::min(4 * y[w - 1], 255));
  }
  // From here on the input luma is gone, so the sharpened copy and edge map must be complete by
  // now.
  WaveletShrink(luma, luma, kLumaThreshold);
  WaveletShrink(frame.ChromaU(), frame.ChromaU(), kChromaThreshold);
  WaveletShrink(frame.ChromaV(), frame.ChromaV(), kChromaThreshold);
  for (int r = 0; r < h; ++r) {
    const size_t offset = static_cast<size_t>(r) * w;
    // An edge strength of 255 takes the sharpened pixel outright and 0 keeps the smoothed one.
    // Chroma gets no such mix.
    dsp_->mixRow(luma.Row(r), sharp_.data() + offset, edges_.data() + offset, w);
  }
  return Status();
}

}  // namespace imgproc
