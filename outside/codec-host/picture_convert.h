// Conversions between the tightly packed pictures of the protocol and
// libavcodec frames, through libswscale.
#ifndef OUTSIDE_CODEC_HOST_PICTURE_CONVERT_H
#define OUTSIDE_CODEC_HOST_PICTURE_CONVERT_H

#include <cstdint>
#include <vector>

#include "outside/protocol/host_protocol.h"

struct AVFrame;

namespace outside {

// Fills `frame` (already sized, YUV 4:2:0) from a packed picture; false when
// `size` is not the picture's size or the conversion fails.
bool PictureToYuv420(PixelFormat format, bool flip, const uint8_t* data, size_t size, int width, int height,
                     AVFrame* frame);

// The frame as a packed picture of `format`; empty on failure.
std::vector<uint8_t> FrameToPicture(const AVFrame* frame, PixelFormat format, bool flip);
// The same, written into `out` (at most `capacity` bytes); the picture's size
// in bytes, 0 on failure or when it does not fit.
size_t FrameToPictureIn(const AVFrame* frame, PixelFormat format, bool flip, uint8_t* out, size_t capacity);

// A packed picture converted to another packed format of the same size.
std::vector<uint8_t> ConvertPicture(PixelFormat from, bool flip_from, const uint8_t* data, int width, int height,
                                    PixelFormat to);

// A YUV 4:2:0 frame of the given size (the caller frees it with av_frame_free).
AVFrame* AllocYuv420Frame(int width, int height);

}  // namespace outside

#endif
