// "ijl15.dll" as the programs use it (EncodeJpeg, the JPEG codec adapter, the
// bitmap loader, the camera snapshots): writing bounded by the destination,
// reading parameters and whole pictures in each DIB form, bad input. The
// snapshot written here is decoded natively by libjpeg-turbo afterwards
// (ijl15_snapshot_native_test.py).
#include <windows.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/dib_layout.h"
#include "base/testing/file_bytes.h"
#include "base/testing/scratch_dir.h"
#include "outside/include/ijl15.h"
#include "outside/testing/standin_library.h"
#include "storage/jpeg_snapshot.h"
#include "storage/picture_flip.h"
#include "outside/testing/test_pictures.h"

namespace {

constexpr int kWidth = 350;  // rows of 1,050 bytes: 2 pad bytes in a DIB
constexpr int kHeight = 288;
// DIB rows are rounded up to a multiple of 4 bytes, so 1,050 becomes 1,052.
constexpr size_t kStride = size_t(base::DibStride(kWidth, 24));

// A bottom-up padded BGR DIB of the test picture (top row = MakeBgrFrame row 0).
std::vector<uint8_t> BottomUpDib(const std::vector<uint8_t>& top_down) {
  std::vector<uint8_t> dib(kStride * kHeight, 0);
  // Only the 1,050 picture bytes of each row are copied, so the 2 pad bytes keep the zero they
  // were created with.
  for (int y = 0; y < kHeight; ++y) memcpy(&dib[y * kStride], &top_down[size_t(y) * kWidth * 3], kWidth * 3);
  // Passing 8 bits and the stride as the width makes one byte count as one pixel, so whole rows
  // move with their padding.
  storage::FlipRowsVertically(dib.data(), 8, kHeight, int(kStride));  // padded rows of kStride bytes
  return dib;
}

std::string Ppm(const std::vector<uint8_t>& bgr_top_down) {
  std::string ppm = "P6\n" + std::to_string(kWidth) + " " + std::to_string(kHeight) + "\n255\n";
  for (size_t i = 0; i < bgr_top_down.size(); i += 3) {
    // PPM stores red first, so the blue and red bytes change places. The input must be packed rows
    // without padding, because the loop steps 3 bytes at a time through the whole buffer.
    ppm += {char(bgr_top_down[i + 2]), char(bgr_top_down[i + 1]), char(bgr_top_down[i])};
  }
  return ppm;
}

// SetUp codes one test picture to JPEG, and the tests then read, damage or write out that result.
// ReadInto runs the usual call order of init, read parameters, read picture and free.
class Ijl15 : public ::testing::Test {
 protected:
  void SetUp() override {
    init_ = library_.Bind<ijlInit_fn>("ijlInit");
    free_ = library_.Bind<ijlFree_fn>("ijlFree");
    read_ = library_.Bind<ijlRead_fn>("ijlRead");
    write_ = library_.Bind<ijlWrite_fn>("ijlWrite");
    version_ = library_.Bind<ijlGetLibVersion_fn>("ijlGetLibVersion");
    error_ = library_.Bind<ijlErrorStr_fn>("ijlErrorStr");
    ASSERT_TRUE(init_ && free_ && read_ && write_ && version_ && error_);
    source_ = outside_test::MakeBgrFrame(kWidth, kHeight, 3);
    // The buffer starts at the raw DIB size, 302,976 bytes, and is cut to the length EncodeJpeg
    // returns. The check before the cut keeps a failed result from becoming a huge size.
    jpeg_.resize(kStride * kHeight);
    const int size = storage::EncodeJpeg(jpeg_.data(), BottomUpDib(source_).data(), kWidth, kHeight, 90);
    ASSERT_GT(size, 0);
    jpeg_.resize(size_t(size));
  }

  // Reads the whole picture into a DIB of the given form; returns the result.
  IJLERR ReadInto(const std::vector<uint8_t>& jpeg, IJL_COLOR colour, uint32_t channels, int32_t height,
                  std::vector<uint8_t>& dib, uint32_t pad, IJL_SUBSAMPLING subsampling = IJL_NONE) {
    JPEG_CORE_PROPERTIES p{};
    // EXPECT is used because googletest's ASSERT macros return without a value, which does not
    // compile in a function that returns a result.
    EXPECT_EQ(init_(&p), IJL_OK);
    p.JPGBytes = const_cast<uint8_t*>(jpeg.data());
    p.JPGSizeBytes = uint32_t(jpeg.size());
    // The parameters are read first because the DIB width is taken from them. If this fails, the
    // picture read is skipped, dib stays as it was and the error is returned after the free call.
    IJLERR result = read_(&p, IJL_JBUFF_READPARAMS);
    if (result == IJL_OK) {
      p.DIBWidth = p.JPGWidth;
      p.DIBHeight = height;
      p.DIBChannels = channels;
      p.DIBColor = colour;
      p.DIBSubsampling = subsampling;
      p.DIBPadBytes = pad;
      p.DIBBytes = dib.data();
      result = read_(&p, IJL_JBUFF_READWHOLEIMAGE);
    }
    free_(&p);
    return result;
  }

