#include "imgproc/wavelet_bank.h"

#include <cstdint>
#include <cstring>

namespace imgproc {

namespace {

using Lanes4 = CWaveletBank::Lanes4;
constexpr int kLanes = 4;
constexpr int kMargin = 4;  // samples of extension on either side

// `count` Lanes4 of scratch space on a 16-byte boundary.
Lanes4* AlignedScratch(std::vector<float>& scratch, size_t count) {
  scratch.resize(count * kLanes + kLanes);
  const auto address = reinterpret_cast<uintptr_t>(scratch.data());
  return reinterpret_cast<Lanes4*>((address + 15) & ~static_cast<uintptr_t>(15));
}

template <typename V>
V Load(const float* p) {
  V v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
template <typename V>
void Store(float* p, const V& v) {
  std::memcpy(p, &v, sizeof v);
}

// Index of sample i of a signal of length n extended by half-sample symmetry.
int ReflectHalf(int i, int n) {
  for (;;) {
    if (i < 0) {
      i = -1 - i;
    } else if (i >= n) {
      i = 2 * n - 1 - i;
    } else {
      return i;
    }
  }
}

// Low band of a signal of length n (a = ceil(n / 2) values): half-sample
// symmetric on the left; on the right whole-sample symmetric for odd n, half-sample for even n.
int ReflectLow(int j, int a, bool odd) {
  for (;;) {
    if (j < 0) {
      j = -1 - j;
    } else if (j >= a) {
      j = odd ? 2 * (a - 1) - j : 2 * a - 1 - j;
    } else {
      return j;
    }
  }
}

// High band (b = floor(n / 2) values), antisymmetric: returns the sign and
// stores the index; 0 for the zero sample at b when n is odd.
int ReflectHigh(int j, int b, bool odd, int* index) {
  int sign = 1;
  for (;;) {
    if (j < 0) {
      j = -1 - j;
      sign = -sign;
    } else if (j < b) {
      *index = j;
      return sign;
    } else if (odd) {
      if (j == b) return 0;
      j = 2 * b - j;
      sign = -sign;
    } else {
      j = 2 * b - 1 - j;
      sign = -sign;
    }
  }
}

// One analysis step: x(i) = ext[i + kMargin] for i in -kMargin .. n - 1 + kMargin;
// out receives ceil(n / 2) low values, then floor(n / 2) high values.
template <typename V>
void AnalyzeLine(const V* ext, int n, V* out) {
  const V* x = ext + kMargin;
  const int a = (n + 1) / 2, b = n / 2;
  const float l0 = kAnalysisLow[0], l1 = kAnalysisLow[1], l2 = kAnalysisLow[2];
  for (int j = 0; j < a; ++j) {
    const V* p = x + 2 * j - 2;
    out[j] = l0 * (p[0] + p[5]) + l1 * (p[1] + p[4]) + l2 * (p[2] + p[3]);
  }
  const float h0 = kAnalysisHigh[0], h1 = kAnalysisHigh[1], h2 = kAnalysisHigh[2], h3 = kAnalysisHigh[3],
              h4 = kAnalysisHigh[4];
  for (int j = 0; j < b; ++j) {
    const V* p = x + 2 * j - 4;
    out[a + j] = h0 * (p[0] - p[9]) + h1 * (p[1] - p[8]) + h2 * (p[2] - p[7]) + h3 * (p[3] - p[6]) + h4 * (p[4] - p[5]);
  }
}

// One synthesis step from l(j) = low[j + kMargin] and h(j) = high[j + kMargin] (both extended).
template <typename V>
void SynthesizeLine(const V* lowExt, const V* highExt, int n, V* out) {
  const V* l = lowExt + kMargin;
  const V* h = highExt + kMargin;
  const float* g0 = kSynthesisLow;
  const float* g1 = kSynthesisHigh;
  for (int k = 0; k < n; ++k) {
    const int i = k >> 1;
    if ((k & 1) == 0) {
      out[k] = g0[0] * l[i + 2] + g0[2] * l[i + 1] + g0[4] * l[i] + g0[6] * l[i - 1] + g0[8] * l[i - 2] +
               (g1[0] * h[i + 1] + g1[2] * h[i] + g1[4] * h[i - 1]);
    } else {
      out[k] = g0[1] * l[i + 2] + g0[3] * l[i + 1] + g0[5] * l[i] + g0[7] * l[i - 1] + g0[9] * l[i - 2] +
               (g1[1] * h[i + 1] + g1[3] * h[i] + g1[5] * h[i - 1]);
    }
  }
}

// The same line operations over a signal whose sample i is at base + i * step
// (step in floats), V lanes wide (V = float: one line; Lanes4: four side by side).
template <typename V>
void ForwardLine(float* base, ptrdiff_t step, int n, V* ext, V* out) {
  for (int i = -kMargin; i < n + kMargin; ++i) ext[i + kMargin] = Load<V>(base + ReflectHalf(i, n) * step);
  AnalyzeLine(ext, n, out);
  for (int i = 0; i < n; ++i) Store(base + i * step, out[i]);
}

template <typename V>
void InverseLine(float* base, ptrdiff_t step, int n, V* lowExt, V* highExt, V* out) {
  const int a = (n + 1) / 2, b = n / 2;
  const bool odd = (n & 1) != 0;
  const V zero = V{} * 0.0f;
  for (int j = -kMargin; j < a + kMargin; ++j) lowExt[j + kMargin] = Load<V>(base + ReflectLow(j, a, odd) * step);
  for (int j = -kMargin; j < b + kMargin; ++j) {
    int index = 0;
    const int sign = b == 0 ? 0 : ReflectHigh(j, b, odd, &index);
    const V v = sign == 0 ? zero : Load<V>(base + (a + index) * step);
    highExt[j + kMargin] = sign < 0 ? -v : v;
  }
  SynthesizeLine(lowExt, highExt, n, out);
  for (int i = 0; i < n; ++i) Store(base + i * step, out[i]);
}

// Rows of a region four at a time: the four rows are interleaved into lanes,
// transformed as one signal of Lanes4 and written back.
template <bool kForward>
void TransformRows(float* work, ptrdiff_t stride, int width, int height, std::vector<float>& scratch) {
  const size_t span = static_cast<size_t>(width + 2 * kMargin);
  Lanes4* base = AlignedScratch(scratch, span * 4);
  float* lanes = reinterpret_cast<float*>(base);
  Lanes4* ext = base + span;
  Lanes4* ext2 = ext + span;
  Lanes4* out = ext2 + span;
  int r = 0;
  for (; r + kLanes <= height; r += kLanes) {
    float* rows = work + r * stride;
    for (int x = 0; x < width; ++x) {
      for (int k = 0; k < kLanes; ++k) lanes[x * kLanes + k] = rows[k * stride + x];
    }
    if (kForward) {
      ForwardLine<Lanes4>(lanes, kLanes, width, ext, out);
    } else {
      InverseLine<Lanes4>(lanes, kLanes, width, ext, ext2, out);
    }
    for (int x = 0; x < width; ++x) {
      for (int k = 0; k < kLanes; ++k) rows[k * stride + x] = lanes[x * kLanes + k];
    }
  }
  float* one = reinterpret_cast<float*>(ext);
  for (; r < height; ++r) {
    if (kForward) {
      ForwardLine<float>(work + r * stride, 1, width, one, one + span);
    } else {
      InverseLine<float>(work + r * stride, 1, width, one, one + span, one + 2 * span);
    }
  }
}

template <bool kForward>
void TransformColumns(float* work, ptrdiff_t stride, int width, int height, std::vector<float>& scratch) {
  const size_t span = static_cast<size_t>(height + 2 * kMargin);
  Lanes4* ext = AlignedScratch(scratch, span * 3);
  Lanes4* ext2 = ext + span;
  Lanes4* out = ext2 + span;
  int c = 0;
  for (; c + kLanes <= width; c += kLanes) {
    if (kForward) {
      ForwardLine<Lanes4>(work + c, stride, height, ext, out);
    } else {
      InverseLine<Lanes4>(work + c, stride, height, ext, ext2, out);
    }
  }
  float* one = reinterpret_cast<float*>(ext);
  for (; c < width; ++c) {
    if (kForward) {
      ForwardLine<float>(work + c, stride, height, one, one + span);
    } else {
      InverseLine<float>(work + c, stride, height, one, one + span, one + 2 * span);
    }
  }
}

}  // namespace

void CWaveletBank::CoarsestBand(int width, int height, int levels, int* bandWidth, int* bandHeight) {
  for (int i = 0; i < levels; ++i) {
    width = (width + 1) / 2;
    height = (height + 1) / 2;
  }
  *bandWidth = width;
  *bandHeight = height;
}

void CWaveletBank::Forward(float* work, ptrdiff_t stride, int width, int height, int levels) {
  for (int i = 0; i < levels; ++i) {
    TransformRows<true>(work, stride, width, height, scratch_);
    TransformColumns<true>(work, stride, width, height, scratch_);
    width = (width + 1) / 2;
    height = (height + 1) / 2;
  }
}

void CWaveletBank::Inverse(float* work, ptrdiff_t stride, int width, int height, int levels) {
  for (int i = levels - 1; i >= 0; --i) {
    int w = width, h = height;
    for (int k = 0; k < i; ++k) {
      w = (w + 1) / 2;
      h = (h + 1) / 2;
    }
    TransformColumns<false>(work, stride, w, h, scratch_);
    TransformRows<false>(work, stride, w, h, scratch_);
  }
}

}  // namespace imgproc
