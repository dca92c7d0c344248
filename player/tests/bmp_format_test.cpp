/*
 * Checks how BMP headers are stored and loaded, how row and image sizes are worked out, and which
 * files ReadBmpLayout takes or refuses. Test files are built in memory from a BmpDescription plus
 * pixels and read through a MemoryByteSource. Refusals run as a table under default BmpRules, one
 * test per row. The accepting test switches on the allow flags one after another and checks the
 * layout each file yields.
 */
#include <gtest/gtest.h>

#include <climits>

#include "player/testing/bmp_test_files.h"
#include "player/shared/bmp_format.h"

namespace player {

using player::BmpError;
using player::BmpLayout;
using player::BmpRules;
using testbmp::BmpDescription;

// The values make a swapped or shifted byte show: 0x11223344 has four different bytes, and 1078 is
// 0x436, stored as 0x36 then 0x04. Loading the same bytes again covers the way back, including the
// sign of the height.
TEST(BmpRecords, HeadersSerialiseLittleEndianAtTheirOffsets) {
  player::BmpFileHeader fh;
  fh.bfType = player::kBmpType;
  fh.bfSize = 0x11223344;
  fh.bfOffBits = 1078;
  uint8_t bytes[14];
  player::StoreFileHeader(fh, bytes);
  EXPECT_EQ(bytes[0], 'B');
  EXPECT_EQ(bytes[1], 'M');
  EXPECT_EQ(bytes[2], 0x44);
  EXPECT_EQ(bytes[5], 0x11);
  EXPECT_EQ(bytes[10], 1078 & 0xFF);
  EXPECT_EQ(bytes[11], 1078 >> 8);
  EXPECT_EQ(player::LoadFileHeader(bytes).bfSize, 0x11223344u);

  player::DibInfoHeader ih;
  ih.biSize = 40;
  ih.biWidth = 801;
  ih.biHeight = -600;
  ih.biBitCount = 24;
  ih.biClrUsed = 256;
  uint8_t info[40];
  player::StoreInfoHeader(ih, info);
  EXPECT_EQ(info[8], 0xA8);  // -600 = 0xFFFFFDA8
  EXPECT_EQ(info[11], 0xFF);
  EXPECT_EQ(info[14], 24);
  EXPECT_EQ(info[33], 1);  // 256
  const player::DibInfoHeader back = player::LoadInfoHeader(info);
  EXPECT_EQ(back.biWidth, 801);
  EXPECT_EQ(back.biHeight, -600);
  EXPECT_EQ(back.biClrUsed, 256u);
}

// A row's bits are rounded up to whole 32-bit units. Width 801 at 24 bits needs 2403 bytes and
// takes 2404; width 33 at 1 bit is one bit over a unit and takes 8 bytes. The image size counts a
// negative height by its magnitude.
TEST(BmpRecords, RowsArePaddedToFourBytes) {
  struct Case {
    int width, bits;
    uint64_t stride;
  };
  const Case cases[] = {{1, 24, 4}, {3, 24, 12}, {5, 8, 8}, {801, 24, 2404}, {7, 1, 4},
                        {33, 1, 8}, {3, 4, 4},   {9, 4, 8}, {3, 16, 8},      {5, 32, 20}};
  for (const Case& c : cases) {
    EXPECT_EQ(player::DibStride(c.width, c.bits), c.stride) << c.width << "x" << c.bits;
  }
  // 32768 x 32768 x 32 bits is 4 GiB: no 32-bit wrap.
  EXPECT_EQ(player::DibImageSize(32768, -32768, 32), uint64_t{1} << 32);
}

// The name becomes part of the test's name, so it must be unique in the table and hold only
// letters, digits and underscores.
struct LayoutCase {
  const char* name;
  BmpDescription description;
  int trimBytes;  // bytes cut from the end of the file
  BmpError expected;
};

class BmpLayoutRefusal : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(BmpLayoutRefusal, RefusesWithReason) {
  const LayoutCase& c = GetParam();
  // Values unfit for making pixels, such as 0, INT_MIN or 32768, are replaced by 8 for the pixel
  // buffer only. The description passed to MakeBmp keeps the bad value, so a huge picture is
  // tested with a small buffer.
  const int bits = c.description.bits > 0 && c.description.bits <= 32 ? c.description.bits : 8;
  const int width = c.description.width > 0 && c.description.width <= 64 ? c.description.width : 8;
  const int height =
      c.description.height != 0 && c.description.height > -64 && c.description.height < 64 ? c.description.height : 8;
  std::vector<uint8_t> file = testbmp::MakeBmp(c.description, testbmp::PatternPixels(width, height, bits, 1));
  // trimBytes must not exceed the file's size, or the unsigned subtraction wraps. HeadersCutOff
  // takes 212 of 246 bytes (14 + 40 + 192), which leaves 20 bytes of the info header.
  file.resize(file.size() - c.trimBytes);
  player::MemoryByteSource source(file.data(), file.size());
  BmpRules rules;  // the strictest: bottom-up, 8 bits and more, 40-byte header
  BmpLayout layout;
  EXPECT_EQ(player::ReadBmpLayout(source, rules, &layout), c.expected);
}

BmpDescription Description(int width, int height, int bits) {
  BmpDescription s;
  s.width = width;
  s.height = height;
  s.bits = bits;
  if (bits <= 8) s.paletteEntries = 1u << bits;
  return s;
}
// Edits a copy, so a table row can be written as one expression. The plain function pointer
// accepts only lambdas without captures.
BmpDescription With(BmpDescription s, void (*edit)(BmpDescription&)) {
  edit(s);
  return s;
}

// INT_MIN is listed because it has no positive int counterpart, so negating it would overflow.
// 32768 x 32768 at 32 bits is exactly 2^32 bytes, which 32-bit arithmetic would take for 0.
// PaletteCutOff stores two entries where 8-bit pixels can index 256.
INSTANTIATE_TEST_SUITE_P(
    Malformed, BmpLayoutRefusal,
    ::testing::Values(
        LayoutCase{"CoreHeader", With(Description(8, 8, 24), [](BmpDescription& s) { s.infoSize = 12; }), 0,
                   BmpError::kBadHeader},
        LayoutCase{"V5HeaderWhenNotAllowed", With(Description(8, 8, 24), [](BmpDescription& s) { s.infoSize = 124; }),
                   0, BmpError::kBadHeader},
        LayoutCase{"TwoBits", Description(8, 8, 2), 0, BmpError::kUnsupported},
        LayoutCase{"OneBitWhenNotAllowed", Description(8, 8, 1), 0, BmpError::kUnsupported},
        LayoutCase{"ZeroBits", Description(8, 8, 0), 0, BmpError::kUnsupported},
        LayoutCase{"Rle8", With(Description(8, 8, 8), [](BmpDescription& s) { s.compression = 1; }), 0,
                   BmpError::kUnsupported},
        LayoutCase{"BitFields", With(Description(8, 8, 32), [](BmpDescription& s) { s.compression = 3; }), 0,
                   BmpError::kUnsupported},
        LayoutCase{"ZeroWidth", Description(0, 8, 24), 0, BmpError::kBadSize},
        LayoutCase{"NegativeWidth", Description(-8, 8, 24), 0, BmpError::kBadSize},
        LayoutCase{"HugeWidth", Description(INT_MAX, 8, 24), 0, BmpError::kBadSize},
        LayoutCase{"ZeroHeight", Description(8, 0, 24), 0, BmpError::kBadSize},
        LayoutCase{"TopDownWhenNotAllowed", Description(8, -8, 24), 0, BmpError::kBadSize},
        LayoutCase{"MostNegativeHeight", Description(8, INT_MIN, 24), 0, BmpError::kBadSize},
        LayoutCase{"ProductBeyondBound", Description(32768, 32768, 32), 0, BmpError::kBadSize},
        LayoutCase{"Palette257", With(Description(8, 8, 8), [](BmpDescription& s) { s.clrUsed = 257; }), 0,
                   BmpError::kBadPalette},
        LayoutCase{"PaletteHuge", With(Description(8, 8, 24), [](BmpDescription& s) { s.clrUsed = 0xFFFFFFFFu; }), 0,
                   BmpError::kBadPalette},
        LayoutCase{"PaletteCutOff", With(Description(1, 1, 8), [](BmpDescription& s) { s.paletteEntries = 2; }), 0,
                   BmpError::kBadPalette},
        LayoutCase{"PixelsOneByteShort", Description(8, 8, 24), 1, BmpError::kTruncated},
        LayoutCase{"PixelOffsetBeyondEnd",
                   With(Description(8, 8, 24), [](BmpDescription& s) { s.pixelOffsetDelta = 1; }), 1,
                   BmpError::kTruncated},
        LayoutCase{"HeadersCutOff", Description(8, 8, 24), 8 * 24 + 20, BmpError::kNotBmp}),
    [](const ::testing::TestParamInfo<LayoutCase>& info) { return std::string(info.param.name); });

TEST(BmpLayout, AcceptsWhatTheRulesAllow) {
  BmpDescription topDown = Description(8, -4, 24);
  std::vector<uint8_t> file = testbmp::MakeBmp(topDown, testbmp::PatternPixels(8, -4, 24, 2));
  player::MemoryByteSource source(file.data(), file.size());
  BmpRules rules;
  BmpLayout layout;
  rules.allowTopDown = true;
  ASSERT_EQ(player::ReadBmpLayout(source, rules, &layout), BmpError::kNone);
  // The height comes back positive, so the row direction is found in this flag.
  EXPECT_TRUE(layout.topDown);
  EXPECT_EQ(layout.height, 4);
  EXPECT_EQ(layout.pixelBytes, 4u * 24);

  BmpDescription v5 = Description(8, 2, 32);
  v5.infoSize = 124;
  file = testbmp::MakeBmp(v5, testbmp::PatternPixels(8, 2, 32, 3));
  // The vector has been replaced, so the pointer and size given to the earlier source no longer
  // describe it; each file needs its own source.
  player::MemoryByteSource v5source(file.data(), file.size());
  rules.allowLargerInfoHeaders = true;
  ASSERT_EQ(player::ReadBmpLayout(v5source, rules, &layout), BmpError::kNone);
  // The larger header is reported as a 40-byte one, while bfOffBits still counts all 124 bytes and
  // so still finds the pixels.
  EXPECT_EQ(layout.info.biSize, 40u);
  EXPECT_EQ(layout.file.bfOffBits, 14u + 124u);

  file = testbmp::MakeBmp(Description(9, 3, 4), testbmp::PatternPixels(9, 3, 4, 4));
  player::MemoryByteSource fourBit(file.data(), file.size());
  rules.allowBelow8Bits = true;
  ASSERT_EQ(player::ReadBmpLayout(fourBit, rules, &layout), BmpError::kNone);
  EXPECT_EQ(layout.paletteEntries, 16u);
  EXPECT_EQ(layout.stride, 8u);
}

}  // namespace player
