// TBitmap: the player's in-memory picture (skin images, panel text, snapshots).
// Loaded from BMP or JPEG files or created empty, drawn opaque or with a
// magenta colour key, and saved as BMP, optionally with the block watermark.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "player/shared/bmp_format.h"

#ifdef _WIN32
struct HDC__;
#endif

namespace player {

struct JpegWorkRecord;  // the JPEG library's work record (tbitmap_jpeg.h)

enum class BmpSaveResult {
  kSaved,                  // written, with the watermark when one was asked for
  kSavedWithoutWatermark,  // written unmarked: the picture cannot carry the watermark
  kNotBmpName,             // the name's extension does not begin with "bmp": nothing written
  kNoPicture,              // nothing to save
  kWriteFailed,            // the file could not be created or written (no partial file is left)
};

class TBitmap {
 public:
  static constexpr size_t kMaxPathLength = 259;

  TBitmap();
  ~TBitmap();
  TBitmap(const TBitmap&) = delete;
  TBitmap& operator=(const TBitmap&) = delete;

  // An empty bottom-up picture of 8, 16, 24 or 32 bits (pixels zeroed).
  bool Create(int width, int height, int bitsPerPixel);
  void Free();

  // BMP, or JPEG when the file starts with 0xFF 0xD8. On failure the picture is empty.
  bool Load(const std::string& path);
  bool LoadFile(const std::string& folder, const std::string& name);
  bool LoadJpeg(const std::string& path);
  // Reads a BMP from any byte source; on failure the picture is empty.
  bool LoadBmp(player::ByteSource& source);

  BmpSaveResult SaveBmp(const std::string& path, bool watermark);

#ifdef _WIN32
  void Draw(HDC__* dc, int x, int y, int width, int height) const;
  void DrawAt(HDC__* dc, int x, int y) const;
  void DrawKeyed(HDC__* dc, int x, int y, int width, int height) const;
  void DrawKeyedAt(HDC__* dc, int x, int y) const;
#endif

  bool HasPixels() const { return bits_ != nullptr && width_ > 0 && height_ > 0; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  uint8_t* Bits() { return bits_.get(); }
  const uint8_t* Bits() const { return bits_.get(); }
  int Capacity() const { return capacity_; }
  const player::DibInfoHeader& InfoHeader() const { return info_; }
  const player::RgbQuad* Palette() const { return palette_; }
  player::RgbQuad* Palette() { return palette_; }
  // Bytes of the pixels: biSizeImage, or the computed size when that is 0.
  uint64_t ImageSize() const;
  // Why the last load or save failed (not meant for the user).
  const std::string& LastError() const { return lastError_; }

 private:
  bool EnsureCapacity(uint64_t bytes);
  bool Fail(const std::string& reason);  // empties the picture, keeps the reason, returns false
  void MakeEmpty();
  bool HasPaletteInFile() const;

  int capacity_ = 0;
  player::BmpFileHeader fileHeader_;
  player::DibInfoHeader info_;
  player::RgbQuad palette_[player::kMaxPaletteEntries];
  std::unique_ptr<player::JpegWorkRecord> jpegWork_;
  std::unique_ptr<uint8_t[]> bits_;
  int width_ = 0;
  int height_ = 0;
  std::string lastError_;
};

}  // namespace player
