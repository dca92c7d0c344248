// TBitmap's use of the JPEG library, against a scripted stand-in of the
// library's three functions.
#include <gtest/gtest.h>

#include <cstring>

#include "base/testing/file_bytes.h"
#include "base/testing/scratch_dir.h"
#include "player/testing/bmp_test_files.h"
#include "player/shared/dib_image.h"
#include "player/shared/tbitmap.h"
#include "player/shared/tbitmap_jpeg.h"

namespace player {

namespace {

// The first members are what the fakes answer; the later ones record what the loader passed in. It
// is a global because the fakes are plain functions without a context argument, so a test has to
// assign a fresh Script before it relies on the counts.
struct Script {
  IJLERR init = IJL_OK;
  IJLERR params = IJL_OK;
  IJLERR image = IJL_OK;
  uint32_t width = 5, height = 3, channels = 3;
  // Seen by the library:
  int inits = 0, frees = 0;
  uint32_t padBytes = 0, dibChannels = 0;
  IJL_COLOR dibColor = IJL_OTHER, jpgColor = IJL_OTHER;
  int32_t dibHeight = 0;
  std::string file;
};
Script g_script;

// The call is counted before the scripted result is returned, so a failing init counts too.
IJLERR OUTSIDE_CALL FakeInit(JPEG_CORE_PROPERTIES*) {
  ++g_script.inits;
  return g_script.init;
}
IJLERR OUTSIDE_CALL FakeFree(JPEG_CORE_PROPERTIES*) {
  ++g_script.frees;
  return IJL_OK;
}
// One load calls this twice. The parameter read reports the picture's size and channels; the
// loader then fills in the DIB fields, and the second call records them and writes the pixels.
IJLERR OUTSIDE_CALL FakeRead(JPEG_CORE_PROPERTIES* p, IJLIOTYPE type) {
  // A std::string must not be built from a null pointer, so a missing name is recorded as empty.
  g_script.file = p->JPGFile ? p->JPGFile : "";
  if (type == IJL_JFILE_READPARAMS) {
    p->JPGWidth = g_script.width;
    p->JPGHeight = g_script.height;
    p->JPGChannels = g_script.channels;
    return g_script.params;
  }
  g_script.padBytes = p->DIBPadBytes;
  g_script.dibChannels = p->DIBChannels;
  g_script.dibColor = p->DIBColor;
  g_script.jpgColor = p->JPGColor;
  g_script.dibHeight = p->DIBHeight;
  // The DIB settings are already recorded here, so a scripted data error loses only the pixels.
  if (g_script.image != IJL_OK) return g_script.image;
  // Row r (top first) of B, G, R = r, column, 200, then the padding.
  uint8_t* out = p->DIBBytes;
  for (int32_t r = 0; r < p->DIBHeight; ++r) {
    for (uint32_t c = 0; c < p->DIBWidth; ++c) {
      *out++ = uint8_t(r);
      *out++ = uint8_t(c);
      *out++ = 200;
    }
    // With 5 columns, 15 bytes are written and 1 is skipped, so row r starts at byte r * 16.
    out += p->DIBPadBytes;
  }
  return IJL_OK;
}

// Installs the fake function table for the length of one test and supplies a file that Load takes
// for a JPEG.
class TBitmapJpeg : public ::testing::Test {
 protected:
  void SetUp() override {
    g_script = Script{};
    functions_.init = FakeInit;
    functions_.read = FakeRead;
    functions_.free = FakeFree;
    player::OverrideJpegLibrary(&functions_);
    path_ = scratch_.Path("snapshot.jpg");
    // The leading FF D8 is enough to send Load to the JPEG path; the fakes never open the file,
    // they only note its name.
    base::testing::WriteFileBytes(path_, std::vector<uint8_t>{0xFF, 0xD8, 0xFF, 0xE0});
  }
  // The override is dropped while functions_ still exists, and later tests get the real lookup
  // back.
  void TearDown() override { player::OverrideJpegLibrary(nullptr); }

