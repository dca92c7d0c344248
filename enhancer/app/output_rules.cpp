/*
 * Decides the shape, naming and bytes of what the enhancer writes out. For exports, the output
 * size of each frame is computed first, and a change in that size is what starts another numbered
 * file. For pictures, the doubling rules pick the output size, then rows are copied one at a time
 * into a zeroed buffer, so padding bytes are zero. Snapshots build on the doubled RGB24 picture
 * and add the watermark and BMP headers, while printing doubles only the cropped part.
 */
#include "enhancer/app/output_rules.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "base/dib_layout.h"
#include "base/endian.h"
#include "player/shared/bmp_format.h"
#include "player/shared/watermark.h"

namespace enhancer {

namespace {

// These limits apply to the source picture, before doubling: 1920 x 960 is accepted and comes out
// as 1920 x 1920.
constexpr int kLargestWidth = 1920;
constexpr int kLargestHeight = 1200;

bool IsInt(uint32_t fourcc) { return fourcc == base::MakeFourCc("INT$"); }

}  // namespace

// For 'INT$' at 720 or 704 wide, a height of at most half the width is taken as half the rows and
// doubled. So 720 x 240 and 720 x 480 both give 704 x 480 and can share a file. Other 'INT$'
// widths keep their height, even where DoubledSize would change it.
PictureSize ExportOutputSize(uint32_t fourcc, int width, int height) {
  if (IsInt(fourcc)) {
    if (width == 720) return {704, height <= 360 ? height * 2 : height};
    if (width == 704) return {704, height <= 352 ? height * 2 : height};
    if (width == 352) return {352, height};
    return {width, height};
  }
  return DoubledSize(width, height);
}

bool IsExportSizeChange(PictureSize fileOutput, uint32_t fourcc, int width, int height) {
  return ExportOutputSize(fourcc, width, height) != fileOutput;
}

// "clip.AVI" with number 2 becomes "clip_2.avi"; a path with another extension keeps it in the
// stem. The length check keeps size() - 4 from wrapping around on short paths.
std::string ExportPartPath(const std::string& path, int number) {
  std::string stem = path;
  if (stem.size() >= 4) {
    std::string tail = stem.substr(stem.size() - 4);
    std::transform(tail.begin(), tail.end(), tail.begin(), [](unsigned char c) { return std::tolower(c); });
    if (tail == ".avi") stem.resize(stem.size() - 4);
  }
  return stem + "_" + std::to_string(number) + ".avi";
}

// 299 frames in 10000 ms give 300 * 1000 / 10000 = 30. The upper cap keeps the 64-bit quotient
// within int when the elapsed time is tiny.
int ExportFramesPerSecond(int64_t framesWritten, int64_t elapsedMs) {
  if (elapsedMs <= 0) elapsedMs = 1;
  const int64_t fps = (framesWritten + 1) * 1000 / elapsedMs;
  return fps <= 0 ? 1 : static_cast<int>(std::min<int64_t>(fps, 1000000));
}

// Compares each frame with the latest file only, so returning to an earlier size opens a new file.
// Output sizes A, A, B, A give three files holding 2, 1 and 1 frames: the path itself, then parts
// _1 and _2.
std::vector<ExportFilePlan> PlanExportFiles(const std::string& path, const std::vector<ExportFrameInput>& frames) {
  std::vector<ExportFilePlan> files;
  for (const ExportFrameInput& f : frames) {
    if (files.empty() || IsExportSizeChange(files.back().size, f.fourcc, f.width, f.height)) {
      const int number = static_cast<int>(files.size());
      files.push_back(
          {number == 0 ? path : ExportPartPath(path, number), ExportOutputSize(f.fourcc, f.width, f.height), 0});
    }
    ++files.back().frames;
  }
  return files;
}

PictureSize DoubleRgb24Picture(const uint8_t* pixels, int width, int height, std::vector<uint8_t>* out) {
  const Doubling doubling = DoublingOf(width, height);
  const PictureSize size = DoubledSize(width, height);
  const size_t sourceRow = size_t(width) * 3;
  // A picture 5 pixels wide has 15-byte source rows but 16-byte output rows, so the two strides
  // must advance separately.
  const size_t stride = base::DibStride(size.width, 24);
  out->assign(stride * size_t(size.height), 0);
  uint8_t* row = out->data();
  for (int y = 0; y < height; ++y) {
    const uint8_t* source = pixels + sourceRow * size_t(y);
    if (doubling == Doubling::kPixels) {
      DoubleRgb24Pixels(source, width, row);
    } else {
      std::memcpy(row, source, sourceRow);
    }
    row += stride;
    if (doubling == Doubling::kRows) {
      // The row pointer has already moved on, so this duplicates the finished row just behind it,
      // padding included.
      std::memcpy(row, row - stride, stride);
      row += stride;
    }
  }
  return size;
}

PictureSize DoubleYuy2Picture(const uint8_t* pixels, int width, int height, std::vector<uint8_t>* out) {
  const Doubling doubling = DoublingOf(width, height);
  const PictureSize size = DoubledSize(width, height);
  // No padding is added: at 2 bytes per pixel, an even width already makes rows a multiple of 4
  // bytes.
  const size_t sourceRow = size_t(width) * 2, row = size_t(size.width) * 2;
  out->assign(row * size_t(size.height), 0);
  uint8_t* at = out->data();
  for (int y = 0; y < height; ++y) {
    const uint8_t* source = pixels + sourceRow * size_t(y);
    if (doubling == Doubling::kPixels) {
      DoubleYuy2Pixels(source, width, at);
    } else {
      std::memcpy(at, source, sourceRow);
    }
    at += row;
    if (doubling == Doubling::kRows) {
      std::memcpy(at, at - row, row);
      at += row;
    }
  }
  return size;
}

bool IsMpeg4KeyFrame(const uint8_t* data, size_t size) {
  if (data == nullptr) return false;
  // Adding 4 to i, rather than subtracting from size, avoids unsigned wraparound on short buffers
  // and keeps the byte after the start code readable. Its top two bits hold the coding type, 0
  // being intra: 0x10 gives true, 0x50 gives false. Only the first header found decides.
  for (size_t i = 0; i + 4 < size; ++i) {
    if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1 && data[i + 3] == 0xB6) return (data[i + 4] >> 6) == 0;
  }
  return false;
}

