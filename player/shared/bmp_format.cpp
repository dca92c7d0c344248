/*
 * Converts BMP headers and palette entries between structs and little-endian bytes, and decides
 * whether a BMP is acceptable before its pixels are touched. ReadBmpLayout comes first: it loads
 * both headers, checks them against fixed limits and the caller's BmpRules, and fills a BmpLayout.
 * ReadBmpPalette then uses that layout to fetch the colours, while the pixels are left for the
 * caller to read at file.bfOffBits. The Store functions and MakeDibInfoHeader serve the opposite
 * direction, when a picture is created or saved.
 */
#include "player/shared/bmp_format.h"

#include <cstdlib>

#include "base/endian.h"

namespace player {

namespace {

using base::LoadLe16;
using base::LoadLe32;
using base::StoreLe16;
using base::StoreLe32;

bool IsWholeBytePixel(int bits) { return bits == 8 || bits == 16 || bits == 24 || bits == 32; }

}  // namespace

// Explicit offsets are needed because bfSize sits at byte 2, where a struct would normally have
// padding. `out` must have room for 14 bytes.
void StoreFileHeader(const BmpFileHeader& h, uint8_t* out) {
  StoreLe16(out + 0, h.bfType);
  StoreLe32(out + 2, h.bfSize);
  StoreLe16(out + 6, h.bfReserved1);
  StoreLe16(out + 8, h.bfReserved2);
  StoreLe32(out + 10, h.bfOffBits);
}

BmpFileHeader LoadFileHeader(const uint8_t* in) {
  BmpFileHeader h;
  h.bfType = LoadLe16(in + 0);
  h.bfSize = LoadLe32(in + 2);
  h.bfReserved1 = LoadLe16(in + 6);
  h.bfReserved2 = LoadLe16(in + 8);
  h.bfOffBits = LoadLe32(in + 10);
  return h;
}

// Signed fields pass through uint32_t, which keeps their bit pattern: a height of -2 is stored as
// FE FF FF FF, and LoadInfoHeader casts it back to -2.
void StoreInfoHeader(const DibInfoHeader& h, uint8_t* out) {
  StoreLe32(out + 0, h.biSize);
  StoreLe32(out + 4, static_cast<uint32_t>(h.biWidth));
  StoreLe32(out + 8, static_cast<uint32_t>(h.biHeight));
  StoreLe16(out + 12, h.biPlanes);
  StoreLe16(out + 14, h.biBitCount);
  StoreLe32(out + 16, h.biCompression);
  StoreLe32(out + 20, h.biSizeImage);
  StoreLe32(out + 24, static_cast<uint32_t>(h.biXPelsPerMeter));
  StoreLe32(out + 28, static_cast<uint32_t>(h.biYPelsPerMeter));
  StoreLe32(out + 32, h.biClrUsed);
  StoreLe32(out + 36, h.biClrImportant);
}

DibInfoHeader LoadInfoHeader(const uint8_t* in) {
  DibInfoHeader h;
  h.biSize = LoadLe32(in + 0);
  h.biWidth = static_cast<int32_t>(LoadLe32(in + 4));
  h.biHeight = static_cast<int32_t>(LoadLe32(in + 8));
  h.biPlanes = LoadLe16(in + 12);
  h.biBitCount = LoadLe16(in + 14);
  h.biCompression = LoadLe32(in + 16);
  h.biSizeImage = LoadLe32(in + 20);
  h.biXPelsPerMeter = static_cast<int32_t>(LoadLe32(in + 24));
  h.biYPelsPerMeter = static_cast<int32_t>(LoadLe32(in + 28));
  h.biClrUsed = LoadLe32(in + 32);
  h.biClrImportant = LoadLe32(in + 36);
  return h;
}

void StoreRgbQuad(const RgbQuad& q, uint8_t* out) {
  out[0] = q.blue;
  out[1] = q.green;
  out[2] = q.red;
  out[3] = q.reserved;
}

RgbQuad LoadRgbQuad(const uint8_t* in) { return RgbQuad{in[0], in[1], in[2], in[3]}; }

DibInfoHeader MakeDibInfoHeader(int32_t width, int32_t height, int bitsPerPixel) {
  DibInfoHeader h;
  h.biSize = kDibInfoHeaderSize;
  h.biWidth = width;
  h.biHeight = height;
  h.biPlanes = 1;
  h.biBitCount = static_cast<uint16_t>(bitsPerPixel);
  h.biCompression = kBiRgb;
  h.biSizeImage = static_cast<uint32_t>(DibImageSize(width, height, bitsPerPixel));
  return h;
}

const char* BmpErrorText(BmpError error) {
  switch (error) {
    case BmpError::kNone:
      return "BMP: no error";
    case BmpError::kNotBmp:
      return "BMP: not a BMP file";
    case BmpError::kBadHeader:
      return "BMP: unsupported info header";
    case BmpError::kUnsupported:
      return "BMP: unsupported bit count or compression";
    case BmpError::kBadSize:
      return "BMP: invalid picture size";
    case BmpError::kBadPalette:
      return "BMP: invalid palette";
    case BmpError::kTruncated:
      return "BMP: pixel data missing from the file";
  }
  // Reached only by a value outside the enumerators. Leaving out a default label lets compilers
  // warn when a new enumerator has no text.
  return "BMP: unknown error";
}

// `*layout` is assigned after the last check, so on an error the caller's layout keeps its earlier
// contents.
BmpError ReadBmpLayout(ByteSource& source, const BmpRules& rules, BmpLayout* layout) {
  uint8_t bytes[kBmpFileHeaderSize + kDibInfoHeaderSize];
  if (!source.ReadAt(0, bytes, sizeof bytes)) return BmpError::kNotBmp;
  BmpLayout out;
  out.file = LoadFileHeader(bytes);
  if (out.file.bfType != kBmpType) return BmpError::kNotBmp;
  out.info = LoadInfoHeader(bytes + kBmpFileHeaderSize);

  const uint32_t infoSize = out.info.biSize;
  if (infoSize != kDibInfoHeaderSize &&
      !(rules.allowLargerInfoHeaders && infoSize > kDibInfoHeaderSize && infoSize <= kLargestDibInfoHeaderSize)) {
    return BmpError::kBadHeader;
  }
  // The local infoSize keeps the size found in the file, which the palette offset below still
  // needs. The header handed out says 40 because no more than that was read.
  out.info.biSize = kDibInfoHeaderSize;

  const int bits = out.info.biBitCount;
  const bool below8 = bits == 1 || bits == 4;
  if (!(IsWholeBytePixel(bits) || (below8 && rules.allowBelow8Bits))) return BmpError::kUnsupported;
  if (out.info.biCompression != kBiRgb) return BmpError::kUnsupported;

  const int64_t width = out.info.biWidth;
  const int64_t rawHeight = out.info.biHeight;
  if (width <= 0 || width > kMaxPictureSide) return BmpError::kBadSize;
  if (rawHeight == 0 || (rawHeight < 0 && !rules.allowTopDown)) return BmpError::kBadSize;
  // Negated in 64 bits because -2147483648 has no positive counterpart in int32_t; here it becomes
  // 2147483648 and fails the side limit.
  const int64_t height = rawHeight < 0 ? -rawHeight : rawHeight;
  if (height > kMaxPictureSide) return BmpError::kBadSize;

  out.width = static_cast<int>(width);
  out.height = static_cast<int>(height);
  out.topDown = rawHeight < 0;
  out.stride = DibStride(width, bits);
  out.pixelBytes = out.stride * static_cast<uint64_t>(height);
  // The side limits alone do not bound memory: 32768 x 32768 at 32 bits would take 4 GiB, against
  // the 512 MiB allowed.
  if (out.pixelBytes > kMaxPixelBytes) return BmpError::kBadSize;

  uint64_t entries = out.info.biClrUsed;
  // A count of 0 means a full table for palette pictures: 16 entries at 4 bits, 256 at 8. Above 8
  // bits it stays 0 and no palette is expected.
  if (entries == 0 && bits <= 8) entries = uint64_t{1} << bits;
  if (entries > kMaxPaletteEntries) return BmpError::kBadPalette;
  out.paletteEntries = static_cast<uint32_t>(entries);
  out.paletteOffset = kBmpFileHeaderSize + uint64_t{infoSize};
  // With a 40-byte info header and 256 entries, the palette starts at 54 and the source must reach
  // at least byte 1078.
  if (out.paletteOffset + entries * kRgbQuadSize > source.Size()) return BmpError::kBadPalette;

  if (uint64_t{out.file.bfOffBits} + out.pixelBytes > source.Size()) return BmpError::kTruncated;
  *layout = out;
  return BmpError::kNone;
}

// Reads the whole table into a local buffer before converting, so a failed read leaves `palette`
// untouched. On success, slots past paletteEntries keep their old values.
bool ReadBmpPalette(ByteSource& source, const BmpLayout& layout, RgbQuad* palette) {
  uint8_t bytes[kMaxPaletteEntries * kRgbQuadSize];
  const size_t count = layout.paletteEntries;
  // Guards the fixed-size buffer above against a layout that did not come from ReadBmpLayout.
  if (count > kMaxPaletteEntries) return false;
  if (!source.ReadAt(layout.paletteOffset, bytes, count * kRgbQuadSize)) return false;
  for (size_t i = 0; i < count; ++i) palette[i] = LoadRgbQuad(bytes + i * kRgbQuadSize);
  return true;
}

}  // namespace player
