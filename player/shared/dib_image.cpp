/*
 * Holds one picture as header, palette and pixels, and moves it to and from BMP files. Loading
 * builds the new picture in local buffers and hands it over through SetData, so a half-read
 * picture is not held. SetData, Detach, SaveBmp and the destructor take lock_, which is not
 * recursive, so code already holding it must call ReleaseLocked rather than Detach.
 */
#include "player/shared/dib_image.h"

#include <cstdio>
#include <utility>

namespace player {

using player::BmpLayout;
using player::BmpRules;

CDibImage::CDibImage() = default;

CDibImage::~CDibImage() {
  std::lock_guard<std::mutex> guard(lock_);
  ReleaseLocked();
}

// The caller must hold lock_.
void CDibImage::ReleaseLocked() {
  busy_ = 1;
  info_ = DibInfo{};
  // Swapping with an empty temporary gives the memory back at once, whereas clear() would keep the
  // capacity.
  std::vector<uint8_t>().swap(bits_);
  hasImage_ = false;
  busy_ = 0;
}

void CDibImage::SetData(DibInfo info, std::vector<uint8_t> bits) {
  std::lock_guard<std::mutex> guard(lock_);
  info_ = std::move(info);
  bits_ = std::move(bits);
  hasImage_ = true;
}

void CDibImage::Detach() {
  std::lock_guard<std::mutex> guard(lock_);
  ReleaseLocked();
}

int CDibImage::Height() const {
  if (!hasImage_) return 0;
  const int64_t h = info_.header.biHeight;
  return static_cast<int>(h < 0 ? -h : h);
}

bool CDibImage::LoadBmp(const std::string& path) {
  player::FileByteSource file;
  if (!file.Open(path)) {
    Detach();
    return false;
  }
  return LoadBmp(file);
}

bool CDibImage::LoadBmp(player::ByteSource& source) {
  // The old picture goes first, so each early return below leaves the holder empty.
  Detach();
  BmpRules rules;
  // The other rules stay off, so negative heights and info headers larger than 40 bytes are
  // refused.
  rules.allowBelow8Bits = true;
  BmpLayout layout;
  if (player::ReadBmpLayout(source, rules, &layout) != player::BmpError::kNone) return false;

  DibInfo info;
  info.header = layout.info;
  info.palette.resize(layout.paletteEntries);
  if (layout.paletteEntries != 0 && !player::ReadBmpPalette(source, layout, info.palette.data())) return false;

  std::vector<uint8_t> bits(static_cast<size_t>(layout.pixelBytes));
  if (!source.ReadAt(layout.file.bfOffBits, bits.data(), bits.size())) return false;
  SetData(std::move(info), std::move(bits));
  return true;
}

bool CDibImage::SaveBmp(const std::string& path) const {
  std::lock_guard<std::mutex> guard(lock_);
  if (!hasImage_) return false;
  const size_t entries = info_.palette.size();
  const uint64_t pixelBytes =
      player::DibImageSize(info_.header.biWidth, info_.header.biHeight, info_.header.biBitCount);
  // The size comes from the header, so a shorter buffer is refused before fwrite could read past
  // its end. Extra bytes in a longer one are not written.
  if (pixelBytes > bits_.size()) return false;

  // The palette is written with as many entries as are held: 16 of them put the pixels at 14 + 40
  // + 64 = 118.
  std::vector<uint8_t> head(player::kBmpFileHeaderSize + player::kDibInfoHeaderSize + entries * player::kRgbQuadSize);
  player::BmpFileHeader file;
  file.bfType = player::kBmpType;
  file.bfOffBits = static_cast<uint32_t>(head.size());
  file.bfSize = static_cast<uint32_t>(pixelBytes + head.size());
  player::StoreFileHeader(file, head.data());
  player::DibInfoHeader header = info_.header;
  header.biSize = player::kDibInfoHeaderSize;
  player::StoreInfoHeader(header, head.data() + player::kBmpFileHeaderSize);
  for (size_t i = 0; i < entries; ++i) {
    player::StoreRgbQuad(info_.palette[i], head.data() + player::kBmpFileHeaderSize + player::kDibInfoHeaderSize +
                                               i * player::kRgbQuadSize);
  }

  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (!out) return false;
  bool ok = std::fwrite(head.data(), 1, head.size(), out) == head.size();
  ok = ok && std::fwrite(bits_.data(), 1, static_cast<size_t>(pixelBytes), out) == pixelBytes;
  // fclose stands first so that the file is closed even after a failed write. Its result counts
  // because buffered data may be written out only then.
  ok = (std::fclose(out) == 0) && ok;
  if (!ok) std::remove(path.c_str());
  return ok;
}

}  // namespace player
