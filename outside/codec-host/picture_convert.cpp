/*
 * Converts pictures between tightly packed memory and libavcodec frames without changing their
 * width or height. Each conversion checks sizes with PictureBytes, lets Layout describe the packed
 * memory as plane pointers and strides, and passes both sides to Scale. Row flips and swapped
 * chroma planes are handled purely by changing those pointers, so no extra copy is made. The only
 * state kept between calls is one scaler per thread.
 */
#include "outside/codec-host/picture_convert.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

namespace outside {

namespace {

// I420 and Yv12 map to the same library format; Layout makes up for their different plane order.
AVPixelFormat AvFormat(PixelFormat f) {
  switch (f) {
    case PixelFormat::Yuy2:
      return AV_PIX_FMT_YUYV422;
    case PixelFormat::I420:
    case PixelFormat::Yv12:
      return AV_PIX_FMT_YUV420P;
    case PixelFormat::Bgr24:
      return AV_PIX_FMT_BGR24;
    case PixelFormat::Rgb24:
      return AV_PIX_FMT_RGB24;
    case PixelFormat::Gray8:
      return AV_PIX_FMT_GRAY8;
    case PixelFormat::Yvu9:
      return AV_PIX_FMT_YUV410P;
    case PixelFormat::Rgb555:
      return AV_PIX_FMT_RGB555LE;
    case PixelFormat::Bgra32:
      return AV_PIX_FMT_BGRA;
  }
  return AV_PIX_FMT_NONE;
}

// True for single-plane formats, the only ones to which Layout applies a row flip.
bool Packed(PixelFormat f) { return f != PixelFormat::I420 && f != PixelFormat::Yv12 && f != PixelFormat::Yvu9; }

// Plane pointers and strides of a packed picture in memory.
bool Layout(PixelFormat format, bool flip, const uint8_t* data, int width, int height, uint8_t* planes[4],
            int strides[4]) {
  const AVPixelFormat av = AvFormat(format);
  if (av == AV_PIX_FMT_NONE) {
    return false;
  }
  // An alignment of 1 means rows without padding: a Bgr24 row of 5 pixels has a stride of 15
  // bytes.
  if (av_image_fill_arrays(planes, strides, data, av, width, height, 1) < 0) {
    return false;
  }
  // These two store V before U, while the library expects U in plane 1 and V in plane 2.
  if (format == PixelFormat::Yv12 || format == PixelFormat::Yvu9) {
    std::swap(planes[1], planes[2]);
  }
  // Start at the last row and walk backwards: for Bgr24 at 4x3 the stride is 12, so the pointer
  // moves 24 bytes on and the stride becomes -12. For planar formats the flag has no effect.
  if (flip && Packed(format)) {
    planes[0] += ptrdiff_t(strides[0]) * (height - 1);
    strides[0] = -strides[0];
  }
  return true;
}

// The scaler of the last conversion on this thread: each connection converts
// pictures of one size and format again and again.
struct CachedScaler {
  SwsContext* context = nullptr;
  ~CachedScaler() { sws_freeContext(context); }
};

// `flags`: SWS_POINT for decoded pictures (line-doubled chroma through the
// library's direct converters, an order of magnitude faster than filtering),
// SWS_BICUBIC where chroma is reduced for coding.
bool Scale(AVPixelFormat from, const uint8_t* const src[4], const int src_strides[4], AVPixelFormat to,
           uint8_t* const dst[4], const int dst_strides[4], int width, int height, int flags = SWS_BICUBIC) {
  thread_local CachedScaler scaler;
  // The library returns the same context while all parameters match, and otherwise frees it and
  // builds another. The result must therefore replace the stored pointer, even when it is null.
  scaler.context =
      sws_getCachedContext(scaler.context, width, height, from, width, height, to, flags, nullptr, nullptr, nullptr);
  if (scaler.context == nullptr) {
    return false;
  }
  return sws_scale(scaler.context, src, src_strides, 0, height, dst, dst_strides) == height;
}

}  // namespace

AVFrame* AllocYuv420Frame(int width, int height) {
  AVFrame* frame = av_frame_alloc();
  if (frame == nullptr) {
    return nullptr;
  }
  frame->format = AV_PIX_FMT_YUV420P;
  frame->width = width;
  frame->height = height;
  // An alignment of 0 lets the library choose, so linesize can exceed the width; use it when
  // stepping through rows.
  if (av_frame_get_buffer(frame, 0) < 0) {
    av_frame_free(&frame);
    return nullptr;
  }
  return frame;
}

bool PictureToYuv420(PixelFormat format, bool flip, const uint8_t* data, size_t size, int width, int height,
                     AVFrame* frame) {
  // The second test stops an empty buffer from matching a picture size of zero.
  if (PictureBytes(format, width, height) != size || size == 0) {
    return false;
  }
  uint8_t* planes[4] = {};
  int strides[4] = {};
  if (!Layout(format, flip, data, width, height, planes, strides)) {
    return false;
  }
  // An encoder may still hold a reference to this buffer from an earlier send. This call then
  // gives the frame a buffer of its own, so data and linesize must be read after it.
  if (av_frame_make_writable(frame) < 0) {
    return false;
  }
  return Scale(AvFormat(format), planes, strides, AV_PIX_FMT_YUV420P, frame->data, frame->linesize, width, height);
}

size_t FrameToPictureIn(const AVFrame* frame, PixelFormat format, bool flip, uint8_t* out, size_t capacity) {
  const size_t bytes = PictureBytes(format, frame->width, frame->height);
  // The capacity has to be checked first, since Layout derives its pointers from the dimensions
  // alone.
  if (bytes == 0 || bytes > capacity) {
    return 0;
  }
  uint8_t* planes[4] = {};
  int strides[4] = {};
  if (!Layout(format, flip, out, frame->width, frame->height, planes, strides)) {
    return 0;
  }
  if (!Scale(AVPixelFormat(frame->format), frame->data, frame->linesize, AvFormat(format), planes, strides,
             frame->width, frame->height, SWS_POINT)) {
    return 0;
  }
  return bytes;
}

std::vector<uint8_t> FrameToPicture(const AVFrame* frame, PixelFormat format, bool flip) {
  std::vector<uint8_t> out(PictureBytes(format, frame->width, frame->height));
  if (out.empty() || FrameToPictureIn(frame, format, flip, out.data(), out.size()) == 0) {
    return {};
  }
  return out;
}

std::vector<uint8_t> ConvertPicture(PixelFormat from, bool flip_from, const uint8_t* data, int width, int height,
                                    PixelFormat to) {
  const size_t bytes = PictureBytes(to, width, height);
  // No length comes with `data`: the caller must supply at least PictureBytes(from, width, height)
  // readable bytes.
  if (bytes == 0 || PictureBytes(from, width, height) == 0) {
    return {};
  }
  std::vector<uint8_t> out(bytes);
  uint8_t* src[4] = {};
  int src_strides[4] = {};
  uint8_t* dst[4] = {};
  int dst_strides[4] = {};
  // Only the source can be flipped; the output rows keep the order in which they are read.
  if (!Layout(from, flip_from, data, width, height, src, src_strides) ||
      !Layout(to, false, out.data(), width, height, dst, dst_strides)) {
    return {};
  }
  if (!Scale(AvFormat(from), src, src_strides, AvFormat(to), dst, dst_strides, width, height)) {
    return {};
  }
  return out;
}

}  // namespace outside
