/*
 * Converts the records shared by host and plug-in to fixed little-endian byte arrays, and some of
 * them back. All the encoders and decoders go through the small Put and Get helpers, so the byte
 * order is settled in one place and each record's layout is spelled out by the offsets used. An
 * encoder and its decoder must therefore change together. The decoders take a bare pointer and
 * check neither length nor values, so the caller must supply a whole record.
 */
#include "imgproc/plugin_protocol.h"

#include <cstring>

namespace imgproc {

namespace {

// Shifting out single bytes makes the result independent of the machine's byte order and of the
// alignment of p: 1920 (0x780) is stored as 80 07 00 00.
void Put32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}

void Put16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

// Each byte is widened to unsigned before its shift; a promoted int would run into the sign bit at
// << 24.
uint32_t Get32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// Carries negative values through the unsigned form: four FF bytes read as -1.
int32_t GetInt(const uint8_t* p) { return static_cast<int32_t>(Get32(p)); }

}  // namespace

CFilterList::~CFilterList() = default;

bool FilterSettings::operator==(const FilterSettings& o) const {
  return brightness == o.brightness && contrast == o.contrast && hue == o.hue && saturation == o.saturation &&
         gamma == o.gamma && gray == o.gray && normalize == o.normalize && equalize == o.equalize &&
         deinterlaceOn == o.deinterlaceOn && deinterlaceMode == o.deinterlaceMode;
}

BitmapInfoHeader BitmapInfoHeader::ForResult(int width, int height, int bitCount) {
  // Zeroing the header first leaves both colour-table fields at 0.
  BitmapInfoHeader h{};
  h.size = 40;
  h.width = width;
  h.height = height;
  h.planes = 1;
  h.bitCount = static_cast<uint16_t>(bitCount);
  h.compression = 0;
  // The product is taken in 64 bits and counts bits until the division: 720 x 576 at 24 bits is
  // 9953280 bits, or 1244160 bytes, with no row padding included.
  h.sizeImage = static_cast<uint32_t>(static_cast<uint64_t>(width) * height * bitCount / 8);
  h.xPelsPerMeter = 120;
  h.yPelsPerMeter = 120;
  return h;
}

std::array<uint8_t, 28> EncodeFrameFormat(const PluginFrameFormat& f) {
  std::array<uint8_t, 28> b{};
  // The position in this array is the wire position: word i lands at byte 4 * i, so the order must
  // match the offsets in DecodeFrameFormat.
  const uint32_t words[] = {f.reserved,
                            static_cast<uint32_t>(f.width),
                            static_cast<uint32_t>(f.height),
                            static_cast<uint32_t>(f.bitsPerPixel),
                            static_cast<uint32_t>(f.stride),
                            f.outputYuy2,
                            f.dataSize};
  for (int i = 0; i < 7; ++i) Put32(&b[i * 4], words[i]);
  return b;
}

PluginFrameFormat DecodeFrameFormat(const uint8_t* b) {
  return {Get32(b), GetInt(b + 4), GetInt(b + 8), GetInt(b + 12), GetInt(b + 16), Get32(b + 20), Get32(b + 24)};
}

std::array<uint8_t, 36> EncodeSettings(const FilterSettings& s) {
  std::array<uint8_t, 36> b{};
  // Hue comes before saturation here, as in the struct. These eight words fill bytes 0 to 31, and
  // the two 16-bit deinterlace values follow.
  const int32_t words[] = {s.brightness, s.contrast, s.hue, s.saturation, s.gamma, s.gray, s.normalize, s.equalize};
  for (int i = 0; i < 8; ++i) Put32(&b[i * 4], static_cast<uint32_t>(words[i]));
  Put16(&b[32], static_cast<uint16_t>(s.deinterlaceOn));
  Put16(&b[34], static_cast<uint16_t>(s.deinterlaceMode));
  return b;
}

FilterSettings DecodeSettings(const uint8_t* b) {
  FilterSettings s{};
  s.brightness = GetInt(b);
  s.contrast = GetInt(b + 4);
  s.hue = GetInt(b + 8);
  s.saturation = GetInt(b + 12);
  s.gamma = GetInt(b + 16);
  s.gray = GetInt(b + 20);
  s.normalize = GetInt(b + 24);
  s.equalize = GetInt(b + 28);
  // The cast back to int16_t restores the sign, since Get16 returns an unsigned value.
  s.deinterlaceOn = static_cast<int16_t>(Get16(b + 32));
  s.deinterlaceMode = static_cast<int16_t>(Get16(b + 34));
  return s;
}

std::array<uint8_t, 12> EncodeFilterNode(const FilterNode& n) {
  std::array<uint8_t, 12> b{};
  Put32(&b[0], static_cast<uint32_t>(n.type));
  Put32(&b[4], static_cast<uint32_t>(n.param1));
  Put32(&b[8], static_cast<uint32_t>(n.param2));
  return b;
}

// The type is taken as it comes, so an unknown one survives decoding and is left for the list's
// user to skip.
FilterNode DecodeFilterNode(const uint8_t* b) { return {GetInt(b), GetInt(b + 4), GetInt(b + 8)}; }

std::array<uint8_t, 40> EncodeBitmapHeader(const BitmapInfoHeader& h) {
  std::array<uint8_t, 40> b{};
  Put32(&b[0], h.size);
  Put32(&b[4], static_cast<uint32_t>(h.width));
  Put32(&b[8], static_cast<uint32_t>(h.height));
  // Planes and bit count share one 32-bit slot, which is why the next field starts at 16.
  Put16(&b[12], h.planes);
  Put16(&b[14], h.bitCount);
  Put32(&b[16], h.compression);
  Put32(&b[20], h.sizeImage);
  Put32(&b[24], static_cast<uint32_t>(h.xPelsPerMeter));
  Put32(&b[28], static_cast<uint32_t>(h.yPelsPerMeter));
  Put32(&b[32], h.clrUsed);
  Put32(&b[36], h.clrImportant);
  return b;
}

std::array<uint8_t, 16> EncodeRequest(const PluginRequest& r) {
  std::array<uint8_t, 16> b{};
  Put32(&b[0], r.code);
  // Going through uintptr_t allows the narrowing in a 64-bit build too, where the upper half of
  // the address is dropped; in a 32-bit process nothing is lost.
  Put32(&b[4], static_cast<uint32_t>(reinterpret_cast<uintptr_t>(r.data1)));
  Put32(&b[8], static_cast<uint32_t>(reinterpret_cast<uintptr_t>(r.data2)));
  Put32(&b[12], r.flags);
  return b;
}

}  // namespace imgproc
