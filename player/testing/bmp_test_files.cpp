/*
 * Builds BMP files in memory from a description whose fields are written as given, with no check
 * that they agree. PatternPixels supplies the rows and PatternPalette the colours; MakeBmp joins
 * headers, palette and pixels, so a header can contradict the data behind it.
 */
#include "player/testing/bmp_test_files.h"

#include <algorithm>

namespace player {

namespace testbmp {

// Rows fill whole 32-bit words: 3 pixels of 24 bits are 72 bits, so 3 words or 12 bytes.
uint64_t Stride(int width, int bits) { return ((uint64_t(width) * bits + 31) / 32) * 4; }

uint64_t PixelBytes(int width, int height, int bits) {
  return Stride(width, bits) * uint64_t(height < 0 ? -height : height);
}

std::vector<uint8_t> PatternPixels(int width, int height, int bits, uint32_t seed) {
  const int rows = height < 0 ? -height : height;
  const uint64_t stride = Stride(width, bits);
  const uint64_t used = (uint64_t(width) * bits + 7) / 8;
  std::vector<uint8_t> pixels(stride * rows, 0);
  uint32_t state = seed * 2654435761u + 12345u;
  for (int y = 0; y < rows; ++y) {
    for (uint64_t x = 0; x < used; ++x) {
      // Unsigned wrap-around repeats the same sequence for the same seed; the top five bits add
      // noise of 0 to 31.
      state = state * 1664525u + 1013904223u;
      // A smooth gradient with some noise, like a camera picture.
      pixels[y * stride + x] = uint8_t((x * 3 + y * 5 + (state >> 27)) & 0xFF);
    }
  }
  return pixels;
}

std::vector<player::RgbQuad> PatternPalette(uint32_t entries) {
  std::vector<player::RgbQuad> palette(entries);
  for (uint32_t i = 0; i < entries; ++i) {
    palette[i] = player::RgbQuad{uint8_t(i), uint8_t(255 - i), uint8_t(i * 7), 0};
  }
  return palette;
}

std::vector<uint8_t> MakeBmp(const BmpDescription& layout, const std::vector<uint8_t>& pixels,
                             const std::vector<player::RgbQuad>& palette) {
  // Zero means as many entries as the palette has; a larger count is filled up with default
  // entries.
  const uint32_t entries = layout.paletteEntries ? layout.paletteEntries : uint32_t(palette.size());
  const uint32_t offset = uint32_t(14 + layout.infoSize + 4 * entries + layout.pixelOffsetDelta);
  // Room for a 40-byte info header is kept even when infoSize claims less.
  std::vector<uint8_t> file(14 + std::max<uint32_t>(layout.infoSize, 40) + 4 * entries, 0);
  player::BmpFileHeader fh;
  fh.bfType = player::kBmpType;
  fh.bfSize = uint32_t(offset + pixels.size());
  fh.bfOffBits = offset;
  player::StoreFileHeader(fh, file.data());
  player::DibInfoHeader ih;
  ih.biSize = layout.infoSize;
  ih.biWidth = layout.width;
  ih.biHeight = layout.height;
  ih.biPlanes = 1;
  ih.biBitCount = uint16_t(layout.bits);
  ih.biCompression = layout.compression;
  ih.biSizeImage = layout.sizeImage;
  ih.biXPelsPerMeter = 2835;
  ih.biYPelsPerMeter = 2835;
  ih.biClrUsed = layout.clrUsed;
  player::StoreInfoHeader(ih, file.data() + 14);
  for (uint32_t i = 0; i < entries; ++i) {
    const player::RgbQuad q = i < palette.size() ? palette[i] : player::RgbQuad{};
    player::StoreRgbQuad(q, file.data() + 14 + layout.infoSize + 4 * i);
  }
  // A positive delta leaves zero bytes before the pixels; a negative one cuts off what was written
  // last. Two palette entries with delta -4 give 14 + 40 + 8 - 4 = 58.
  file.resize(offset, 0);
  file.insert(file.end(), pixels.begin(), pixels.end());
  return file;
}

}  // namespace testbmp

}  // namespace player