  StandinLibrary library_{"ijl15.dll"};
  ijlInit_fn init_ = nullptr;
  ijlFree_fn free_ = nullptr;
  ijlRead_fn read_ = nullptr;
  ijlWrite_fn write_ = nullptr;
  ijlGetLibVersion_fn version_ = nullptr;
  ijlErrorStr_fn error_ = nullptr;
  // The source is kept packed and top row first, the form that Psnr and Ppm work on; the padded
  // bottom-up copy exists only for encoding.
  std::vector<uint8_t> source_;
  std::vector<uint8_t> jpeg_;
};

TEST_F(Ijl15, SnapshotForNativeCheck) {
  // The size is asserted before the first two bytes are indexed. FF D8 is the marker that opens a
  // JPEG stream.
  ASSERT_GE(jpeg_.size(), 4u);
  EXPECT_EQ(jpeg_[0], 0xFF);
  EXPECT_EQ(jpeg_[1], 0xD8);
  // For the native check after this test (outside/CMakeLists.txt names the files).
  ASSERT_TRUE(base::testing::WriteFileBytes(base::testing::HandoffPath(OUTSIDE_SNAPSHOT_JPEG), jpeg_));
  ASSERT_TRUE(base::testing::WriteFileBytes(base::testing::HandoffPath(OUTSIDE_SNAPSHOT_PPM), Ppm(source_)));
  EXPECT_STREQ(version_()->Version, "1.51");
}

TEST_F(Ijl15, ParamsAndWholeImageInEachDibForm) {
  JPEG_CORE_PROPERTIES p{};
  ASSERT_EQ(init_(&p), IJL_OK);
  p.JPGBytes = jpeg_.data();
  p.JPGSizeBytes = uint32_t(jpeg_.size());
  ASSERT_EQ(read_(&p, IJL_JBUFF_READPARAMS), IJL_OK);
  EXPECT_EQ(p.JPGWidth, uint32_t(kWidth));
  EXPECT_EQ(p.JPGHeight, uint32_t(kHeight));
  EXPECT_EQ(p.JPGChannels, 3u);
  EXPECT_EQ(p.JPGSubsampling, IJL_411);
  free_(&p);

  // Positive height: top row first, rows padded.
  std::vector<uint8_t> dib(kStride * kHeight);
  ASSERT_EQ(ReadInto(jpeg_, IJL_BGR, 3, kHeight, dib, kStride - kWidth * 3), IJL_OK);
  std::vector<uint8_t> packed(source_.size());
  // The 2 pad bytes are dropped from each row so that the result lines up with the packed source
  // for Psnr.
  for (int y = 0; y < kHeight; ++y) {
    memcpy(&packed[size_t(y) * kWidth * 3], &dib[y * kStride], kWidth * 3);
  }
  EXPECT_GT(outside_test::Psnr(packed, source_), 30.0);
  // Negative height: bottom row first.
  std::vector<uint8_t> bottom_up(kStride * kHeight);
  ASSERT_EQ(ReadInto(jpeg_, IJL_BGR, 3, -kHeight, bottom_up, kStride - kWidth * 3), IJL_OK);
  // The last row of the bottom-up picture, at byte 287 x 1,052 = 301,924, must equal the first row
  // of the top-down one. Only the picture bytes are compared, not the padding.
  EXPECT_EQ(0, memcmp(&bottom_up[(kHeight - 1) * kStride], &dib[0], kWidth * 3));
  // YUY2 (the adapter's 'YUY2' output: YCbCr 4:2:2, two channels).
  std::vector<uint8_t> yuy2(size_t(kWidth) * kHeight * 2);
  EXPECT_EQ(ReadInto(jpeg_, IJL_YCBCR, 2, -kHeight, yuy2, 0, IJL_422), IJL_OK);
  // The buffer was zeroed before the read, so a non-zero first byte shows that the call wrote to
  // it.
  EXPECT_NE(yuy2[0], 0);
}

TEST_F(Ijl15, WriteNeverPassesTheDestination) {
  JPEG_CORE_PROPERTIES p{};
  ASSERT_EQ(init_(&p), IJL_OK);
  const std::vector<uint8_t> dib = BottomUpDib(source_);
  p.DIBBytes = const_cast<uint8_t*>(dib.data());
  p.DIBWidth = kWidth;
  // The source rows are stored bottom up, which the negative height tells the library.
  p.DIBHeight = -kHeight;
  p.DIBPadBytes = kStride - kWidth * 3;
  p.jquality = 90;
  std::vector<uint8_t> small(64, 0xCD);
  p.JPGBytes = small.data();
  // The library is told of 60 bytes in a buffer of 64, so the last 4 act as a guard. The
  // comparison covers all 64, so a partly written JPEG would fail as well.
  p.JPGSizeBytes = 60;
  EXPECT_EQ(write_(&p, IJL_JBUFF_WRITEWHOLEIMAGE), IJL_BUFFER_TOO_SMALL);
  EXPECT_EQ(small, std::vector<uint8_t>(64, 0xCD));
  p.DIBColor = IJL_YCBCR;
  p.DIBSubsampling = IJL_411;  // 'YVU9'-style DIBs are not served
  // The destination is still too small here, yet the subsampling error is expected, so that check
  // has to come before the size failure.
  EXPECT_EQ(write_(&p, IJL_JBUFF_WRITEWHOLEIMAGE), IJL_UNSUPPORTED_SUBSAMPLING);
  free_(&p);
  EXPECT_STRNE(error_(IJL_BUFFER_TOO_SMALL), "");
}

TEST_F(Ijl15, FileReadLikeTheBitmapLoader) {
  const base::testing::ScratchDir scratch;
  const std::string path = scratch.Path("read.jpg");
  ASSERT_TRUE(base::testing::WriteFileBytes(path, jpeg_));
  JPEG_CORE_PROPERTIES p{};
  ASSERT_EQ(init_(&p), IJL_OK);
  // The structure takes a raw pointer, so the path strings are named locals that live until after
  // the free call.
  p.JPGFile = path.c_str();
  ASSERT_EQ(read_(&p, IJL_JFILE_READPARAMS), IJL_OK);
  std::vector<uint8_t> dib(kStride * kHeight);
  p.DIBWidth = p.JPGWidth;
  // Colour and channel count are not set in this test, so the read works with the values already
  // in the structure after the earlier calls.
  p.DIBHeight = int32_t(p.JPGHeight);
  p.DIBPadBytes = kStride - kWidth * 3;
  p.DIBBytes = dib.data();
  EXPECT_EQ(read_(&p, IJL_JFILE_READWHOLEIMAGE), IJL_OK);
  // The library works out the line size from width and padding: 350 x 3 + 2 = 1,052 bytes.
  EXPECT_EQ(p.jprops.DIBLineBytes, kStride);
  const std::string missing = scratch.Path("no_such.jpg");
  p.JPGFile = missing.c_str();
  EXPECT_EQ(read_(&p, IJL_JFILE_READPARAMS), IJL_FILE_ERROR);
  free_(&p);
}

TEST_F(Ijl15, BadJpegsAndTooSmallDibsAreRefused) {
  std::vector<uint8_t> dib(kStride * kHeight, 0x42);
  // A DIB smaller than the JPEG.
  JPEG_CORE_PROPERTIES p{};
  ASSERT_EQ(init_(&p), IJL_OK);
  p.JPGBytes = jpeg_.data();
  p.JPGSizeBytes = uint32_t(jpeg_.size());
  // The DIB is declared as 175 x 144 for a 350 x 288 JPEG, and no parameter read comes first, so
  // the picture read must find the mismatch by itself. The real buffer is full size, and its 0x42
  // fill shows that nothing was written.
  p.DIBWidth = kWidth / 2;
  p.DIBHeight = kHeight / 2;
  p.DIBBytes = dib.data();
  EXPECT_EQ(read_(&p, IJL_JBUFF_READWHOLEIMAGE), IJL_INVALID_JPEG_PROPERTIES);
  free_(&p);
  EXPECT_EQ(dib, std::vector<uint8_t>(dib.size(), 0x42));
  std::mt19937 random(21);
  for (int round = 0; round < 20; ++round) {
    std::vector<uint8_t> data(jpeg_.begin(), jpeg_.begin() + 1 + (round * 397) % jpeg_.size());
    if (round % 2) {
      // The first two bytes are kept so that the random data still begins like a JPEG and is not
      // turned away at the opening marker.
      for (size_t i = 2; i < data.size(); ++i) {
        data[i] = uint8_t(random());
      }
    }
    const IJLERR result = ReadInto(data, IJL_BGR, 3, kHeight, dib, kStride - kWidth * 3);
    // Either success or an error code below IJL_OK will do, since a cut JPEG may still give a
    // picture. The contents of dib are not checked in these rounds.
    EXPECT_LE(result, IJL_OK);
  }
}

}  // namespace
