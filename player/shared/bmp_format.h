// BMP file records and their byte layout. The records are read and written
// through explicit little-endian serialisers (never by overlaying a struct),
// and every size taken from a header is checked and computed in 64 bits
// before it drives a read or an allocation.
#pragma once

#include <cstddef>
#include <cstdint>

#include "player/shared/byte_source.h"
#include "base/dib_layout.h"

namespace player {

constexpr size_t kBmpFileHeaderSize = 14;
constexpr size_t kDibInfoHeaderSize = 40;
constexpr size_t kLargestDibInfoHeaderSize = 124;  // the version-5 header
constexpr size_t kRgbQuadSize = 4;
constexpr uint16_t kBmpType = 0x4D42;  // "BM"
constexpr uint32_t kBiRgb = 0;         // uncompressed
constexpr uint32_t kMaxPaletteEntries = 256;

// Bounds on pictures the suite accepts; larger ones are refused, not read.
constexpr int64_t kMaxPictureSide = 32768;
constexpr uint64_t kMaxPixelBytes = uint64_t{512} << 20;

// BITMAPFILEHEADER (14 bytes).
struct BmpFileHeader {
  uint16_t bfType = 0;
  uint32_t bfSize = 0;
  uint16_t bfReserved1 = 0;
  uint16_t bfReserved2 = 0;
  uint32_t bfOffBits = 0;
};

// BITMAPINFOHEADER (40 bytes). A negative height means top-down rows.
struct DibInfoHeader {
  uint32_t biSize = 0;
  int32_t biWidth = 0;
  int32_t biHeight = 0;
  uint16_t biPlanes = 0;
  uint16_t biBitCount = 0;
  uint32_t biCompression = 0;
  uint32_t biSizeImage = 0;
  int32_t biXPelsPerMeter = 0;
  int32_t biYPelsPerMeter = 0;
  uint32_t biClrUsed = 0;
  uint32_t biClrImportant = 0;
};

// RGBQUAD palette entry: blue, green, red, reserved.
struct RgbQuad {
  uint8_t blue = 0;
  uint8_t green = 0;
  uint8_t red = 0;
  uint8_t reserved = 0;
};

void StoreFileHeader(const BmpFileHeader& header, uint8_t* out);
BmpFileHeader LoadFileHeader(const uint8_t* in);
void StoreInfoHeader(const DibInfoHeader& header, uint8_t* out);
DibInfoHeader LoadInfoHeader(const uint8_t* in);
void StoreRgbQuad(const RgbQuad& quad, uint8_t* out);
RgbQuad LoadRgbQuad(const uint8_t* in);

// Row and picture sizes of DIBs ("base/dib_layout.h").
using base::DibImageSize;
using base::DibStride;

// The info header of an uncompressed picture: 40 bytes, one plane, BI_RGB,
// biSizeImage the padded picture size, everything else 0. A negative height
// means top-down rows.
DibInfoHeader MakeDibInfoHeader(int32_t width, int32_t height, int bitsPerPixel);

enum class BmpError {
  kNone,
  kNotBmp,       // no "BM" signature, or too short for the headers
  kBadHeader,    // info header size not accepted
  kUnsupported,  // bit count or compression the suite does not handle
  kBadSize,      // width or height not positive, too large, or size fields inconsistent
  kBadPalette,   // more than 256 palette entries, or the palette is not in the file
  kTruncated,    // the pixels are not all in the file
};

const char* BmpErrorText(BmpError error);

// What a loader accepts beyond the common checks.
struct BmpRules {
  bool allowTopDown = false;            // negative heights
  bool allowBelow8Bits = false;         // 1- and 4-bit palette pictures
  bool allowLargerInfoHeaders = false;  // version 4/5 info headers (read as their first 40 bytes)
};

// A validated BMP: everything a loader needs, with offsets that lie inside the source.
struct BmpLayout {
  BmpFileHeader file;
  DibInfoHeader info;           // as read, except biSize which is always 40 here
  uint32_t paletteEntries = 0;  // biClrUsed, or the full palette of a <= 8-bit picture when 0
  uint64_t paletteOffset = 0;
  int width = 0;
  int height = 0;  // always positive
  bool topDown = false;
  uint64_t stride = 0;
  uint64_t pixelBytes = 0;  // stride x height, all present in the source at file.bfOffBits
};

// Reads and checks the headers of a BMP from `source`.
BmpError ReadBmpLayout(ByteSource& source, const BmpRules& rules, BmpLayout* layout);

// Reads the palette entries of a validated layout into `palette` (room for 256).
bool ReadBmpPalette(ByteSource& source, const BmpLayout& layout, RgbQuad* palette);

}  // namespace player
