// GDI drawing of TBitmap and CDibImage into a 32-bit DIB section.
#include <windows.h>

#include <gtest/gtest.h>

#include "framework/gdi.h"
#include "player/shared/dib_image.h"
#include "player/shared/dib_info_win32.h"
#include "player/shared/tbitmap.h"

namespace player {

namespace {

// Drawing goes through the memory DC while Fill and At use the raw pixel pointer. Both reach the
// same DIB section, so the tests can compare GDI output pixel by pixel.
class Canvas {
 public:
  Canvas(int width, int height) : width_(width), height_(height), dc_(nullptr) {
    const BITMAPINFO info = GdiBitmapInfoOf(width, -height, 32);  // top-down, so (x, y) addresses are plain
    void* bits = nullptr;
    dc_.SelectBitmap(framework::Bitmap::DibSection(dc_, info, &bits));
    pixels_ = static_cast<uint32_t*>(bits);
  }
  HDC dc() const { return dc_; }
  void Fill(COLORREF colour) {
    // GDI may batch calls, so pending drawing has to finish before the memory is touched directly.
    GdiFlush();
    for (int i = 0; i < width_ * height_; ++i) {
      // A COLORREF keeps red in its low byte, a 32-bit DIB pixel keeps blue there. RGB(10, 20,
      // 250) is therefore stored as 0x0A14FA.
      pixels_[i] = (GetRValue(colour) << 16) | (GetGValue(colour) << 8) | GetBValue(colour);
    }
  }
  COLORREF At(int x, int y) const {
    GdiFlush();
    const uint32_t p = pixels_[y * width_ + x];
    return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
  }

 private:
  int width_, height_;
  framework::MemoryDc dc_;
  uint32_t* pixels_ = nullptr;
};

// A 4 x 2 24-bit TBitmap: the left half magenta, the right half green.
void MakeKeyedPicture(TBitmap* bitmap) {
  // A failed ASSERT in this void helper returns from the helper only; the calling test goes on.
  ASSERT_TRUE(bitmap->Create(4, 2, 24));
  // 4 pixels of 3 bytes make 12, already a multiple of 4, so the rows have no padding.
  const int stride = 12;
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 4; ++x) {
      uint8_t* p = bitmap->Bits() + y * stride + x * 3;
      const bool magenta = x < 2;
      p[0] = magenta ? 255 : 0;  // blue
      p[1] = magenta ? 0 : 200;  // green
      p[2] = magenta ? 255 : 0;  // red
    }
  }
}

}  // namespace

TEST(TBitmapDraw, OpaqueDrawCopiesEveryPixel) {
  TBitmap bitmap;
  MakeKeyedPicture(&bitmap);
  Canvas canvas(16, 8);
  canvas.Fill(RGB(0, 0, 255));
  // The picture covers x 2 to 5 and y 3 to 4, so (5, 4) is its last pixel and (6, 3) lies just
  // outside.
  bitmap.DrawAt(canvas.dc(), 2, 3);
  EXPECT_EQ(canvas.At(2, 3), RGB(255, 0, 255));
  EXPECT_EQ(canvas.At(5, 4), RGB(0, 200, 0));
  EXPECT_EQ(canvas.At(6, 3), RGB(0, 0, 255));  // outside
  bitmap.Draw(canvas.dc(), 0, 0, 8, 4);        // stretched twice as large
  EXPECT_EQ(canvas.At(7, 3), RGB(0, 200, 0));
}

TEST(TBitmapDraw, KeyedDrawLeavesTheDestinationWhereThePictureIsMagenta) {
  TBitmap bitmap;
  MakeKeyedPicture(&bitmap);
  Canvas canvas(16, 8);
  canvas.Fill(RGB(10, 20, 250));
  // The picture covers x 4 to 7. Its magenta half falls on x 4 and 5, where the fill must survive.
  bitmap.DrawKeyedAt(canvas.dc(), 4, 2);
  EXPECT_EQ(canvas.At(4, 2), RGB(10, 20, 250));
  EXPECT_EQ(canvas.At(5, 3), RGB(10, 20, 250));
  EXPECT_EQ(canvas.At(6, 2), RGB(0, 200, 0));
  EXPECT_EQ(canvas.At(7, 3), RGB(0, 200, 0));
}

TEST(TBitmapDraw, EmptyPicturesDrawNothing) {
  TBitmap bitmap;
  CDibImage image;
  Canvas canvas(8, 8);
  canvas.Fill(RGB(1, 2, 3));
  bitmap.DrawAt(canvas.dc(), 0, 0);
  bitmap.DrawKeyedAt(canvas.dc(), 0, 0);
  RECT all = {0, 0, 8, 8};
  image.Draw(canvas.dc(), all, all, SRCCOPY);
  EXPECT_EQ(canvas.At(3, 3), RGB(1, 2, 3));
}

TEST(CDibImageDraw, StretchesTheSourceRectangle) {
  DibInfo info;
  info.header = MakeDibInfoHeader(2, 1, 24);
  CDibImage image;
  // Pixels are stored blue, green, red, so 0, 0, 255 is red. Two pixels take 6 bytes and the row
  // is padded to 8.
  image.SetData(info, {0, 0, 255, 255, 0, 0, 0, 0});  // red, blue, padding
  Canvas canvas(8, 8);
  canvas.Fill(RGB(0, 0, 0));
  RECT source = {0, 0, 2, 1};
  RECT dest = {0, 0, 8, 8};
  image.Draw(canvas.dc(), source, dest, SRCCOPY);
  // Two columns stretched to eight give red at x 0 to 3 and blue at 4 to 7; the probes stay clear
  // of the seam.
  EXPECT_EQ(canvas.At(1, 4), RGB(255, 0, 0));
  EXPECT_EQ(canvas.At(6, 4), RGB(0, 0, 255));
}

}  // namespace player
