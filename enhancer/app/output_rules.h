// The arithmetic of the enhancer's outputs: the size each exported frame is
// written at, when a recording's size change starts a new AVI file and what
// that file is called, the frame rate stamped on a finished XviD file, and
// the picture bytes of a BMP snapshot and of a printed crop.
//
// Pictures from the plug-in are RGB24, bottom-up, rows of 3 x width bytes;
// everything written (BMP rows, printed rows, AVI frames) has rows padded to
// a multiple of 4 bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "enhancer/app/picture_doubling.h"
#include "enhancer/app/video_view_model.h"

namespace enhancer {

// The size a frame of this FourCC and size is written at (before any
// doubling the writer does itself, 'INT$' pictures are 704 or 352 wide).
PictureSize ExportOutputSize(uint32_t fourcc, int width, int height);

// Whether a frame needs a new output file: its output size differs from the
// open file's. Pictures of one output size always share a file; pictures of
// another size never do (a frame written at the wrong size would be read past
// its end or cut).
bool IsExportSizeChange(PictureSize fileOutput, uint32_t fourcc, int width, int height);

// The path of the n-th further file (n from 1): the export path without its
// ".avi" (any case), then "_n.avi".
std::string ExportPartPath(const std::string& path, int number);

// Frames per second stamped on a finished XviD file: (frames + 1) x 1000 /
// elapsed milliseconds, whole, at least 1; elapsed of 0 or less counts as 1.
int ExportFramesPerSecond(int64_t framesWritten, int64_t elapsedMs);

// What an export writes for a run of frames: one entry per output file.
struct ExportFilePlan {
  std::string path;
  PictureSize size;
  int frames = 0;
};
struct ExportFrameInput {
  uint32_t fourcc = 0;
  int width = 0;
  int height = 0;
};
std::vector<ExportFilePlan> PlanExportFiles(const std::string& path, const std::vector<ExportFrameInput>& frames);

// Doubles a processed RGB24 picture (rows of 3 x width bytes, bottom-up) by
// the doubling rules into rows padded to 4 bytes. out receives the pixels.
PictureSize DoubleRgb24Picture(const uint8_t* pixels, int width, int height, std::vector<uint8_t>* out);

// Doubles a YUY2 picture (rows of 2 x width bytes, top-down) by the
// doubling rules of its size; out receives the pixels.
PictureSize DoubleYuy2Picture(const uint8_t* pixels, int width, int height, std::vector<uint8_t>* out);

// Whether an MPEG-4 frame as the encoder made it is a key frame: its first
// picture header (00 00 01 B6) says intra coding. The export marks its index
// entries by this, never by the source record's type.
bool IsMpeg4KeyFrame(const uint8_t* data, size_t size);

// A BMP file of the picture after the doubling rules, with the block
// watermark embedded (pictures whose sides are not multiples of 8 are written
// unmarked; marked says which). False for a picture without area or larger
// than 1920 x 1200.
struct BmpSnapshot {
  std::vector<uint8_t> bytes;
  PictureSize size;
  bool marked = false;
};
bool BuildSnapshotBmp(const uint8_t* pixels, int width, int height, BmpSnapshot* out);

// The printed picture: the view's source rectangle of the picture (its
// rows counted from the top), doubled by the doubling rules of the whole
// picture, rows padded to 4 bytes, bottom-up. False for a crop outside the
// picture or without area.
bool BuildPrintCrop(const uint8_t* pixels, int width, int height, const ViewRect& crop, std::vector<uint8_t>* out,
                    PictureSize* size);

}  // namespace enhancer
