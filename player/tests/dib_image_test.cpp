/*
 * Takes CDibImage through its life: loading a BMP and saving it again, refusing files it does not
 * support, and holding or giving up pixels set from memory. The file tests build their input with
 * testbmp and keep it in a scratch folder. A refused load and a detach must both leave the holder
 * empty, with null bits.
 */
#include <gtest/gtest.h>

#include "base/testing/file_bytes.h"
#include "base/testing/scratch_dir.h"
#include "player/testing/bmp_test_files.h"
#include "player/shared/dib_image.h"

namespace player {

using testbmp::BmpDescription;

TEST(CDibImage, LoadThenSaveReproducesACanonicalFileByteForByte) {
  const base::testing::ScratchDir scratch;
  struct Case {
    int width, height, bits;
    uint32_t clrUsed;
  };
  const Case cases[] = {{13, 7, 1, 0}, {9, 5, 4, 0},  {9, 5, 8, 0}, {9, 5, 8, 20},
                        {6, 3, 16, 0}, {7, 4, 24, 0}, {8, 8, 32, 0}};
  for (const Case& c : cases) {
    BmpDescription layout;
    layout.width = c.width;
    layout.height = c.height;
    layout.bits = c.bits;
    layout.clrUsed = c.clrUsed;
    // Zero clrUsed means a full palette up to 8 bits, so 4 bits give 16 entries, and none above
    // that. The case with 20 keeps its short palette through the round trip.
    const uint32_t entries = c.clrUsed ? c.clrUsed : (c.bits <= 8 ? 1u << c.bits : 0u);
    const auto file = testbmp::MakeBmp(layout, testbmp::PatternPixels(c.width, c.height, c.bits, 11),
                                       testbmp::PatternPalette(entries));
    // Names depend on the bit depth alone, so the second 8-bit case reuses the paths of the first.
    const std::string in = scratch.Path("dib_in_" + std::to_string(c.bits) + ".bmp");
    const std::string out = scratch.Path("dib_out_" + std::to_string(c.bits) + ".bmp");
    base::testing::WriteFileBytes(in, file);
    CDibImage image;
    ASSERT_TRUE(image.LoadBmp(in)) << c.bits;
    EXPECT_EQ(image.Width(), c.width);
    EXPECT_EQ(image.Height(), c.height);
    ASSERT_TRUE(image.SaveBmp(out));
    EXPECT_EQ(base::testing::ReadFileBytes(out), file) << c.bits << " bits";
  }
}

TEST(CDibImage, RefusesWhatTheVerifierCannotRead) {
  const base::testing::ScratchDir scratch;
  BmpDescription topDown;
  topDown.height = -8;
  BmpDescription v4;
  v4.infoSize = 108;
  for (const BmpDescription& layout : {topDown, v4}) {
    const std::string path = scratch.Path("dib_refused.bmp");
    // The pixels are made for height 8 in both cases; -8 needs the same number of bytes.
    base::testing::WriteFileBytes(path, testbmp::MakeBmp(layout, testbmp::PatternPixels(8, 8, 24, 1)));
    CDibImage image;
    EXPECT_FALSE(image.LoadBmp(path));
    EXPECT_FALSE(image.HasImage());
    EXPECT_EQ(image.GetBits(), nullptr);
    EXPECT_FALSE(image.SaveBmp(scratch.Path("dib_nothing.bmp")));
  }
}

TEST(CDibImage, HolderOwnsWhatItHoldsAndDetachEmptiesIt) {
  CDibImage image;
  EXPECT_FALSE(image.HasImage());
  EXPECT_EQ(image.GetInfo(), nullptr);
  DibInfo info;
  info.header.biSize = 40;
  info.header.biWidth = 8;
  info.header.biHeight = 8;
  info.header.biBitCount = 24;
  // Eight rows of 8 x 3 = 24 bytes need no padding, so this is the whole picture and index 100
  // falls inside it.
  std::vector<uint8_t> bits(8 * 24, 0x5A);
  image.SetData(info, std::move(bits));
  ASSERT_TRUE(image.HasImage());
  EXPECT_EQ(image.GetBits()[100], 0x5A);
  image.Detach();
  EXPECT_FALSE(image.HasImage());
  EXPECT_EQ(image.GetBits(), nullptr);
  EXPECT_EQ(image.Width(), 0);
  // Holding something new after a detach, and being destroyed holding it, frees it once.
  image.SetData(info, std::vector<uint8_t>(8 * 24, 1));
}

}  // namespace player
