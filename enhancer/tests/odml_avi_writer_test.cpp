// The OpenDML AVI writer: the header bytes against the layout table, the
// standard and super indexes and "idx1" read back by an independent reader,
// real MPEG-4 frames read back exactly by ffprobe and `ffmpeg -c copy`, the
// format's limits (131,072 frames; 4 GB, through a smaller size limit) and a
// disk that fills up.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>

#include "base/endian.h"
#include "base/testing/file_bytes.h"
#include "base/testing/scratch_dir.h"
#include "enhancer/odml_avi_writer.h"
#include "enhancer/testing/avi_layout.h"
#include "fixtures/mpeg4_samples.h"

namespace enhancer {
namespace {

using base::testing::ReadFileBytes;
using base::testing::ScratchDir;
using testing::AviLayout;
using testing::CheckAviConsistency;
using testing::ReadAviLayout;

constexpr uint32_t kXvid = base::MakeFourCc("XVID");

AviWriterConfig Config(uint32_t width = 352, uint32_t height = 288) {
  AviWriterConfig c;
  c.videoFourcc = kXvid;
  c.width = width;
  c.height = height;
  return c;
}

AviLayout ReadBack(const std::string& path) {
  const std::vector<uint8_t> bytes = ReadFileBytes(path);
  AviLayout layout = ReadAviLayout(bytes);
  const std::vector<std::string> problems = CheckAviConsistency(layout, bytes.size());
  for (const std::string& p : problems) ADD_FAILURE() << path << ": " << p;
  return layout;
}

void RunFfmpegCheck(const std::string& avi, const std::vector<std::vector<uint8_t>>& frames,
                    const std::vector<bool>& keys) {
  ASSERT_TRUE(testing::SaveFramesForCheck(avi + ".frames", frames, keys));
  const std::string command = "python3 " SUITE_SOURCE_DIR "/enhancer/tests/check_avi_with_ffmpeg.py '" + avi + "' '" +
                              avi + ".frames.bin' '" + avi + ".frames.csv'";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
}

// A file that forgets what is written (it keeps the first bytes, where the
// header lives) and fails every write that would take it past `capacity`:
// a disk that fills up, or a 4 GB file without the 4 GB.
class SeamFile : public CFile64 {
 public:
  explicit SeamFile(uint64_t capacity, bool keepAll = true) : capacity_(capacity), keepAll_(keepAll) {}
  bool Create(const std::string&) override { return open_ = true; }
  bool IsOpen() const override { return open_; }
  bool Seek(int64_t position) override {
    position_ = uint64_t(position);
    return open_;
  }
  bool Write(const void* data, size_t size) override {
    if (!open_ || position_ + size > capacity_) return false;
    const uint64_t keep = keepAll_ ? position_ + size : std::min<uint64_t>(position_ + size, 1 << 20);
    if (keep > bytes.size()) bytes.resize(keep);
    if (position_ < keep) std::memcpy(&bytes[position_], data, size_t(keep - position_));
    position_ += size;
    length = std::max(length, position_);
    return true;
  }
  bool Read(void*, size_t) override { return false; }
  bool Close() override {
    open_ = false;
    return true;
  }
  std::vector<uint8_t> bytes;
  uint64_t length = 0;

