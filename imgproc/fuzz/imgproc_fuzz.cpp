// libFuzzer target over the image-processing stages: arbitrary sizes (valid
// or not), strides, settings and picture bytes. Every stage runs once with the
// plain forms and once with this processor's forms; the two results must be
// identical, and a refused call must leave its picture as it was. Planes are
// allocated to their exact extent, so any read or write beyond a line shows
// under AddressSanitizer.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "imgproc/color_engine.h"
#include "imgproc/deinterlace.h"
#include "imgproc/enhance_engine.h"
#include "imgproc/sharpen.h"

namespace {

using namespace imgproc;

class Reader {
 public:
  Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  int Byte() { return pos_ < size_ ? data_[pos_++] : 0; }
  int Signed(int span) { return (Byte() << 8 | Byte()) % (2 * span + 1) - span; }
  const uint8_t* Rest(size_t* size) {
    *size = size_ - pos_;
    return data_ + pos_;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

// Three planes, each exactly stride x (height - 1) + width bytes.
struct Planes {
  std::vector<uint8_t> y, u, v;
  Yuv422Frame frame;
};

Planes MakePlanes(int width, int height, int pad, const uint8_t* fill, size_t fillSize) {
  Planes p;
  const int w = width > 0 ? width : 1, h = height > 0 ? height : 1;
  const int cw = w / 2 > 0 ? w / 2 : 1;
  const size_t ySize = static_cast<size_t>(w + pad) * (h - 1) + w;
  const size_t cSize = static_cast<size_t>(cw + pad) * (h - 1) + cw;
  p.y.resize(ySize);
  p.u.resize(cSize);
  p.v.resize(cSize);
  size_t k = 0;
  for (auto* plane : {&p.y, &p.u, &p.v}) {
    for (auto& b : *plane) b = fillSize ? fill[k++ % fillSize] : static_cast<uint8_t>(k++);
  }
  p.frame = {p.y.data(), p.u.data(), p.v.data(), width, height, w + pad, cw + pad};
  return p;
}

void Check(bool condition) {
  if (!condition) std::abort();
}

// Runs one stage on a copy of the planes with the given flags; returns the result planes.
template <typename Stage>
Planes Run(const Planes& source, Stage stage) {
  Planes p = source;
  p.frame.y = p.y.data();
  p.frame.u = p.u.data();
  p.frame.v = p.v.data();
  const Status status = stage(p.frame);
  if (!status.Ok()) Check(p.y == source.y && p.u == source.u && p.v == source.v);
  return p;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Reader in(data, size);
  const int stages = in.Byte() | in.Byte() << 8;
  const int width = in.Signed(180), height = in.Signed(90), pad = in.Byte() % 20;
  const int brightness = in.Signed(110), contrast = in.Signed(110), saturation = in.Signed(110);
  const int hue = in.Signed(190), gamma = in.Signed(55), mode = in.Byte() % 4;
  size_t restSize = 0;
  const uint8_t* rest = in.Rest(&restSize);
  const Planes source = MakePlanes(width, height, pad, rest, restSize);

  static const CColorEngine plainColour{CpuFlags()}, simdColour{GetCpuFlags()};
  static CEnhanceEngine plainEngine{CpuFlags()}, simdEngine{GetCpuFlags()};

  auto both = [&](auto stage) {
    const Planes a = Run(source, [&](const Yuv422Frame& f) { return stage(f, CpuFlags(), plainColour, plainEngine); });
    const Planes b = Run(source, [&](const Yuv422Frame& f) { return stage(f, GetCpuFlags(), simdColour, simdEngine); });
    Check(a.y == b.y && a.u == b.u && a.v == b.v);
  };
  if (stages & 1)
    both([&](const Yuv422Frame& f, CpuFlags, const CColorEngine& c, CEnhanceEngine&) {
      return c.AdjustBrightnessContrast(f, brightness, contrast);
    });
  if (stages & 2)
    both([&](const Yuv422Frame& f, CpuFlags, const CColorEngine& c, CEnhanceEngine&) {
      return c.AdjustSaturationHue(f, saturation, hue);
    });
  if (stages & 4)
    both(
        [&](const Yuv422Frame& f, CpuFlags, const CColorEngine& c, CEnhanceEngine&) { return c.ApplyGamma(f, gamma); });
  if (stages & 8)
    both([&](const Yuv422Frame& f, CpuFlags, const CColorEngine& c, CEnhanceEngine&) {
      const Status s = c.NormalizeLuma(f);
      return s.Ok() ? c.EqualizeLuma(f) : s;
    });
  if (stages & 16)
    both([&](const Yuv422Frame& f, CpuFlags, const CColorEngine& c, CEnhanceEngine&) { return c.GrayScale(f); });
  if (stages & 32)
    both([&](const Yuv422Frame& f, CpuFlags flags, const CColorEngine&, CEnhanceEngine&) {
      return Deinterlace(f.Luma(), static_cast<DeinterlaceMode>(mode), flags);
    });
  if (stages & 64)
    both([&](const Yuv422Frame& f, CpuFlags flags, const CColorEngine&, CEnhanceEngine&) {
      return Sharpen(f.Luma(), flags);
    });
  if (stages & 128)
    both([&](const Yuv422Frame& f, CpuFlags, const CColorEngine&, CEnhanceEngine& e) {
      const Status s = e.Prepare(f.width, f.height);
      return s.Ok() ? e.NoiseReduce(f) : s;
    });
  if (stages & 256)
    both([&](const Yuv422Frame& f, CpuFlags flags, const CColorEngine&, CEnhanceEngine&) {
      // The Y plane read as a packed YUY2 frame of half the width.
      return DeinterlaceBlendYuy2(f.y, f.width / 2, f.yStride == f.width ? f.height : 1, flags);
    });
  if (stages & 512) {
    // Packed pictures in and out, their size taken from the input.
    const PackedFormat format = (stages & 1024) ? PackedFormat::kRgb24 : PackedFormat::kYuy2;
    std::vector<uint8_t> packed(rest, rest + restSize);
    both([&](const Yuv422Frame& f, CpuFlags, const CColorEngine& c, CEnhanceEngine&) {
      return c.RgbToPlanar(f, packed.data(), packed.size(), format);
    });
    for (const CColorEngine* c : {&plainColour, &simdColour}) {
      std::vector<uint8_t> out(restSize, 0x5A);
      const Status s = c->PlanarToRgb(out.data(), out.size(), source.frame, format);
      if (!s.Ok()) Check(std::vector<uint8_t>(restSize, 0x5A) == out);
    }
  }
  return 0;
}
