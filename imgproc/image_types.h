// Pictures the image-processing kernels work on, and the result every stage
// returns. Kernels change pictures in place; a stage that refuses its input
// (bad size, missing plane, too little data) leaves the picture untouched and
// says why.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

namespace imgproc {

// Largest picture any stage accepts (the enhancer's and stabiliser's frames).
constexpr int kMaxWidth = 1920;
constexpr int kMaxHeight = 1200;

// Ok, or the reason a stage left its picture unchanged.
class [[nodiscard]] Status {
 public:
  Status() = default;
  static Status Error(std::string reason) { return Status(std::move(reason)); }

  bool Ok() const { return reason_.empty(); }
  const std::string& Reason() const { return reason_; }

 private:
  explicit Status(std::string reason) : reason_(reason.empty() ? "failed" : std::move(reason)) {}
  std::string reason_;
};

// One plane of bytes: `width` bytes per line, `height` lines, `stride` bytes
// from one line start to the next (at least `width`; lines need no alignment).
struct PlaneRef {
  uint8_t* data = nullptr;
  ptrdiff_t stride = 0;
  int width = 0;
  int height = 0;

  uint8_t* Row(int y) const { return data + y * stride; }
};

// Planar YUV 4:2:2: Y of width x height samples, U and V of width / 2 x height;
// chroma sample i of a line belongs to the pixels 2i and 2i + 1.
struct Yuv422Frame {
  uint8_t* y = nullptr;
  uint8_t* u = nullptr;
  uint8_t* v = nullptr;
  int width = 0;
  int height = 0;
  ptrdiff_t yStride = 0;
  ptrdiff_t uvStride = 0;

  // Tightly packed planes (strides width and width / 2), as the plug-in keeps them.
  static Yuv422Frame Packed(uint8_t* y, uint8_t* u, uint8_t* v, int width, int height) {
    return {y, u, v, width, height, width, width / 2};
  }
  PlaneRef Luma() const { return {y, yStride, width, height}; }
  PlaneRef ChromaU() const { return {u, uvStride, width / 2, height}; }
  PlaneRef ChromaV() const { return {v, uvStride, width / 2, height}; }
};

// Packed pictures that enter and leave the planar form.
enum class PackedFormat {
  kRgb24,  // blue, green, red per pixel; rows of 3 x width bytes, bottom row first
  kYuy2,   // Y0 U Y1 V per pixel pair; rows of 2 x width bytes, top row first
};

// Bytes per line of a packed picture `width` pixels wide.
int64_t PackedRowBytes(PackedFormat format, int width);

// Checks a plane: data present, 1 <= width <= maxWidth, 1 <= height <= kMaxHeight,
// stride at least the width.
Status CheckPlane(const PlaneRef& plane, int maxWidth = kMaxWidth);

// Checks a frame: every plane present, an even width of 2..kMaxWidth, a height
// of 1..kMaxHeight, strides at least the plane widths.
Status CheckFrame(const Yuv422Frame& frame);

// Checks a frame request as the plug-in receives it: the size as for CheckFrame,
// 24 (RGB24) or 16 (YUY2) bits per pixel, and at least a whole picture of data.
// On success stores the format.
Status CheckPackedRequest(int width, int height, int bitsPerPixel, uint64_t dataSize, PackedFormat* format);

}  // namespace imgproc