 private:
  uint64_t capacity_;
  bool keepAll_;
  bool open_ = false;
  uint64_t position_ = 0;
};

TEST(OdmlAviWriter, HeaderBytesFollowTheLayout) {
  const ScratchDir scratch;
  const std::string path = scratch.Path("layout.avi");
  {
    COdmlAviWriter writer(path, Config(720, 576));
    ASSERT_TRUE(writer.IsOpen());
    const uint8_t frame[3] = {1, 2, 3};
    ASSERT_EQ(writer.WriteVideoChunk(frame, 3, nullptr, true), AviWriteResult::kOk);
    ASSERT_EQ(writer.Close(), AviWriteResult::kOk);
  }
  const std::vector<uint8_t> b = ReadFileBytes(path);
  ASSERT_EQ(b.size(), 8958u + 8224 + 12 + 8 + 16);
  auto text = [&](size_t at) { return std::string(reinterpret_cast<const char*>(&b[at]), 4); };
  auto u32 = [&](size_t at) { return base::LoadLe32(&b[at]); };
  // offset, four characters, the 32-bit value after them
  const std::map<size_t, std::pair<std::string, uint32_t>> chunks = {
      {0, {"RIFF", uint32_t(b.size() - 8)}},
      {12, {"LIST", 8926}},
      {24, {"avih", 56}},
      {88, {"LIST", 4244}},
      {100, {"strh", 56}},
      {164, {"strf", 40}},
      {212, {"JUNK", 4120}},
      {4340, {"LIST", 4208}},
      {4352, {"strh", 56}},
      {4416, {"strf", 4}},
      {4428, {"JUNK", 4120}},
      {8556, {"LIST", 382}},
      {8568, {"strh", 56}},
      {8632, {"strf", 18}},
      {8658, {"JUNK", 280}},
      {8946, {"LIST", 8224 + 12 + 4}},
      {8958, {"ix00", 8216}},
      {17182, {"00dc", 3}},
      {17194, {"idx1", 16}},
  };
  for (const auto& [at, chunk] : chunks) {
    EXPECT_EQ(text(at), chunk.first) << at;
    EXPECT_EQ(u32(at + 4), chunk.second) << at;
  }
  const std::map<size_t, uint32_t> values = {
      {32, 33333},
      {36, 100000},
      {44, 0x10010},
      {48, 1},
      {56, 3},
      {60, 12},
      {64, 720},
      {68, 576},  // avih
      {128, 100},
      {132, 3000},
      {140, 1},
      {144, 12},
      {148, 10000},  // video strh
      {172, 40},
      {176, 720},
      {180, 576},
      {188, kXvid},
      {192, 720 * 576 * 3},  // BITMAPINFOHEADER
      {224, 1},
      {228, base::MakeFourCc("00dc")},
      {244, 8958},
      {248, 0},
      {252, 8216},
      {256, 1},  // super index
      {4380, 100},
      {4384, 3000},
      {8596, 1},
      {8600, 8000},
      {8608, 0},
      {8620, 1},  // text, audio strh
      {4444, base::MakeFourCc("01dc")},
      {8674, base::MakeFourCc("02wb")},  // their super indexes
      {8640, 1 << 16 | 1},
      {8644, 8000},
      {8648, 8000},
      {8652, 8 << 16 | 1},  // WAVEFORMATEX
      {8958 + 12, 1},
      {8958 + 16, base::MakeFourCc("00dc")},
      {8958 + 32, 17190},
      {8958 + 36, 3},  // ix00
      {17202, base::MakeFourCc("00dc")},
      {17206, 0x10},
      {17210, 17182 - 8954},
      {17214, 3},  // idx1 entry
  };
  for (const auto& [at, value] : values) EXPECT_EQ(u32(at), value) << at;
  EXPECT_EQ(text(108), "vids");
  EXPECT_EQ(text(4360), "txts");
  EXPECT_EQ(text(4364), "DRAW");
  EXPECT_EQ(text(8576), "auds");
  EXPECT_EQ(b[8958 + 10], 0);  // sub-type
  EXPECT_EQ(b[8958 + 11], 1);  // index of chunks
  EXPECT_EQ(b[17190 + 3], 0);  // the pad byte of the odd frame
}

TEST(OdmlAviWriter, ThousandKeyFramesTwoIndexChunks) {
  const ScratchDir scratch;
  const std::string path = scratch.Path("thousand.avi");
  {
    COdmlAviWriter writer(path, Config());
    std::vector<uint8_t> frame(2001);
    for (int i = 0; i < 1000; ++i) {
      frame[0] = uint8_t(i);
      const uint8_t tag[8] = {uint8_t(i), uint8_t(i >> 8), 7, 7, 7, 7, 7, 7};
      ASSERT_EQ(writer.WriteVideoChunk(frame.data(), uint32_t(frame.size()), tag, true), AviWriteResult::kOk);
    }
  }  // closed by the destructor
  const AviLayout l = ReadBack(path);
  ASSERT_EQ(l.frames.size(), 1000u);
  ASSERT_EQ(l.ix00.size(), 2u);
  EXPECT_EQ(l.ix00[0].size(), 512u);
  EXPECT_EQ(l.ix00[1].size(), 488u);
  EXPECT_EQ(l.superIndex[1].frames, 488u);
  EXPECT_EQ(l.frames[1].dataOffset - l.frames[0].dataOffset, 2010u);
  EXPECT_EQ(l.ix00[1][487].tag[0], uint8_t(999 & 0xFF));
  EXPECT_EQ(l.ix00[1][487].tag[1], uint8_t(999 >> 8));
  ASSERT_EQ(l.idx1.size(), 1000u);
  for (const auto& e : l.idx1) EXPECT_EQ(e.flags, 0x10u);
  EXPECT_EQ(l.suggestedBuffer, 2010u);
}

TEST(OdmlAviWriter, EmptyFileHasNoIdx1AndAnEmptyMovi) {
  const ScratchDir scratch;
  const std::string path = scratch.Path("empty.avi");
  { COdmlAviWriter writer(path, Config()); }
  const AviLayout l = ReadBack(path);
  EXPECT_FALSE(l.hasIdx1);
  EXPECT_EQ(l.moviSize, 4u);
  EXPECT_EQ(l.riffSize, 8950u);
}

TEST(OdmlAviWriter, RealMpeg4FramesReadBackExactlyByFfmpeg) {
  const ScratchDir scratch;
  const fixtures::Mpeg4Sample& sample = fixtures::SampleForSize(352, 288);
  std::vector<std::vector<uint8_t>> frames;
  std::vector<bool> keys;
  for (size_t i = 0; i < sample.vops.size(); ++i) {
    std::vector<uint8_t> frame;
    if (i == 0) frame = sample.streamHeader;  // the VOL header travels with the first key frame
    frame.insert(frame.end(), sample.vops[i].begin(), sample.vops[i].end());
    frames.push_back(frame);
    keys.push_back(fixtures::IsKeyVop(sample.vops[i]));
  }
  const std::string path = scratch.Path("mpeg4.avi");
  {
    COdmlAviWriter writer(path, Config());
    for (size_t i = 0; i < frames.size(); ++i)
      ASSERT_EQ(writer.WriteVideoChunk(frames[i].data(), uint32_t(frames[i].size()), nullptr, keys[i]),
                AviWriteResult::kOk);
    writer.SetVideoRate(2500);  // 25 frames per second, as the exports set it at the end
    ASSERT_EQ(writer.Close(), AviWriteResult::kOk);
  }
  const AviLayout l = ReadBack(path);
  ASSERT_EQ(l.frames.size(), frames.size());
  EXPECT_EQ(l.videoRate, 2500u);
  for (size_t i = 0; i < frames.size(); ++i) {
    EXPECT_EQ(l.ix00[0][i].key, keys[i]) << i;
    EXPECT_EQ(l.idx1[i].flags, keys[i] ? 0x10u : 0u) << i;
  }
  RunFfmpegCheck(path, frames, keys);
}

TEST(OdmlAviWriter, StopsCleanlyAtTheFrameLimit) {
  const ScratchDir scratch;
  const std::string path = scratch.Path("frame-limit.avi");
  std::vector<std::vector<uint8_t>> frames;
  std::vector<bool> keys;
  {
    COdmlAviWriter writer(path, Config(16, 16));
    for (uint32_t i = 0; i < COdmlAviWriter::kMaxVideoFrames; ++i) {
      const std::vector<uint8_t> frame = {uint8_t(i), uint8_t(i >> 8), uint8_t(i >> 16)};
      ASSERT_EQ(writer.WriteVideoChunk(frame.data(), 3, nullptr, i % 12 == 0), AviWriteResult::kOk) << i;
      frames.push_back(frame);
      keys.push_back(i % 12 == 0);
    }
    const uint8_t more[3] = {9, 9, 9};
    EXPECT_EQ(writer.WriteVideoChunk(more, 3, nullptr, true), AviWriteResult::kFrameLimit);
    EXPECT_EQ(writer.WriteVideoChunk(more, 3, nullptr, true), AviWriteResult::kFrameLimit);
    EXPECT_EQ(writer.FramesWritten(), COdmlAviWriter::kMaxVideoFrames);
    EXPECT_EQ(writer.Close(), AviWriteResult::kOk);
  }
  const AviLayout l = ReadBack(path);
  EXPECT_EQ(l.superIndex.size(), 256u);
  EXPECT_EQ(l.idx1.size(), 131072u);
  EXPECT_EQ(l.frames.size(), 131072u);
  RunFfmpegCheck(path, frames, keys);
}

TEST(OdmlAviWriter, StopsCleanlyAtTheSizeLimit) {
  const ScratchDir scratch;
  // The same rule as at 4 GB, with a limit of 100,000 bytes: the last frame
  // taken leaves room for "idx1", and the closed file is whole.
  auto file = std::make_unique<SeamFile>(UINT64_MAX);
  SeamFile* disk = file.get();
  std::vector<std::vector<uint8_t>> frames;
  std::vector<bool> keys;
  AviWriteResult result = AviWriteResult::kOk;
  // The writer owns the file: it stays until the file's bytes have been read.
  COdmlAviWriter writer(std::move(file), "limit.avi", Config(), 100000);
  {
    for (int i = 0; i < 1000 && result == AviWriteResult::kOk; ++i) {
      std::vector<uint8_t> frame(2001, uint8_t(i));
      result = writer.WriteVideoChunk(frame.data(), uint32_t(frame.size()), nullptr, i % 5 == 0);
      if (result == AviWriteResult::kOk) {
        frames.push_back(frame);
        keys.push_back(i % 5 == 0);
      }
    }
    EXPECT_EQ(result, AviWriteResult::kSizeLimit);
    EXPECT_EQ(writer.Close(), AviWriteResult::kOk);
  }
  EXPECT_LE(disk->length, 100000u);
  EXPECT_GT(disk->length + 2010 + 16, 100000u);  // one frame more would not have fitted
  const std::string path = scratch.Path("size-limit.avi");
  ASSERT_TRUE(base::testing::WriteFileBytes(path, disk->bytes));
  const AviLayout l = ReadBack(path);
  EXPECT_EQ(l.frames.size(), frames.size());
  RunFfmpegCheck(path, frames, keys);
}

TEST(OdmlAviWriter, FourGigabytesAreNeverPassed) {
  // Frames of 16 MB into a file that keeps only its first megabyte: the
  // writer refuses the frame that would take the file past 4 GB - 1, with
  // every offset written still below 2^32.
  auto file = std::make_unique<SeamFile>(UINT64_MAX, false);
  SeamFile* disk = file.get();
  std::vector<uint8_t> frame(16 << 20, 0x33);
  uint32_t taken = 0;
  COdmlAviWriter writer(std::move(file), "big.avi", Config());
  {
    AviWriteResult result;
    while ((result = writer.WriteVideoChunk(frame.data(), uint32_t(frame.size()), nullptr, true)) ==
           AviWriteResult::kOk)
      ++taken;
    EXPECT_EQ(result, AviWriteResult::kSizeLimit);
    EXPECT_EQ(writer.Close(), AviWriteResult::kOk);
  }
  EXPECT_EQ(taken, 255u);  // (4 GB - header - one index chunk - idx1) / (16 MB + 8)
  EXPECT_LE(disk->length, COdmlAviWriter::kMaxFileSize);
  const uint32_t riff = base::LoadLe32(&disk->bytes[4]);
  EXPECT_EQ(uint64_t(riff) + 8, disk->length);
}

TEST(OdmlAviWriter, FullDiskIsReportedNeverFinished) {
  struct Case {
    uint64_t capacity;  // bytes the disk takes
    int framesToWrite;
    int okFrames;  // frames accepted before the failure
  } cases[] = {
      {4000, 10, -1},                         // the header itself does not fit: not open
      {8958 + 8224 + 5000, 10, 2},            // fills up during the third frame
      {8958 + 8224 + 2010 * 10 + 8, 10, 10},  // every frame fits, "idx1" does not
  };
  for (const Case& c : cases) {
    auto file = std::make_unique<SeamFile>(c.capacity);
    COdmlAviWriter writer(std::move(file), "full.avi", Config());
    if (c.okFrames < 0) {
      EXPECT_FALSE(writer.IsOpen());
      EXPECT_EQ(writer.Close(), AviWriteResult::kNotOpen);
      continue;
    }
    std::vector<uint8_t> frame(2001, 1);
    int ok = 0;
    for (int i = 0; i < c.framesToWrite; ++i) {
      const AviWriteResult r = writer.WriteVideoChunk(frame.data(), uint32_t(frame.size()), nullptr, true);
      if (r == AviWriteResult::kOk) {
        EXPECT_EQ(ok, i) << "a frame accepted after a failure";
        ++ok;
      } else {
        EXPECT_EQ(r, AviWriteResult::kWriteFailed);
      }
    }
    EXPECT_EQ(ok, c.okFrames) << c.capacity;
    EXPECT_EQ(writer.Close(), AviWriteResult::kWriteFailed) << c.capacity;
    EXPECT_EQ(writer.Failure(), AviWriteResult::kWriteFailed);
  }
}

TEST(OdmlAviWriter, RefusesWhatNoChunkCanHold) {
  const ScratchDir scratch;
  COdmlAviWriter writer(std::make_unique<SeamFile>(UINT64_MAX), "bad.avi", Config());
  EXPECT_EQ(writer.WriteVideoChunk(nullptr, 10, nullptr, true), AviWriteResult::kBadFrame);
  EXPECT_EQ(writer.WriteVideoChunk(nullptr, 0, nullptr, false), AviWriteResult::kOk);  // a dropped frame
  COdmlAviWriter nowhere(scratch.Path("no-such-folder/x.avi"), Config());
  EXPECT_FALSE(nowhere.IsOpen());
  EXPECT_EQ(nowhere.WriteVideoChunk("x", 1, nullptr, true), AviWriteResult::kNotOpen);
}

}  // namespace
}  // namespace enhancer
