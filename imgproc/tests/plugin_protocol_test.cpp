// The records between the enhancer and the plug-in against bytes written out
// by hand, and the in-memory layout of the records against their byte form.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "imgproc/plugin_protocol.h"

namespace imgproc {
namespace {

// Copies an encoded array into a vector, so that one EXPECT_EQ checks both its length and its
// bytes against a hand-written list.
template <size_t N>
std::vector<uint8_t> V(const std::array<uint8_t, N>& a) {
  return std::vector<uint8_t>(a.begin(), a.end());
}

TEST(PluginProtocolTest, RecordsMatchHandWrittenBytes) {
  // The row size 1408 is 704 x 2, or 0x0580, and the image size 811008 is 0x0C6000; both appear
  // low byte first below.
  const PluginFrameFormat format{0, 704, 576, 16, 1408, 1, 704 * 576 * 2};
  EXPECT_EQ(V(EncodeFrameFormat(format)),
            (std::vector<uint8_t>{0, 0, 0,    0,    0xC0, 0x02, 0, 0, 0x40, 0x02, 0,    0,    16,   0,
                                  0, 0, 0x80, 0x05, 0,    0,    1, 0, 0,    0,    0x00, 0x60, 0x0C, 0}));

  // Negative values are two's complement: -5 gives FB FF FF FF and -180 gives 4C FF FF FF. The
  // first eight fields take four bytes each and the last two take two, which makes 36.
  FilterSettings s{-5, 30, -180, 100, 10, 1, 0, 1, 1, 2};
  EXPECT_EQ(V(EncodeSettings(s)),
            (std::vector<uint8_t>{0xFB, 0xFF, 0xFF, 0xFF, 30, 0, 0, 0, 0x4C, 0xFF, 0xFF, 0xFF, 100, 0, 0, 0, 10, 0,
                                  0,    0,    1,    0,    0,  0, 0, 0, 0,    0,    1,    0,    0,   0, 1, 0, 2,  0}));

  EXPECT_EQ(V(EncodeFilterNode({2, 0, 0})), (std::vector<uint8_t>{2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));

  // 352 x 288 RGB24: image size 304128 = 0x4A400.
  EXPECT_EQ(V(EncodeBitmapHeader(BitmapInfoHeader::ForResult(352, 288, 24))),
            (std::vector<uint8_t>{40,   0,    0,    0, 0x60, 0x01, 0, 0, 0x20, 0x01, 0, 0, 1, 0, 24, 0, 0, 0, 0, 0,
                                  0x00, 0xA4, 0x04, 0, 120,  0,    0, 0, 120,  0,    0, 0, 0, 0, 0,  0, 0, 0, 0, 0}));

  // Both pointers take four bytes in the record, so the values are chosen to fit in 32 bits.
  PluginRequest r{kPnlReqFrameOpen, reinterpret_cast<void*>(uintptr_t{0x11223344}),
                  reinterpret_cast<void*>(uintptr_t{0x55667788}), 5};
  EXPECT_EQ(V(EncodeRequest(r)),
            (std::vector<uint8_t>{0xDF, 0x59, 0, 0, 0x44, 0x33, 0x22, 0x11, 0x88, 0x77, 0x66, 0x55, 5, 0, 0, 0}));
}

// The structs are the wire form on a little-endian machine: their memory equals their encoding,
// and decoding gives them back.
TEST(PluginProtocolTest, MemoryLayoutEqualsByteForm) {
  // Every field holds a different value, so two swapped fields could not go unnoticed.
  const PluginFrameFormat format{7, 720, 288, 24, 2160, 0x100, 622080};
  EXPECT_EQ(std::memcmp(&format, EncodeFrameFormat(format).data(), 28), 0);
  const PluginFrameFormat f2 = DecodeFrameFormat(EncodeFrameFormat(format).data());
  EXPECT_EQ(std::memcmp(&f2, &format, 28), 0);

  // operator== on the decoded settings compares fields; memcmp also shows that the struct has no
  // padding between them.
  for (const FilterSettings& s : {FilterSettings::Neutral(), FilterSettings{100, -100, 180, -100, 50, 0, 1, 0, 0, 1}}) {
    EXPECT_EQ(std::memcmp(&s, EncodeSettings(s).data(), 36), 0);
    EXPECT_EQ(DecodeSettings(EncodeSettings(s).data()), s);
  }
  const FilterNode n{1, -3, 9};
  EXPECT_EQ(std::memcmp(&n, EncodeFilterNode(n).data(), 12), 0);
  EXPECT_EQ(DecodeFilterNode(EncodeFilterNode(n).data()), n);
  const BitmapInfoHeader h = BitmapInfoHeader::ForResult(704, 576, 16);
  EXPECT_EQ(h.sizeImage, 704u * 576 * 2);
  EXPECT_EQ(std::memcmp(&h, EncodeBitmapHeader(h).data(), 40), 0);
}

TEST(PluginProtocolTest, NeutralSettingsAreZeroButGamma) {
  const auto b = EncodeSettings(FilterSettings::Neutral());
  // Gamma is the fifth four-byte field, so its low byte is at 4 x 4 = 16.
  for (size_t i = 0; i < b.size(); ++i) EXPECT_EQ(b[i], i == 16 ? 10 : 0) << i;
}

}  // namespace
}  // namespace imgproc
