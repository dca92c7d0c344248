// CDibImage: a device-independent bitmap held in memory (info header,
// palette and pixels). The holder always owns what it holds: SetData takes
// the buffers over and Detach lets them go, so nothing is ever freed twice
// or freed by a holder that only looked at it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "player/shared/bmp_format.h"

#ifdef _WIN32
struct HDC__;
struct tagRECT;
#endif

namespace player {

// BITMAPINFO: the info header and its palette.
struct DibInfo {
  player::DibInfoHeader header;
  std::vector<player::RgbQuad> palette;
};

class CDibImage {
 public:
  CDibImage();
  virtual ~CDibImage();
  CDibImage(const CDibImage&) = delete;
  CDibImage& operator=(const CDibImage&) = delete;

  // Holds `info` and `bits` from now on (bits: |height| x stride bytes).
  void SetData(DibInfo info, std::vector<uint8_t> bits);
  // Lets the picture go; the holder is empty afterwards.
  void Detach();

  bool HasImage() const { return hasImage_; }
  const DibInfo* GetInfo() const { return hasImage_ ? &info_ : nullptr; }
  const uint8_t* GetBits() const { return hasImage_ ? bits_.data() : nullptr; }
  uint8_t* GetBits() { return hasImage_ ? bits_.data() : nullptr; }
  size_t GetBitsSize() const { return bits_.size(); }
  int Width() const { return hasImage_ ? info_.header.biWidth : 0; }
  int Height() const;
  int BitCount() const { return hasImage_ ? info_.header.biBitCount : 0; }

  // Reads a bottom-up, uncompressed BMP (1 to 32 bits); false leaves the holder empty.
  bool LoadBmp(const std::string& path);
  bool LoadBmp(player::ByteSource& source);
  // Writes the held picture as a BMP; false when there is none or writing failed.
  bool SaveBmp(const std::string& path) const;

#ifdef _WIN32
  // Stretches the `source` rectangle of the pixels onto `dest` of the device context.
  void Draw(HDC__* dc, const tagRECT& source, const tagRECT& dest, unsigned long rasterOp) const;
#endif

 protected:
  void ReleaseLocked();

  int busy_ = 0;             // 1 while the buffers are being freed
  mutable std::mutex lock_;  // guards replacing and freeing the buffers
  DibInfo info_;
  std::vector<uint8_t> bits_;
  bool hasImage_ = false;
};

}  // namespace player