bool BuildSnapshotBmp(const uint8_t* pixels, int width, int height, BmpSnapshot* out) {
  if (pixels == nullptr || width <= 0 || height <= 0 || width > kLargestWidth || height > kLargestHeight) return false;
  std::vector<uint8_t> picture;
  out->size = DoubleRgb24Picture(pixels, width, height, &picture);
  const player::DibInfoHeader header = player::MakeDibInfoHeader(out->size.width, out->size.height, 24);

  player::CWatermark watermark;
  watermark.Attach(header, picture.data());
  out->marked = watermark.Embed();
  // The watermark's pixels are used only when embedding succeeded; otherwise the plain doubled
  // picture is written.
  const uint8_t* bits = out->marked ? watermark.GetBits() : picture.data();

  const size_t offset = player::kBmpFileHeaderSize + player::kDibInfoHeaderSize;
  out->bytes.assign(offset + picture.size(), 0);
  player::BmpFileHeader file;
  file.bfType = player::kBmpType;
  file.bfSize = static_cast<uint32_t>(out->bytes.size());
  file.bfOffBits = static_cast<uint32_t>(offset);
  player::StoreFileHeader(file, out->bytes.data());
  player::StoreInfoHeader(header, out->bytes.data() + player::kBmpFileHeaderSize);
  std::memcpy(out->bytes.data() + offset, bits, picture.size());
  return true;
}

bool BuildPrintCrop(const uint8_t* pixels, int width, int height, const ViewRect& crop, std::vector<uint8_t>* out,
                    PictureSize* size) {
  // Rejecting crops that leave the picture keeps every row read below inside the source. On
  // failure neither out nor size is changed.
  if (pixels == nullptr || width <= 0 || height <= 0 || crop.left < 0 || crop.top < 0 || crop.right > width ||
      crop.bottom > height || crop.Width() <= 0 || crop.Height() <= 0) {
    return false;
  }
  // The whole picture decides, not the crop: a 100 x 50 crop of a 720 x 240 picture prints at 100
  // x 100, although DoublingOf(100, 50) alone would give kNone.
  const Doubling doubling = DoublingOf(width, height);
  const int cw = crop.Width(), ch = crop.Height();
  const PictureSize printed{doubling == Doubling::kPixels ? cw * 2 : cw, doubling == Doubling::kRows ? ch * 2 : ch};
  const size_t stride = base::DibStride(printed.width, 24);
  const size_t sourceRow = size_t(width) * 3;
  out->assign(stride * size_t(printed.height), 0);
  uint8_t* row = out->data();
  // Bottom-up: the crop's bottom row is stored first, at source row H - bottom.
  for (int y = height - crop.bottom; y < height - crop.top; ++y) {
    // In a picture 240 rows high, a crop from top 20 to bottom 70 reads stored rows 170 to 219.
    const uint8_t* source = pixels + sourceRow * size_t(y) + size_t(crop.left) * 3;
    if (doubling == Doubling::kPixels) {
      DoubleRgb24Pixels(source, cw, row);
    } else {
      std::memcpy(row, source, size_t(cw) * 3);
    }
    row += stride;
    if (doubling == Doubling::kRows) {
      std::memcpy(row, row - stride, stride);
      row += stride;
    }
  }
  *size = printed;
  return true;
}

}  // namespace enhancer