  base::testing::ScratchDir scratch_;
  player::IjlFunctions functions_;
  std::string path_;
};

}  // namespace

TEST_F(TBitmapJpeg, DecodesTopDownBgrWithPaddedRowsAndSavesBottomUp) {
  TBitmap bitmap;
  ASSERT_TRUE(bitmap.Load(path_)) << bitmap.LastError();
  EXPECT_EQ(g_script.file, path_);
  EXPECT_EQ(g_script.padBytes, 1u);  // 5 x 3 = 15 bytes, padded to 16
  EXPECT_EQ(g_script.dibChannels, 3u);
  EXPECT_EQ(g_script.dibColor, IJL_BGR);
  EXPECT_EQ(g_script.jpgColor, IJL_YCBCR);
  EXPECT_EQ(g_script.dibHeight, 3);
  EXPECT_EQ(g_script.inits, 1);
  EXPECT_EQ(g_script.frees, 1);
  EXPECT_EQ(bitmap.Width(), 5);
  EXPECT_EQ(bitmap.Height(), 3);
  // The negative height marks the rows as top-down, while Height() reports the plain count of 3.
  EXPECT_EQ(bitmap.InfoHeader().biHeight, -3);
  EXPECT_EQ(bitmap.InfoHeader().biBitCount, 24);
  // Three rows of 16 bytes. The green byte checked next is at 16 + 12 + 1 = 29, where the fake
  // stored the column number.
  EXPECT_EQ(bitmap.ImageSize(), 48u);
  EXPECT_EQ(bitmap.Bits()[16 + 4 * 3 + 1], 4);  // row 1, column 4, green

  const std::string out = scratch_.Path("snapshot_from_jpeg.bmp");
  ASSERT_EQ(bitmap.SaveBmp(out, false), BmpSaveResult::kSaved);
  CDibImage saved;
  ASSERT_TRUE(saved.LoadBmp(out));
  EXPECT_EQ(saved.GetInfo()->header.biHeight, 3);
  // The fake puts the row number in the blue byte, which comes first in a pixel, so this byte
  // tells which row was saved first.
  EXPECT_EQ(saved.GetBits()[0], 2);  // the bottom row (row 2) comes first
}

TEST_F(TBitmapJpeg, GreyPicturesAskForGreyDecoding) {
  // One channel changes only the source colour space; the decoded picture still has three channels
  // per pixel.
  g_script.channels = 1;
  TBitmap bitmap;
  ASSERT_TRUE(bitmap.LoadJpeg(path_));
  EXPECT_EQ(g_script.jpgColor, IJL_G);
  EXPECT_EQ(g_script.dibChannels, 3u);
}

// Each case makes one stage of the load fail. Once init has succeeded, the later failures must
// still call free exactly once; after a failed init there is nothing to free.
TEST_F(TBitmapJpeg, FailuresReleaseTheLibraryOnceAndLeaveAnEmptyPicture) {
  struct Case {
    const char* name;
    void (*arrange)(Script&);
    // Compared as a whole with LastError(), trailing newline included.
    const char* reason;
    int frees;
  };
  // The huge case asks for 100000 rows of 300000 bytes, 30,000,000,000 in total, which does not
  // fit in a 32-bit size.
  const Case cases[] = {
      {"init", [](Script& s) { s.init = IJL_MEMORY_ERROR; }, "TBitmap: Cannot initialize Intel JPEG library\n", 0},
      {"header", [](Script& s) { s.params = IJL_ERR_NOT_JPEG; }, "TBitmap: Cannot read JPEG file header\n", 1},
      {"fourChannels", [](Script& s) { s.channels = 4; }, "JPEG decode: 4 channel ", 1},
      {"twoChannels", [](Script& s) { s.channels = 2; }, "JPEG deode: unknown format\n", 1},
      {"huge", [](Script& s) { s.width = s.height = 100000; },
       "TBitmap: memory allocation error when decode JPEG !!!\n", 1},
      {"data", [](Script& s) { s.image = IJL_ERR_DATA; }, "TBitmap: Cannot read JPEG image data\n", 1},
  };
  TBitmap bitmap;
  for (const Case& c : cases) {
    // A picture is put in place first, so the checks below show that the failed load discarded it.
    ASSERT_TRUE(bitmap.Create(8, 8, 24));
    g_script = Script{};
    c.arrange(g_script);
    EXPECT_FALSE(bitmap.Load(path_)) << c.name;
    EXPECT_EQ(bitmap.LastError(), c.reason) << c.name;
    EXPECT_EQ(g_script.frees, c.frees) << c.name;
    EXPECT_FALSE(bitmap.HasPixels()) << c.name;
    EXPECT_EQ(bitmap.InfoHeader().biWidth, 0) << c.name;
  }
  // The same bitmap loads again afterwards (a fresh work record).
  g_script = Script{};
  EXPECT_TRUE(bitmap.Load(path_));
  EXPECT_EQ(g_script.frees, 1);
}

// A plain TEST, outside the fixture, so no fake table is installed. The missing library is
// reported with the same text as a failing init.
TEST(TBitmapJpegLibrary, WithoutTheLibraryJpegLoadsFailCleanly) {
  const base::testing::ScratchDir scratch;
  // No "ijl15.dll" beside the tests, and none in native builds.
  const std::string path = scratch.Path("no_library.jpg");
  base::testing::WriteFileBytes(path, std::vector<uint8_t>{0xFF, 0xD8, 0xFF, 0xE0});
  TBitmap bitmap;
  EXPECT_FALSE(bitmap.Load(path));
  EXPECT_EQ(bitmap.LastError(), "TBitmap: Cannot initialize Intel JPEG library\n");
  EXPECT_FALSE(bitmap.HasPixels());
}

}  // namespace player
