// CVideoDecoder over the stand-in MPEG-4 Video for Windows codec, under Wine:
// the codec is found by ICLocate, the fixture streams decode to the same
// pictures as ffmpeg gives natively (its 4:2:0 planes against the YUY2's), size changes reopen, and records that
// name pictures larger than the buffers are refused.
#include <windows.h>
#include <vfw.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/testing/file_bytes.h"
#include "base/testing/scratch_dir.h"
#include "fixtures/disk_image_builder.h"
#include "fixtures/mpeg4_samples.h"
#include "storage/picture_flip.h"
#include "storage/video_decoder.h"
#include "outside/testing/test_pictures.h"

namespace {

const DWORD kRiff = mmioFOURCC('R', 'I', 'F', 'F');
const DWORD kYuy2 = mmioFOURCC('Y', 'U', 'Y', '2');

// Frame k of a sample as the recorder stores it: the first carries the header.
fixtures::Bytes FrameOf(const fixtures::Mpeg4Sample& sample, size_t k) {
  fixtures::Bytes frame;
  // Later VOPs stay bare, so a decoder must be given frame 0 before them. k must be below the
  // number of VOPs.
  if (k == 0) {
    frame = sample.streamHeader;
  }
  frame.insert(frame.end(), sample.vops[k].begin(), sample.vops[k].end());
  return frame;
}

TEST(VideoDecoderWine, LocateFindsTheStandInCodec) {
  BITMAPINFOHEADER in = storage::CVideoDecoder::XvidInputHeader(352, 288);
  // The output header is a copy of the input, so both name the same picture size and just the
  // depth and compression differ.
  BITMAPINFOHEADER out = in;
  out.biBitCount = 16;
  out.biCompression = kYuy2;
  HIC hic = ICLocate(ICTYPE_VIDEO, kRiff, &in, &out, ICMODE_DECOMPRESS);
  ASSERT_NE(hic, nullptr);
  ICINFO info{};
  // ICGetInfo returns the number of bytes it filled in, and 0 on failure.
  EXPECT_GT(ICGetInfo(hic, &info, sizeof info), 0);
  EXPECT_EQ(std::wstring(info.szName), L"XviD");
  ICClose(hic);
}

TEST(VideoDecoderWine, FixtureStreamMatchesFfmpeg) {
  const fixtures::Mpeg4Sample& sample = fixtures::SampleForSize(352, 288);
  const std::vector<uint8_t> reference =
      base::testing::ReadFileBytes(base::testing::ProgramPath(OUTSIDE_REFERENCE_I420));
  // YUY2 takes 2 bytes a pixel, 202,752 for this size; the 4:2:0 reference takes one and a half,
  // 152,064.
  const size_t picture = 352 * 288 * 2;
  const size_t planes = 352 * 288 * 3 / 2;
  // The reference holds its pictures back to back. This check keeps the iterator arithmetic in the
  // loop inside the vector.
  ASSERT_EQ(reference.size(), planes * sample.vops.size());
  storage::CVideoDecoder decoder;
  ASSERT_TRUE(decoder.Open(kRiff, storage::CVideoDecoder::XvidInputHeader(352, 288), kYuy2));
  // The buffer holds 829,440 bytes, more than one picture of this size, so the comparison copies
  // just the first part.
  std::vector<uint8_t> out(storage::CVideoDecoder::kDefaultOutputCapacity);
  double worst = 99;
  for (size_t k = 0; k < sample.vops.size(); ++k) {
    const fixtures::Bytes frame = FrameOf(sample, k);
    // The frames go through one decoder in stream order, because a predicted VOP builds on the
    // picture decoded before it.
    ASSERT_TRUE(decoder.Decode(frame.data(), out.data(), 352, 288, 16, DWORD(frame.size()))) << k;
    const std::vector<uint8_t> got =
        outside_test::Yuy2ToI420(std::vector<uint8_t>(out.begin(), out.begin() + picture), 352, 288);
    const std::vector<uint8_t> want(reference.begin() + k * planes, reference.begin() + (k + 1) * planes);
    worst = std::min(worst, outside_test::Psnr(got, want));
  }
  std::printf("worst PSNR against ffmpeg: %.1f dB (99 = identical)\n", worst);
  EXPECT_GE(worst, 45.0);
}

// Frames of a generated recorder disk (29-byte header + VOP, as the disk
// reader hands them out), four channels each with its own decoder.
TEST(VideoDecoderWine, DiskImageFramesMatchFfmpeg) {
  fixtures::DiskLayout layout;
  layout.kind = 1;
  fixtures::EventLayout event;
  event.startSeconds = 3351u * 86400u;
  event.seconds = 2;
  layout.events = {event};
  const base::testing::ScratchDir scratch;
  const fixtures::BuiltDisk disk = fixtures::BuildDiskImage(layout, scratch.Path("disk.img"));
  const fixtures::Mpeg4Sample& sample = fixtures::SampleForSize(352, 288);
  const std::vector<uint8_t> reference =
      base::testing::ReadFileBytes(base::testing::ProgramPath(OUTSIDE_REFERENCE_I420));
  const size_t picture = 352 * 288 * 2;
  const size_t planes = 352 * 288 * 3 / 2;
  ASSERT_EQ(reference.size(), planes * sample.vops.size());
  // The channels' frames come from one list. With a shared decoder, a predicted VOP of one channel
  // would build on another channel's picture.
  storage::CVideoDecoder decoders[4];
  int next[4] = {0, 0, 0, 0};
  for (int c = 0; c < 4; ++c) {
    ASSERT_TRUE(decoders[c].Open(kRiff, storage::CVideoDecoder::XvidInputHeader(352, 288), kYuy2));
  }
  std::vector<uint8_t> out(storage::CVideoDecoder::kDefaultOutputCapacity);
  double worst = 99;
  size_t count = 0;
  // The channel number indexes both four-element arrays, so the generated disk must not hold a
  // channel above 3.
  for (const fixtures::ExpectedFrame& frame : disk.events.at(0).streams.at(0).frames) {
    const fixtures::Bytes data = fixtures::FrameWithVolHeader(frame, 352, 288);
    ASSERT_TRUE(decoders[frame.channel].Decode(data.data(), out.data(), 352, 288, 16, DWORD(data.size())));
    // Channel c plays the sample from VOP 12 c on.
    const size_t index = (size_t(next[frame.channel]++) + 12 * size_t(frame.channel)) % sample.vops.size();
    // Confirms the computed position before its reference picture is used. Channel 2, for example,
    // starts at VOP 24, wrapped to the sample's length.
    ASSERT_EQ(frame.vop, sample.vops[index]);
    const std::vector<uint8_t> got =
        outside_test::Yuy2ToI420(std::vector<uint8_t>(out.begin(), out.begin() + picture), 352, 288);
    const std::vector<uint8_t> want(reference.begin() + index * planes, reference.begin() + (index + 1) * planes);
    worst = std::min(worst, outside_test::Psnr(got, want));
    ++count;
  }
  // Without a minimum count, an empty frame list would leave worst at 99 and the test would pass
  // having compared nothing.
  EXPECT_GT(count, 100u);
  std::printf("disk frames: %zu, worst PSNR against ffmpeg: %.1f dB\n", count, worst);
  EXPECT_GE(worst, 45.0);
}

TEST(VideoDecoderWine, SizeChangeReopensAndDecodesTheNewSize) {
  const fixtures::Mpeg4Sample& small = fixtures::SampleForSize(352, 240);
  const fixtures::Mpeg4Sample& wide = fixtures::SampleForSize(720, 240);
  storage::CVideoDecoder decoder;
  ASSERT_TRUE(decoder.Open(kRiff, storage::CVideoDecoder::XvidInputHeader(352, 240), kYuy2));
  std::vector<uint8_t> out(storage::CVideoDecoder::kDefaultOutputCapacity);
  fixtures::Bytes frame = FrameOf(small, 0);
  EXPECT_TRUE(decoder.Decode(frame.data(), out.data(), 352, 240, 16, DWORD(frame.size())));
  // The new size makes Decode reopen the codec, which then knows nothing of earlier frames, so the
  // frame must be one that carries the stream header.
  frame = FrameOf(wide, 0);
  EXPECT_TRUE(decoder.Decode(frame.data(), out.data(), 720, 240, 16, DWORD(frame.size())));
  EXPECT_TRUE(decoder.IsOpen());
}

TEST(VideoDecoderWine, RecordLargerThanTheBufferIsRefused) {
  const fixtures::Mpeg4Sample& sample = fixtures::SampleForSize(352, 288);
  // Exactly one 352x288 YUY2 picture, so the opened size just fits and a larger one does not.
  const size_t capacity = 352 * 288 * 2;
  storage::CVideoDecoder decoder(capacity);
  ASSERT_TRUE(decoder.Open(kRiff, storage::CVideoDecoder::XvidInputHeader(352, 288), kYuy2));
  // The 64 bytes behind the capacity are a guard zone: a write past the limit changes the pattern.
  std::vector<uint8_t> out(capacity + 64, 0xA5);
  const fixtures::Bytes frame = FrameOf(sample, 0);
  // 720 x 576 x 2 is 829,440 bytes against a capacity of 202,752, so Decode refuses before it
  // calls the codec. A negative width counts as an empty picture and is refused at the same check.
  EXPECT_FALSE(decoder.Decode(frame.data(), out.data(), 720, 576, 16, DWORD(frame.size())));
  EXPECT_FALSE(decoder.Decode(frame.data(), out.data(), -352, 288, 16, DWORD(frame.size())));
  EXPECT_FALSE(decoder.Decode(frame.data(), out.data(), 352, 288, 16, 0));  // an empty frame
  // A stream whose picture is larger than the size the codec was opened for.
  const fixtures::Mpeg4Sample& wide = fixtures::SampleForSize(720, 288);
  const fixtures::Bytes big = FrameOf(wide, 0);
  // The arguments match the opened size and pass Decode's own checks, so this refusal has to come
  // from the codec, which finds the larger size in the stream.
  EXPECT_FALSE(decoder.Decode(big.data(), out.data(), 352, 288, 16, DWORD(big.size())));
  for (size_t i = capacity; i < out.size(); ++i) {
    ASSERT_EQ(out[i], 0xA5) << "written past the buffer at " << i;
  }
}

TEST(VideoDecoderWine, TruncatedAndRandomFramesNeverCrash) {
  const fixtures::Mpeg4Sample& sample = fixtures::SampleForSize(352, 288);
  storage::CVideoDecoder decoder;
  ASSERT_TRUE(decoder.Open(kRiff, storage::CVideoDecoder::XvidInputHeader(352, 288), kYuy2));
  std::vector<uint8_t> out(storage::CVideoDecoder::kDefaultOutputCapacity);
  // A fixed seed gives the same bytes on each run, so a failure can be repeated.
  std::mt19937 random(3);
  const fixtures::Bytes first = FrameOf(sample, 0);
  for (int round = 0; round < 30; ++round) {
    // The length runs from 1 byte to the whole frame and is never 0, which Decode would refuse
    // before reaching the codec. Round 0 gives 1 byte, round 1 gives 132 if the frame is that
    // long.
    fixtures::Bytes frame(first.begin(), first.begin() + 1 + (round * 131) % first.size());
    // Rounds 1, 4, 7 and so on keep their length but carry random bytes; the others are plain cuts
    // of a good frame.
    if (round % 3 == 1) {
      for (auto& b : frame) {
        b = uint8_t(random());
      }
    }
    // The result is ignored on purpose: a damaged frame may decode or fail, as long as the call
    // returns.
    decoder.Decode(frame.data(), out.data(), 352, 288, 16, DWORD(frame.size()));
  }
  // Still usable afterwards.
  EXPECT_TRUE(decoder.Decode(first.data(), out.data(), 352, 288, 16, DWORD(first.size())));
}

}  // namespace

