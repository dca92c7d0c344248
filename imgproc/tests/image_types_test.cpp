// The checks every stage makes before it touches a picture.
#include <gtest/gtest.h>

#include <cstdint>

#include "imgproc/image_types.h"

namespace imgproc {
namespace {

// The size must cover width * height * bits / 8 bytes: D1 YUY2 needs 704 * 576 * 2 = 811008, so
// 811007 is refused, while 4096 bytes for a 2 x 1 picture pass. The rows with dimensions out of
// range bring ample data, so the size cannot be what refuses them.
TEST(ImageTypesTest, PackedRequests) {
  struct Case {
    const char* name;
    int width, height, bits;
    uint64_t size;
    bool ok;
    PackedFormat format;
  } cases[] = {
      {"D1 YUY2", 704, 576, 16, 704 * 576 * 2, true, PackedFormat::kYuy2},
      {"D1 RGB24", 704, 576, 24, 704 * 576 * 3, true, PackedFormat::kRgb24},
      {"largest", 1920, 1200, 16, 1920 * 1200 * 2, true, PackedFormat::kYuy2},
      {"more data than needed", 2, 1, 16, 4096, true, PackedFormat::kYuy2},
      {"one byte short", 704, 576, 16, 704 * 576 * 2 - 1, false, PackedFormat::kYuy2},
      {"RGB24 size of a YUY2 frame", 704, 576, 24, 704 * 576 * 2, false, PackedFormat::kYuy2},
      {"odd width", 705, 576, 16, 705 * 576 * 2, false, PackedFormat::kYuy2},
      {"zero width", 0, 576, 16, 1 << 20, false, PackedFormat::kYuy2},
      {"zero height", 704, 0, 16, 1 << 20, false, PackedFormat::kYuy2},
      {"negative height", 704, -576, 16, 1 << 20, false, PackedFormat::kYuy2},
      {"too wide", 1922, 2, 16, 1 << 20, false, PackedFormat::kYuy2},
      {"too high", 2, 1201, 16, 1 << 20, false, PackedFormat::kYuy2},
      {"huge", 0x7FFFFFFE, 0x7FFFFFFF, 16, ~0ull, false, PackedFormat::kYuy2},
      {"32 bits per pixel", 704, 576, 32, 704 * 576 * 4, false, PackedFormat::kYuy2},
      {"12 bits per pixel", 704, 576, 12, 704 * 576 * 2, false, PackedFormat::kYuy2},
  };
  for (const Case& c : cases) {
    // The format starts as the other one, so an accepted row passes only if the check writes it:
    // D1 RGB24 starts as kYuy2. A refused row's format is not compared.
    PackedFormat format = PackedFormat::kRgb24 == c.format ? PackedFormat::kYuy2 : PackedFormat::kRgb24;
    const Status status = CheckPackedRequest(c.width, c.height, c.bits, c.size, &format);
    EXPECT_EQ(status.Ok(), c.ok) << c.name << ": " << status.Reason();
    if (c.ok) {
      EXPECT_EQ(format, c.format) << c.name;
    } else {
      EXPECT_FALSE(status.Reason().empty()) << c.name;
    }
  }
}

TEST(ImageTypesTest, Planes) {
  // Eight bytes back descriptions of up to 3840 samples, so the check must not read the samples.
  uint8_t bytes[8] = {};
  EXPECT_TRUE(CheckPlane({bytes, 1, 1, 1}).Ok());
  EXPECT_TRUE(CheckPlane({bytes, 3840, 3840, 1}, 3840).Ok());  // a YUY2 line of 1920 pixels
  EXPECT_FALSE(CheckPlane({bytes, 3840, 3840, 1}).Ok());
  EXPECT_FALSE(CheckPlane({nullptr, 4, 4, 1}).Ok());
  // A stride of 3 is shorter than the width of 4.
  EXPECT_FALSE(CheckPlane({bytes, 3, 4, 1}).Ok());
  // Eight luma samples need four per line in each chroma plane; the last stride, 3, is one short.
  EXPECT_FALSE(CheckFrame(Yuv422Frame{bytes, bytes, bytes, 8, 1, 8, 3}).Ok());
  EXPECT_TRUE(CheckFrame(Yuv422Frame::Packed(bytes, bytes, bytes, 8, 1)).Ok());
}

}  // namespace
}  // namespace imgproc
