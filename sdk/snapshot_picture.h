// Pictures of IP-camera snapshots: where the JPEG data begins in a body, and
// a decoded BGR picture turned into the YUY2 picture of a DecodedVideoFrame
// (at most 720 x 576 pixels).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace sdk {

constexpr size_t kSnapshotBufferBytes = 3932160;  // body and picture buffers
constexpr int kMaxFrameWidth = 720;
constexpr int kMaxFrameHeight = 576;

// Offset of the first byte 0xFF within the size bytes of body (the JPEG
// data runs from there to the end); -1 when there is none.
long FindJpegStart(const uint8_t* body, size_t size);

// Width of the delivered picture before any reduction: rounded up to a
// multiple of 4 pixels.
inline int RoundedWidth(int width) { return (width + 3) & ~3; }

// True when a picture of this size may be decoded: both sides at least 1 and
// the rounded width x height x 3 within the snapshot buffer.
bool SnapshotSizeFits(int width, int height);

struct Yuy2Picture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> bytes;  // width x height x 2, top row first
};

// BGR rows (top row first, `stride` bytes apart) of width x height pixels to
// the delivered YUY2 picture. The width is rounded up to a multiple of 4; the
// added columns repeat the last real column. Pictures wider than 720 are
// reduced to 720 by dropping columns evenly (in pixel pairs); pictures taller
// than 576 to 576 by dropping rows evenly. Each side is reduced on its own,
// so a 1280 x 1024 picture gives 720 x 576 and a 704 x 720 one 704 x 576.
Yuy2Picture SnapshotToYuy2(const uint8_t* bgr, int width, int height, size_t stride);

// The colour formula of the camera pictures for one pixel pair (the U and V of
// the first pixel).
void BgrPairToYuy2(const uint8_t first[3], const uint8_t second[3], uint8_t out[4]);

}  // namespace sdk