namespace {

// The compress side as the AVI writer uses it: the state block, then frames of
// bottom-up 24-bit RGB compressed and decompressed again.
TEST(XvidVfwCompress, StateBlockAndRoundTrip) {
  HIC query = ICOpen(ICTYPE_VIDEO, mmioFOURCC('X', 'V', 'I', 'D'), ICMODE_QUERY);
  ASSERT_NE(query, nullptr);
  // A null buffer asks for the size of the state; the second call then fills a block of that size.
  const LRESULT state_size = ICSendMessage(query, ICM_GETSTATE, 0, 0);
  ASSERT_GT(state_size, 0);
  std::vector<uint8_t> state(size_t(state_size), 0);
  EXPECT_EQ(ICSendMessage(query, ICM_GETSTATE, reinterpret_cast<DWORD_PTR>(state.data()), DWORD_PTR(state.size())),
            state_size);
  ICClose(query);

  const int width = 352, height = 288;
  // A DIB row is padded to a multiple of 4 bytes. 352 x 3 is 1056, already a multiple, so the
  // stride needs no padding.
  const size_t stride = width * 3;
  HIC compressor = ICOpen(ICTYPE_VIDEO, mmioFOURCC('X', 'V', 'I', 'D'), ICMODE_COMPRESS);
  ASSERT_NE(compressor, nullptr);
  EXPECT_EQ(ICSendMessage(compressor, ICM_SETSTATE, reinterpret_cast<DWORD_PTR>(state.data()), DWORD_PTR(state.size())),
            state_size);
  // The zeroed biCompression means plain RGB, and a positive height means bottom-up rows.
  BITMAPINFOHEADER in{};
  in.biSize = sizeof in;
  in.biWidth = width;
  in.biHeight = height;
  in.biPlanes = 1;
  in.biBitCount = 24;
  in.biSizeImage = DWORD(stride * height);
  BITMAPINFOHEADER out{};
  ASSERT_EQ(ICCompressGetFormat(compressor, &in, &out), ICERR_OK);
  EXPECT_EQ(out.biCompression, mmioFOURCC('X', 'V', 'I', 'D'));
  ASSERT_EQ(ICCompressBegin(compressor, &in, &out), ICERR_OK);
  // The codec's upper bound for one compressed frame, so a single buffer serves the whole loop.
  std::vector<uint8_t> coded(ICCompressGetSize(compressor, &in, &out));

  // Decoding to the same format as the source lets the two pictures be compared byte for byte,
  // without flipping either.
  BITMAPINFOHEADER rgb_out = in;
  HIC decompressor = ICLocate(ICTYPE_VIDEO, kRiff, &out, &rgb_out, ICMODE_DECOMPRESS);
  ASSERT_NE(decompressor, nullptr);
  ASSERT_EQ(ICDecompressBegin(decompressor, &out, &rgb_out), ICERR_OK);
  std::vector<uint8_t> decoded(stride * height);
  for (int i = 0; i < 6; ++i) {
    // Bottom-up picture: row 0 in memory is the bottom row.
    const std::vector<uint8_t> top_down = outside_test::MakeBgrFrame(width, height, i);
    std::vector<uint8_t> picture = top_down;
    storage::FlipRowsVertically(picture.data(), 24, height, width);
    DWORD flags = 0;
    // ICCompress replaces this with the size of the coded frame, which ICDecompress then reads
    // from the same header. It is therefore set back to the buffer size before each frame.
    out.biSizeImage = DWORD(coded.size());
    ASSERT_EQ(ICCompress(compressor, i == 0 ? ICCOMPRESS_KEYFRAME : 0, &out, coded.data(), &in, picture.data(), nullptr,
                         &flags, i, 0, 6750, nullptr, nullptr),
              ICERR_OK);
    // flags starts at 0, so the key-frame bit can only have been set by the codec.
    if (i == 0) {
      EXPECT_EQ(flags & AVIIF_KEYFRAME, DWORD(AVIIF_KEYFRAME));
    }
    ASSERT_GT(out.biSizeImage, 0u);
    ASSERT_EQ(ICDecompress(decompressor, 0, &out, coded.data(), &rgb_out, decoded.data()), ICERR_OK) << i;
    // The coding is lossy, so the pictures are held to a minimum likeness and not to equality.
    EXPECT_GT(outside_test::Psnr(decoded, picture), 28.0) << i;
  }
  // Each begun operation is ended before its handle is closed.
  ICDecompressEnd(decompressor);
  ICClose(decompressor);
  ICCompressEnd(compressor);
  ICClose(compressor);
}

}  // namespace
