/*
 * Gatekeeping for picture sizes and buffers. Each check stops at the first rule broken and returns
 * a reason built from the offending numbers; when every rule holds it returns an empty Status,
 * which counts as Ok. The planar and the packed checks accept the same sizes, and the row size
 * computed here also decides how much data a packed request has to bring.
 */
#include "imgproc/image_types.h"

namespace imgproc {

namespace {

std::string SizeText(int width, int height) { return std::to_string(width) + " x " + std::to_string(height); }

}  // namespace

// The width is widened first, so the product is formed in 64 bits. Rows carry no padding: 1920
// pixels take 5760 bytes as RGB24 and 3840 as YUY2.
int64_t PackedRowBytes(PackedFormat format, int width) {
  return static_cast<int64_t>(width) * (format == PackedFormat::kRgb24 ? 3 : 2);
}

Status CheckPlane(const PlaneRef& plane, int maxWidth) {
  if (plane.data == nullptr) return Status::Error("no plane");
  if (plane.width < 1 || plane.width > maxWidth || plane.height < 1 || plane.height > kMaxHeight) {
    return Status::Error("plane of " + SizeText(plane.width, plane.height) + " bytes is outside 1 x 1 to " +
                         SizeText(maxWidth, kMaxHeight));
  }
  // Since the width is at least 1 here, this also refuses zero and negative strides.
  if (plane.stride < plane.width) return Status::Error("plane stride is shorter than its width");
  return Status();
}

Status CheckFrame(const Yuv422Frame& frame) {
  if (frame.y == nullptr || frame.u == nullptr || frame.v == nullptr) return Status::Error("frame without planes");
  if (frame.width < 2 || frame.width > kMaxWidth || frame.height < 1 || frame.height > kMaxHeight) {
    return Status::Error("frame of " + SizeText(frame.width, frame.height) + " pixels is outside 2 x 1 to " +
                         SizeText(kMaxWidth, kMaxHeight));
  }
  // One chroma sample serves two pixels, so with an odd width the last pixel would have none.
  if (frame.width % 2 != 0) return Status::Error("frame width " + std::to_string(frame.width) + " is odd");
  if (frame.yStride < frame.width || frame.uvStride < frame.width / 2) {
    return Status::Error("frame stride is shorter than its width");
  }
  return Status();
}

Status CheckPackedRequest(int width, int height, int bitsPerPixel, uint64_t dataSize, PackedFormat* format) {
  if (width < 2 || width > kMaxWidth || height < 1 || height > kMaxHeight) {
    return Status::Error("frame of " + SizeText(width, height) + " pixels is outside 2 x 1 to " +
                         SizeText(kMaxWidth, kMaxHeight));
  }
  if (width % 2 != 0) return Status::Error("frame width " + std::to_string(width) + " is odd");
  PackedFormat f;
  if (bitsPerPixel == 24) {
    f = PackedFormat::kRgb24;
  } else if (bitsPerPixel == 16) {
    f = PackedFormat::kYuy2;
  } else {
    return Status::Error(std::to_string(bitsPerPixel) + " bits per pixel is neither RGB24 nor YUY2");
  }
  // The casts to unsigned rely on the size check above, which has ruled out negative values. A 720
  // x 576 YUY2 picture needs 1440 * 576 = 829440 bytes.
  const uint64_t need = static_cast<uint64_t>(PackedRowBytes(f, width)) * static_cast<uint64_t>(height);
  if (dataSize < need) {
    return Status::Error("frame data of " + std::to_string(dataSize) + " bytes is shorter than the " +
                         std::to_string(need) + " a " + SizeText(width, height) + " picture needs");
  }
  // Written only after every check has passed; on failure the caller's variable keeps its old
  // value.
  if (format != nullptr) *format = f;
  return Status();
}

}  // namespace imgproc
