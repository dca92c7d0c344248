/*
 * Keeps one editable picture in a reusable pixel buffer, filled by Create or by loading a file,
 * and writes it back as a bottom-up BMP. Load looks at the first two bytes and passes the file to
 * the JPEG or BMP reader. Failures in creating and loading go through Fail, which records the
 * reason and empties the picture but keeps the buffer for the next one. SaveBmp reports failures
 * through its result and lastError_ instead, so the picture survives a failed save.
 */
#include "player/shared/tbitmap.h"
#include "player/shared/tbitmap_jpeg.h"

#include <algorithm>
#include <cctype>
#include <iterator>
#include <cstdio>
#include <cstring>

#include "player/shared/watermark.h"
#include "storage/picture_flip.h"

namespace player {

using player::BmpError;
using player::BmpLayout;
using player::BmpRules;

namespace {

// The palette part is always a full table, 256 entries of 4 bytes, which puts the pixels at 1078;
// without one they start at 54.
constexpr uint32_t kPixelOffsetWithPalette = 14 + 40 + 1024;
constexpr uint32_t kPixelOffsetWithoutPalette = 14 + 40;
constexpr int32_t kPixelsPerMetre = 120;

bool HasBmpExtension(const std::string& path) {
  const size_t dot = path.rfind('.');
  // Requires three characters after the last dot, so the loop cannot index past the end: "x.bm"
  // has two and is refused.
  if (dot == std::string::npos || path.size() - dot - 1 < 3) return false;
  for (int i = 0; i < 3; ++i) {
    // The cast matters because tolower is undefined for negative values, which a plain char can
    // hold for non-ASCII letters. Upper-case ".BMP" is accepted.
    if (std::tolower(static_cast<unsigned char>(path[dot + 1 + i])) != "bmp"[i]) return false;
  }
  return true;
}

}  // namespace

TBitmap::TBitmap() { MakeEmpty(); }

TBitmap::~TBitmap() = default;

// Resets the description of the picture but leaves bits_ and capacity_ alone, so EnsureCapacity
// can reuse the memory. Free is the call that releases it.
void TBitmap::MakeEmpty() {
  fileHeader_ = player::BmpFileHeader{};
  info_ = player::DibInfoHeader{};
  std::fill(std::begin(palette_), std::end(palette_), player::RgbQuad{});
  width_ = 0;
  height_ = 0;
}

bool TBitmap::Fail(const std::string& reason) {
  lastError_ = reason;
  MakeEmpty();
  return false;
}

// Grows the buffer but does not shrink it, and old contents are lost when it grows. If allocation
// fails the old buffer is gone too, and capacity_ becomes 0 to match.
bool TBitmap::EnsureCapacity(uint64_t bytes) {
  if (bytes > player::kMaxPixelBytes) return false;
  if (bits_ && static_cast<uint64_t>(capacity_) >= bytes) return true;
  // A request for 0 bytes still allocates one, so a null bits_ can stand for failure.
  bits_.reset(new (std::nothrow) uint8_t[bytes == 0 ? 1 : bytes]);
  capacity_ = bits_ ? static_cast<int>(bytes) : 0;
  return bits_ != nullptr;
}

uint64_t TBitmap::ImageSize() const {
  if (info_.biSizeImage != 0) return info_.biSizeImage;
  return player::DibImageSize(info_.biWidth, info_.biHeight, info_.biBitCount);
}

// Pictures above 8 bits count as well when biClrUsed is set, since their files may carry a colour
// table.
bool TBitmap::HasPaletteInFile() const {
  return info_.biClrUsed != 0 || (info_.biBitCount != 0 && info_.biBitCount <= 8);
}

bool TBitmap::Create(int width, int height, int bitsPerPixel) {
  if (bitsPerPixel != 8 && bitsPerPixel != 16 && bitsPerPixel != 24 && bitsPerPixel != 32) {
    return Fail("TBitmap: unsupported bit count");
  }
  if (width <= 0 || height <= 0 || width > player::kMaxPictureSide || height > player::kMaxPictureSide) {
    return Fail("TBitmap: invalid picture size");
  }
  const uint64_t size = player::DibImageSize(width, height, bitsPerPixel);
  if (!EnsureCapacity(size)) return Fail("TBitmap: memory allocation error");
  MakeEmpty();
  // A reused buffer still holds the previous picture's pixels.
  std::memset(bits_.get(), 0, static_cast<size_t>(size));
  info_ = player::MakeDibInfoHeader(width, height, bitsPerPixel);
  info_.biXPelsPerMeter = kPixelsPerMetre;
  info_.biYPelsPerMeter = kPixelsPerMetre;
  info_.biClrUsed = bitsPerPixel == 8 ? 256 : 0;
  width_ = width;
  height_ = height;
  return true;
}

void TBitmap::Free() {
  bits_.reset();
  capacity_ = 0;
  jpegWork_.reset();
  MakeEmpty();
}

bool TBitmap::LoadFile(const std::string& folder, const std::string& name) {
  std::string path = folder;
  if (path.empty() || path.back() != '\\') path += '\\';
  path += name;
  if (path.size() > kMaxPathLength) return Fail("TBitmap: path too long");
  return Load(path);
}

bool TBitmap::Load(const std::string& path) {
  player::FileByteSource file;
  if (!file.Open(path)) return Fail("TBitmap: cannot open " + path);
  uint8_t magic[2] = {0, 0};
  if (!file.ReadAt(0, magic, sizeof magic)) return Fail("TBitmap: file too short");
  // FF D8 is the marker that opens a JPEG stream. The content decides the format, so a misnamed
  // file still loads.
  if (magic[0] == 0xFF && magic[1] == 0xD8) return LoadJpeg(path);
  if (magic[0] != 'B' || magic[1] != 'M') return Fail("TBitmap: neither BMP nor JPEG");
  return LoadBmp(file);
}

bool TBitmap::LoadBmp(player::ByteSource& source) {
  BmpRules rules;
  rules.allowTopDown = true;
  rules.allowLargerInfoHeaders = true;
  BmpLayout layout;
  const BmpError error = player::ReadBmpLayout(source, rules, &layout);
  if (error != BmpError::kNone) return Fail(player::BmpErrorText(error));

  // biSizeImage may exceed the pixel rows (some writers pad the end); it may
  // never be smaller, since drawing and saving use it as the buffer size.
  // Bytes it declares beyond the end of the file are not there to keep, so
  // the size held is what the file really has.
  uint64_t size = layout.info.biSizeImage;
  // For a 2 x 2 picture at 24 bits the rows take 16 bytes: a declared size of 12 is refused, 18 is
  // accepted, and 0 is replaced by 16.
  if (size != 0 && size < layout.pixelBytes) return Fail(player::BmpErrorText(BmpError::kBadSize));
  // Cannot wrap, because ReadBmpLayout has checked that bfOffBits plus pixelBytes fits in the
  // source. For the same reason a trimmed size still covers all the rows.
  const uint64_t inFile = source.Size() - layout.file.bfOffBits;
  if (size == 0) size = layout.pixelBytes;
  const bool trimmed = size > inFile;
  if (trimmed) size = inFile;
  if (!EnsureCapacity(size)) return Fail("TBitmap: memory allocation error");

  // Clears the palette before it is read, so entries beyond paletteEntries are zero; SaveBmp
  // writes all 256.
  MakeEmpty();
  if (layout.paletteEntries != 0 && !player::ReadBmpPalette(source, layout, palette_)) {
    return Fail(player::BmpErrorText(BmpError::kBadPalette));
  }
  if (!source.ReadAt(layout.file.bfOffBits, bits_.get(), static_cast<size_t>(size))) {
    return Fail(player::BmpErrorText(BmpError::kTruncated));
  }

  fileHeader_ = layout.file;
  // biHeight keeps its sign here while height_ is positive. SaveBmp relies on that sign to tell
  // top-down rows.
  info_ = layout.info;
  if (trimmed) info_.biSizeImage = static_cast<uint32_t>(size);
  width_ = layout.width;
  height_ = layout.height;
  lastError_.clear();
  return true;
}

BmpSaveResult TBitmap::SaveBmp(const std::string& path, bool watermark) {
  if (!HasPixels()) {
    lastError_ = "TBitmap: no picture to save";
    return BmpSaveResult::kNoPicture;
  }
  if (!HasBmpExtension(path)) {
    lastError_ = "TBitmap: not a .bmp name: " + path;
    return BmpSaveResult::kNotBmpName;
  }
  const uint64_t size = ImageSize();
  // Keeps the writes below from reading past the end of the buffer, since biSizeImage may be
  // larger than the rows.
  if (size > static_cast<uint64_t>(capacity_)) {
    lastError_ = "TBitmap: picture size exceeds its buffer";
    return BmpSaveResult::kWriteFailed;
  }

  // Files are written bottom-up.
  if (info_.biHeight < 0) {
    // This changes the held picture, not just the file. The sign and the rows must change
    // together, and before the header is stored below.
    info_.biHeight = -info_.biHeight;
    // Padded rows of `stride` bytes, flipped as rows of that many bytes.
    const uint64_t stride = player::DibStride(info_.biWidth, info_.biBitCount);
    storage::FlipRowsVertically(bits_.get(), 8, height_, static_cast<int>(stride));
  }

  const bool withPalette = HasPaletteInFile();
  const uint32_t offset = withPalette ? kPixelOffsetWithPalette : kPixelOffsetWithoutPalette;
  player::BmpFileHeader file;
  file.bfType = player::kBmpType;
  file.bfOffBits = offset;
  file.bfSize = static_cast<uint32_t>(size + offset);
  fileHeader_ = file;

  std::vector<uint8_t> head(offset);
  player::StoreFileHeader(file, head.data());
  player::StoreInfoHeader(info_, head.data() + player::kBmpFileHeaderSize);
  if (withPalette) {
    for (size_t i = 0; i < player::kMaxPaletteEntries; ++i) {
      player::StoreRgbQuad(palette_[i], head.data() + kPixelOffsetWithoutPalette + i * player::kRgbQuadSize);
    }
  }

  const uint8_t* pixels = bits_.get();
  CWatermark mark;
  BmpSaveResult result = BmpSaveResult::kSaved;
  if (watermark) {
    mark.Attach(info_, bits_.get());
    if (mark.Embed()) {
      pixels = mark.GetBits();
    } else {
      // The save still goes ahead with the unmarked pixels, and the result tells the caller so.
      result = BmpSaveResult::kSavedWithoutWatermark;
    }
  }
  // Comparing pointers shows whether the marked pixels are in use. If they cover 16 bytes of an
  // 18-byte picture, the last 2 are written from bits_ so the file matches bfSize.
  const uint64_t marked = pixels == bits_.get() ? size : mark.GetBitsSize();

  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (!out) {
    lastError_ = "TBitmap: cannot create " + path;
    return BmpSaveResult::kWriteFailed;
  }
  bool ok = std::fwrite(head.data(), 1, head.size(), out) == head.size();
  ok = ok && std::fwrite(pixels, 1, static_cast<size_t>(marked), out) == marked;
  // Any bytes biSizeImage declares beyond the rows come from the picture itself.
  if (marked < size)
    ok = ok && std::fwrite(bits_.get() + marked, 1, static_cast<size_t>(size - marked), out) == size - marked;
  ok = (std::fclose(out) == 0) && ok;
  if (!ok) {
    // Removes the partial file, so a failed save does not leave a damaged BMP behind.
    std::remove(path.c_str());
    lastError_ = "TBitmap: cannot write " + path;
    return BmpSaveResult::kWriteFailed;
  }
  // lastError_ is set here although the file was written, so callers should judge success by the
  // result and not by an empty error text.
  if (result == BmpSaveResult::kSavedWithoutWatermark) {
    lastError_ = "TBitmap: picture cannot carry the watermark (24 or 32 bits, sides multiples of 8)";
  } else {
    lastError_.clear();
  }
  return result;
}

}  // namespace player
