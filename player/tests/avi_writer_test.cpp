// The AVI writer's own logic against a fake AVIFile library: result codes,
// key frames, audio positions, failures that must reach the caller, the
// release order, the frame-rate patch and the compressor setting it borrows.
#include "player/shared/avi_writer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <thread>

#include "base/endian.h"
#include "base/testing/file_bytes.h"
#include "base/testing/scratch_dir.h"

namespace player {
namespace {

using base::testing::FileExists;
using base::testing::ReadFileBytes;
using base::testing::ScratchDir;
using base::testing::WriteFileBytes;

// Copies exactly four characters without the terminating zero; the vector must already reach to at
// + 4.
void Put(std::vector<uint8_t>& b, size_t at, const char* tag) { std::copy(tag, tag + 4, b.begin() + at); }

// The headers an AVIFile library writes at the start of a one-video-stream
// file, laid out by hand: RIFF 'AVI ', LIST 'hdrl', 'avih' (56 bytes),
// LIST 'strl', 'strh' (56 bytes) with 'vids', scale 100 and rate 3000.
std::vector<uint8_t> HandMadeAviHead(const char* streamType = "vids", uint32_t scale = 100) {
  std::vector<uint8_t> b(256, 0);
  Put(b, 0, "RIFF");
  // RIFF sizes leave out the tag and the size field: 256 - 8 = 248. The two lists both end at byte
  // 220, as 20 + 200 and 96 + 124.
  base::StoreLe32(&b[4], 248);
  Put(b, 8, "AVI ");
  Put(b, 12, "LIST");
  base::StoreLe32(&b[16], 200);
  Put(b, 20, "hdrl");
  Put(b, 24, "avih");
  base::StoreLe32(&b[28], 56);
  base::StoreLe32(&b[32], 33333);  // dwMicroSecPerFrame
  Put(b, 88, "LIST");
  base::StoreLe32(&b[92], 124);
  Put(b, 96, "strl");
  Put(b, 100, "strh");
  base::StoreLe32(&b[104], 56);
  Put(b, 108, streamType);
  // The strh data starts at 108, which puts the scale 20 bytes in, at 128, and the rate right
  // after it at 132. The tests read the rate back at that same offset.
  base::StoreLe32(&b[128], scale);
  base::StoreLe32(&b[132], scale * 30);
  return b;
}

// Records every call; each step can be made to fail.
class FakeAviApi : public IAviFileApi {
 public:
  // The data is copied, so a test can check it after the writer's buffer has been reused or freed.
  struct WriteCall {
    AviHandle stream;
    long start;
    long samples;
    std::vector<uint8_t> data;
    uint32_t flags;
  };

  // Steps that fail: "open", "video", "compress", "format", "audio", "audioformat", "write", "audiowrite".
  std::map<std::string, bool> failing;
  bool compressorInstalled = true;
  bool statusExists = false;
  uint32_t statusValue = 0;
  std::vector<std::string> calls;
  std::vector<WriteCall> writes;
  std::vector<AviStreamInfo> streams;
  std::vector<uint8_t> compressParameters;
  std::vector<uint8_t> videoFormat;
  std::vector<uint8_t> audioFormat;
  // Reference counts the release calls report, keyed "compressed", "video", "audio" or "file". A
  // name that was not set reads as 0, a complete release.
  std::map<std::string, unsigned long> leftAfterRelease;
  // When set, a write waits until `releaseWrite` is set.
  long audioLength = 0;  // the audio stream's length in samples
  bool holdWrites = false;
  // Guards the write handshake only. The log has its own mutex, so a test can count calls while a
  // write is held.
  std::mutex mutex;
  std::condition_variable cv;
  bool inWrite = false;
  bool releaseWrite = false;

  void Init() override { Log("init"); }
  void Exit() override { Log("exit"); }
  // Answers for XVID alone. The eight state bytes come back in StreamsAndFormatsAsOpened, which
  // shows that the writer passes on the fetched state and not a block of its own.
  bool QueryCompressorState(uint32_t handler, std::vector<uint8_t>* state) override {
    Log("query");
    if (!compressorInstalled || handler != MakeFourCc('X', 'V', 'I', 'D')) return false;
    *state = {'X', 'V', 'S', '1', 7, 0, 0, 0};
    return true;
  }
  // The result says whether the setting exists at all, which the writer has to know to choose
  // between restoring and deleting it.
  bool ReadCodecDisplayStatus(uint32_t* value) override {
    *value = statusValue;
    return statusExists;
  }
  bool WriteCodecDisplayStatus(uint32_t value) override {
    Log("status=" + std::to_string(value));
    statusExists = true;
    statusValue = value;
    return true;
  }
  bool DeleteCodecDisplayStatus() override {
    Log("status deleted");
    statusExists = false;
    return true;
  }
  long OpenFile(const std::string& path, AviHandle* file) override {
    Log("open");
    if (failing["open"]) return -1;
    // A real file is put on disk because closing works on the file itself: it patches the rate in
    // the headers, or deletes a file without frames.
    WriteFileBytes(path, HandMadeAviHead());
    *file = &file_;
    return 0;
  }
  long CreateStream(AviHandle, const AviStreamInfo& info, AviHandle* stream) override {
    const bool audio = info.type == kStreamTypeAudio;
    Log(audio ? "audio stream" : "video stream");
    if (failing[audio ? "audio" : "video"]) return -1;
    streams.push_back(info);
    *stream = audio ? static_cast<AviHandle>(&audio_) : static_cast<AviHandle>(&video_);
    return 0;
  }
  long MakeCompressedStream(AviHandle, const AviCompressOptions& o, AviHandle* compressed) override {
    Log("compress");
    if (failing["compress"] || !compressorInstalled) return -2;
    compressOptions = o;
    // The options hold just a pointer and a length, so the parameter bytes are copied out while
    // the call lasts.
    compressParameters.assign(o.parameters, o.parameters + o.parameterBytes);
    *compressed = &compressed_;
    return 0;
  }
  long SetFormat(AviHandle stream, long, const uint8_t* format, size_t bytes) override {
    const bool audio = stream == &audio_;
    Log(audio ? "audio format" : "video format");
    if (failing[audio ? "audioformat" : "format"]) return -3;
    (audio ? audioFormat : videoFormat).assign(format, format + bytes);
    return 0;
  }
  // Only the audio stream has a length here; asking for another stream's gives -1.
  long StreamLength(AviHandle stream) override { return stream == &audio_ ? audioLength : -1; }
  long Write(AviHandle stream, long start, long samples, const uint8_t* data, size_t bytes, uint32_t flags) override {
    const bool audio = stream == &audio_;
    {
      // Announces that a write has been entered, then holds it if asked. The wait gives up the
      // mutex, which lets the test thread see inWrite and later set releaseWrite.
      std::unique_lock<std::mutex> lock(mutex);
      inWrite = true;
      cv.notify_all();
      if (holdWrites) cv.wait(lock, [this] { return releaseWrite; });
      inWrite = false;
    }
    Log(audio ? "audio write" : "video write");
    if (failing[audio ? "audiowrite" : "write"]) return -4;
    writes.push_back({stream, start, samples, std::vector<uint8_t>(data, data + bytes), flags});
    // The length grows on success only, so after a failed write the audio stream still ends where
    // it did before.
    if (audio) audioLength += samples;
    return 0;
  }
  unsigned long ReleaseStream(AviHandle s) override {
    const std::string name = s == &audio_ ? "audio" : s == &video_ ? "video" : "compressed";
    Log("release " + name);
    return leftAfterRelease[name];
  }
  unsigned long ReleaseFile(AviHandle) override {
    Log("release file");
    return leftAfterRelease["file"];
  }
  long CloseFrameGetter(AviHandle) override { return 0; }

  // Frames count only when they went to the compressed stream; one sent to the plain video stream
  // would be missing here.
  std::vector<WriteCall> VideoWrites() const {
    std::vector<WriteCall> r;
    for (const auto& w : writes)
      if (w.stream == &compressed_) r.push_back(w);
    return r;
  }
  std::vector<WriteCall> AudioWrites() const {
    std::vector<WriteCall> r;
    for (const auto& w : writes)
      if (w.stream == &audio_) r.push_back(w);
    return r;
  }
  // Takes the log mutex because CloseWaitsForTheFrameWriteInProgress counts calls while other
  // threads may be logging.
  size_t Count(const std::string& call) {
    std::lock_guard<std::mutex> lock(logMutex_);
    return size_t(std::count(calls.begin(), calls.end(), call));
  }

  AviCompressOptions compressOptions;

 private:
  void Log(const std::string& s) {
    std::lock_guard<std::mutex> lock(logMutex_);
    calls.push_back(s);
  }
  std::mutex logMutex_;
  int file_ = 0, video_ = 0, compressed_ = 0, audio_ = 0;
};

DibInfoHeader Format24(int w, int h) {
  DibInfoHeader f;
  f.biSize = 40;
  f.biWidth = w;
  f.biHeight = h;
  f.biPlanes = 1;
  f.biBitCount = 24;
  // The image size is the unpadded one: 6 pixels give 18-byte rows, so 6 x 2 makes 36 here while
  // the writer has to announce 40.
  f.biSizeImage = uint32_t(h * ((w * 24 + 7) / 8));
  return f;
}

// Mono 16-bit samples take 2 bytes, so one second is 8,000 samples or 16,000 bytes.
const AviAudioFormat kPcm8k{1, 8000, 16};

// Opens the way the player's exporters do.
int OpenLikeExporter(CAviWriter& w, const std::string& path, int width = 16, int height = 8) {
  const DibInfoHeader f = Format24(width, height);
  return w.Open(path, 3, 6750, width, height, 300, &f, &kPcm8k, 1000);
}

// Each case breaks one argument and leaves the others valid, so the code returned can only come
// from that argument. The refusal has to come before the library is asked to open anything, which
// the call count and the missing file both show.
TEST(AviWriterTest, OpenRefusalsCreateNothing) {
  const ScratchDir scratch;
  const std::string longPath = scratch.Path(std::string(300, 'x'));
  const struct {
    const char* what;
    std::string path;
    int bpp, quality, width, height;
    int expected;
  } cases[] = {
      {"empty path", "", 3, 6750, 16, 8, kAviEmptyPath},
      {"path over 256 characters", longPath, 3, 6750, 16, 8, kAviPathTooLong},
      {"width 0", scratch.Path("refused.avi"), 3, 6750, 0, 8, kAviBadSize},
      {"height negative", scratch.Path("refused.avi"), 3, 6750, 16, -8, kAviBadSize},
      {"no bytes per pixel", scratch.Path("refused.avi"), 0, 6750, 16, 8, kAviBadSize},
      {"quality 0", scratch.Path("refused.avi"), 3, 0, 16, 8, kAviBadSize},
      {"absurd width", scratch.Path("refused.avi"), 3, 6750, 1 << 20, 8, kAviBadSize},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Several cases share one path, so a leftover from an earlier case must not be taken for a
    // file this one created.
    std::remove(c.path.c_str());
    FakeAviApi api;
    CAviWriter w(api);
    EXPECT_EQ(w.Open(c.path, c.bpp, c.quality, c.width, c.height, 300, nullptr, nullptr, 0), c.expected);
    EXPECT_EQ(api.Count("open"), 0u);
    EXPECT_EQ(w.State(), 0);
    EXPECT_FALSE(FileExists(c.path));
  }
}

// What was built before the failing step is released in reverse order of creation, and nothing
// else is. A failure at "format", for instance, comes after the file, the video stream and the
// compressed stream exist, so all three go, the file last.
TEST(AviWriterTest, EachFailingStepReturnsItsCodeAndReleasesWhatExists) {
  const ScratchDir scratch;
  const struct {
    const char* step;
    int expected;
    std::vector<std::string> released;
  } cases[] = {
      {"open", kAviFileOpenFailed, {}},
      {"video", kAviVideoStreamFailed, {"release file"}},
      {"compress", kAviCompressorFailed, {"release video", "release file"}},
      {"format", kAviFormatFailed, {"release compressed", "release video", "release file"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.step);
    FakeAviApi api;
    api.failing[c.step] = true;
    CAviWriter w(api);
    EXPECT_EQ(OpenLikeExporter(w, scratch.Path("fail.avi")), c.expected);
    EXPECT_EQ(w.State(), 0);
    std::vector<std::string> releases;
    for (const auto& call : api.calls)
      if (call.rfind("release", 0) == 0) releases.push_back(call);
    EXPECT_EQ(releases, c.released);
    // A failed open must leave the writer as closed: the frame is refused and does not reach a
    // released stream.
    EXPECT_EQ(w.WriteVideoFrame(std::vector<uint8_t>(16 * 8 * 3).data(), true), kAviNotOpen);
  }
}

// The missing codec is already known from the state query, yet opening reports it with the same
// code as a compressed stream that cannot be made.
TEST(AviWriterTest, NoCompressorInstalledGives603) {
  const ScratchDir scratch;
  FakeAviApi api;
  api.compressorInstalled = false;
  CAviWriter w(api);
  EXPECT_FALSE(w.HasCompressorState());
  EXPECT_EQ(OpenLikeExporter(w, scratch.Path("nocodec.avi")), kAviCompressorFailed);
}

TEST(AviWriterTest, StreamsAndFormatsAsOpened) {
  const ScratchDir scratch;
  FakeAviApi api;
  CAviWriter w(api);
  ASSERT_EQ(OpenLikeExporter(w, scratch.Path("formats.avi"), 20, 10), kAviOk);
  ASSERT_EQ(api.streams.size(), 2u);
  const AviStreamInfo& v = api.streams[0];
  EXPECT_EQ(v.type, kStreamTypeVideo);
  EXPECT_EQ(v.scale, 100u);
  // Rate over scale gives the frame rate: 3000 / 100 = 30 per second.
  EXPECT_EQ(v.rate, 3000u);
  EXPECT_EQ(v.suggestedBufferSize, 20u * 10 * 3);
  EXPECT_EQ(v.frameRight, 20);
  EXPECT_EQ(v.frameBottom, 10);
  EXPECT_EQ(api.compressOptions.handler, MakeFourCc('X', 'V', 'I', 'D'));
  EXPECT_EQ(api.compressOptions.keyFrameEvery, 10u);
  EXPECT_EQ(api.compressOptions.quality, 6750u);
  EXPECT_EQ(api.compressOptions.flags, kAviCompressKeyFrames);
  // The XviD block is the state fetched from the installed codec.
  EXPECT_EQ(api.compressParameters, (std::vector<uint8_t>{'X', 'V', 'S', '1', 7, 0, 0, 0}));
  // 40-byte header; rows of 20 x 3 = 60 bytes are already 4-byte aligned.
  ASSERT_EQ(api.videoFormat.size(), 40u);
  EXPECT_EQ(base::LoadLe32(&api.videoFormat[0]), 40u);
  EXPECT_EQ(base::LoadLe32(&api.videoFormat[4]), 20u);
  EXPECT_EQ(base::LoadLe16(&api.videoFormat[14]), 24u);
  EXPECT_EQ(base::LoadLe32(&api.videoFormat[20]), 600u);
  // PCM mono 8 kHz 16-bit: 18-byte WAVEFORMATEX written out by hand.
  const std::vector<uint8_t> wave = {1, 0, 1, 0, 0x40, 0x1F, 0, 0, 0x80, 0x3E, 0, 0, 2, 0, 16, 0, 0, 0};
  EXPECT_EQ(api.audioFormat, wave);
  const AviStreamInfo& a = api.streams[1];
  EXPECT_EQ(a.type, kStreamTypeAudio);
  // For audio the same division counts samples: 16,000 / 2 = 8,000 per second.
  EXPECT_EQ(a.scale, 2u);
  EXPECT_EQ(a.rate, 16000u);
  EXPECT_EQ(a.sampleSize, 2u);
  // The stream starts empty; its buffer holds a whole 16,000-byte second.
  EXPECT_EQ(a.length, 0u);
  EXPECT_EQ(a.suggestedBufferSize, 16000u);
  EXPECT_EQ(w.Close(30), kAviOk);
}

// The first frame is stored as a key frame even though the caller passes false, because a decoder
// has nothing earlier to build on. From the second frame on, the caller's flag is used as given.
TEST(AviWriterTest, FirstFrameIsKeyThenAsTheCallerSays) {
  const ScratchDir scratch;
  FakeAviApi api;
  CAviWriter w(api);
  ASSERT_EQ(OpenLikeExporter(w, scratch.Path("keys.avi")), kAviOk);
  std::vector<uint8_t> frame(16 * 8 * 3, 0x55);
  EXPECT_EQ(w.WriteVideoFrame(frame.data(), false), kAviOk);
  EXPECT_EQ(w.WriteVideoFrame(frame.data(), false), kAviOk);
  EXPECT_EQ(w.WriteVideoFrame(frame.data(), true), kAviOk);
  // A null frame is turned away without taking a position, so three writes and a count of three
  // remain.
  EXPECT_EQ(w.WriteVideoFrame(nullptr, true), kAviNoFrameData);
  const auto writes = api.VideoWrites();
  ASSERT_EQ(writes.size(), 3u);
  const uint32_t expectedFlags[] = {kAviIndexKeyFrame, 0, kAviIndexKeyFrame};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(writes[i].start, long(i));
    EXPECT_EQ(writes[i].samples, 1);
    EXPECT_EQ(writes[i].data.size(), frame.size());
    EXPECT_EQ(writes[i].flags, expectedFlags[i]);
  }
  EXPECT_EQ(w.FramesWritten(), 3);
  EXPECT_EQ(w.Close(30), kAviOk);
  EXPECT_EQ(w.WriteVideoFrame(frame.data(), true), kAviNotOpen);
}

TEST(AviWriterTest, RowsArePaddedToTheCompressorsStride) {
  const ScratchDir scratch;
  FakeAviApi api;
  CAviWriter w(api);
  // 6 x 2 pixels: 18-byte rows, 20 bytes as a DIB row.
  ASSERT_EQ(w.Open(scratch.Path("padded.avi"), 3, 6750, 6, 2, 300, nullptr, nullptr, 0), kAviOk);
  EXPECT_EQ(base::LoadLe32(&api.videoFormat[20]), 40u);
  std::vector<uint8_t> frame(36);
  // Each byte has its own value, 1 to 36, so a row copied from or to the wrong offset cannot pass
  // by chance.
  for (size_t i = 0; i < frame.size(); ++i) frame[i] = uint8_t(i + 1);
  ASSERT_EQ(w.WriteVideoFrame(frame.data(), true), kAviOk);
  const auto writes = api.VideoWrites();
  ASSERT_EQ(writes.size(), 1u);
  ASSERT_EQ(writes[0].data.size(), 40u);
  EXPECT_TRUE(std::equal(frame.begin(), frame.begin() + 18, writes[0].data.begin()));
  // The second row is bytes 18 to 35 of the source but starts at byte 20 of the output, after two
  // bytes of padding. The padding's content is not checked.
  EXPECT_TRUE(std::equal(frame.begin() + 18, frame.end(), writes[0].data.begin() + 20));
  w.Close(30);
}

// The frame count doubles as the position of the next frame, so counting a failed write would
// leave a gap in the stream.
TEST(AviWriterTest, FailedFrameWriteIsReportedAndNotCounted) {
  const ScratchDir scratch;
  FakeAviApi api;
  CAviWriter w(api);
  ASSERT_EQ(OpenLikeExporter(w, scratch.Path("fullDisk.avi")), kAviOk);
  std::vector<uint8_t> frame(16 * 8 * 3);
  ASSERT_EQ(w.WriteVideoFrame(frame.data(), true), kAviOk);
  api.failing["write"] = true;
  EXPECT_EQ(w.WriteVideoFrame(frame.data(), false), kAviWriteFailed);
  EXPECT_EQ(w.FramesWritten(), 1);
  api.failing["write"] = false;
  ASSERT_EQ(w.WriteVideoFrame(frame.data(), false), kAviOk);
  // The next frame takes the place of the lost one.
  EXPECT_EQ(api.VideoWrites().back().start, 1);
  w.Close(30);
}

// Positions are in samples, not bytes: each 16,000-byte block advances by 8,000, so the three
// writes start at 0, 8,000 and 16,000.
TEST(AviWriterTest, AudioGoesAtTheRunningSamplePositionAndFailuresAreReported) {
  const ScratchDir scratch;
  FakeAviApi api;
  CAviWriter w(api);
  ASSERT_EQ(OpenLikeExporter(w, scratch.Path("audio.avi")), kAviOk);
  std::vector<uint8_t> second(16000, 1);
  EXPECT_EQ(w.WriteAudio(second.data(), second.size()), kAviOk);
  EXPECT_EQ(w.WriteAudio(second.data(), second.size()), kAviOk);
  EXPECT_EQ(w.WriteAudio(second.data(), 3), kAviOk);  // one whole sample of 3 bytes
  const auto writes = api.AudioWrites();
  ASSERT_EQ(writes.size(), 3u);
  EXPECT_EQ(writes[0].start, 0);
  EXPECT_EQ(writes[0].samples, 8000);
  EXPECT_EQ(writes[0].flags, kAviIndexKeyFrame);
  EXPECT_EQ(writes[1].start, 8000);
  EXPECT_EQ(writes[2].start, 16000);
  EXPECT_EQ(writes[2].samples, 1);
  // Of the 3 bytes only 2 form a whole sample; the odd byte is dropped, and the call still
  // succeeds.
  EXPECT_EQ(writes[2].data.size(), 2u);
  EXPECT_EQ(w.AudioSamplesWritten(), 16001);
  api.failing["audiowrite"] = true;
  EXPECT_EQ(w.WriteAudio(second.data(), second.size()), kAviAudioWriteFailed);
  // A failed write leaves the total at 8,000 + 8,000 + 1 = 16,001.
  EXPECT_EQ(w.AudioSamplesWritten(), 16001);
  w.Close(30);
}

// OpenLikeExporter still passes an audio format, so the option alone keeps the stream from being
// created. Audio given to such a writer is accepted and discarded, which lets callers feed it
// without asking first.
TEST(AviWriterTest, EnhancerVariantHasNoAudioAndReplacesAnExistingFile) {
  const ScratchDir scratch;
  const std::string path = scratch.Path("variant.avi");
  WriteFileBytes(path, std::vector<uint8_t>{1, 2, 3});
  FakeAviApi api;
  AviWriterOptions options;
  options.audio = false;
  options.deleteExistingFile = true;
  CAviWriter w(api, options);
  ASSERT_EQ(OpenLikeExporter(w, path), kAviOk);
  EXPECT_FALSE(w.HasAudioStream());
  EXPECT_EQ(api.Count("audio stream"), 0u);
  std::vector<uint8_t> pcm(100);
  EXPECT_EQ(w.WriteAudio(pcm.data(), pcm.size()), kAviOk);
  EXPECT_TRUE(api.AudioWrites().empty());
  w.Close(30);
}

// Audio is optional where video is not: whether the stream or its format is refused, opening
// succeeds and frames can be written. With "audioformat" the stream was already created, yet the
// writer must still say that it has none.
TEST(AviWriterTest, AudioStreamThatCannotBeMadeLeavesAVideoOnlyFile) {
  const ScratchDir scratch;
  for (const char* step : {"audio", "audioformat"}) {
    SCOPED_TRACE(step);
    FakeAviApi api;
    api.failing[step] = true;
    CAviWriter w(api);
    ASSERT_EQ(OpenLikeExporter(w, scratch.Path("noaudio.avi")), kAviOk);
    EXPECT_FALSE(w.HasAudioStream());
    std::vector<uint8_t> frame(16 * 8 * 3);
    EXPECT_EQ(w.WriteVideoFrame(frame.data(), true), kAviOk);
    EXPECT_EQ(w.Close(30), kAviOk);
  }
}

// A file with headers and no pictures is of no use, so closing removes it and still reports
// success. A second close finds nothing open and succeeds too.
TEST(AviWriterTest, CloseWithoutFramesDeletesTheFile) {
  const ScratchDir scratch;
  const std::string path = scratch.Path("empty.avi");
  FakeAviApi api;
  CAviWriter w(api);
  ASSERT_EQ(OpenLikeExporter(w, path), kAviOk);
  ASSERT_TRUE(FileExists(path));
  EXPECT_EQ(w.Close(30), kAviOk);
  EXPECT_FALSE(FileExists(path));
  EXPECT_EQ(w.Close(30), kAviOk);  // idle: nothing to do
}

// The file is created at 30 frames per second and gets its real rate at the end. For 12, the rate
// becomes 12 * 100 = 1200 and the period 1,000,000 / 12 = 83,333 microseconds, rounded down.
TEST(AviWriterTest, CloseRewritesTheRateAndTheFramePeriod) {
  const ScratchDir scratch;
  const std::string path = scratch.Path("rate12.avi");
  FakeAviApi api;
  CAviWriter w(api);
  ASSERT_EQ(OpenLikeExporter(w, path), kAviOk);
  std::vector<uint8_t> frame(16 * 8 * 3);
  ASSERT_EQ(w.WriteVideoFrame(frame.data(), true), kAviOk);
  EXPECT_EQ(w.Close(12), kAviOk);
  const auto bytes = ReadFileBytes(path);
  // The rate takes bytes 132 to 135, so the file must be at least 136 bytes long to read it.
  ASSERT_GE(bytes.size(), 136u);
  EXPECT_EQ(base::LoadLe32(&bytes[132]), 1200u);
  EXPECT_EQ(base::LoadLe32(&bytes[32]), 83333u);
}

TEST(AviWriterTest, RatePatchFailureIsReportedByClose) {
  const ScratchDir scratch;
  const std::string path = scratch.Path("oddlayout.avi");
  FakeAviApi api;
  CAviWriter w(api);
  ASSERT_EQ(OpenLikeExporter(w, path), kAviOk);
  std::vector<uint8_t> frame(16 * 8 * 3);
  ASSERT_EQ(w.WriteVideoFrame(frame.data(), true), kAviOk);
  // The library wrote an audio stream first: byte 132 is not the video rate.
  const auto odd = HandMadeAviHead("auds", 2);
  // The fake keeps no handle on the file, so its content can be swapped while the writer believes
  // it is open. The frame written before keeps Close from deleting it as empty.
  WriteFileBytes(path, odd);
  EXPECT_EQ(w.Close(12), kAviRatePatchFailed);
  // When the headers do not match, the patch has to leave the file byte for byte as it was.
  EXPECT_EQ(ReadFileBytes(path), odd);
}

// Opening again ends the previous file without a rate from the caller, so it keeps the 3000 it was
// created with. The new file starts counting frames from 0.
TEST(AviWriterTest, ReopenClosesThePreviousFileAtItsCreationRate) {
  const ScratchDir scratch;
  const std::string first = scratch.Path("first.avi");
  FakeAviApi api;
  CAviWriter w(api);
  ASSERT_EQ(OpenLikeExporter(w, first), kAviOk);
  std::vector<uint8_t> frame(16 * 8 * 3);
  ASSERT_EQ(w.WriteVideoFrame(frame.data(), true), kAviOk);
  ASSERT_EQ(OpenLikeExporter(w, scratch.Path("second.avi")), kAviOk);
  EXPECT_EQ(base::LoadLe32(&ReadFileBytes(first)[132]), 3000u);
  EXPECT_EQ(w.FramesWritten(), 0);
  w.Close(30);
}

// A stream that still has references is reported, but the releases after it go on. The order
// matters because each object was made from one released later, with the file last.
TEST(AviWriterTest, ReleasesInOrderAndReportsThoseWithReferencesLeft) {
  const ScratchDir scratch;
  FakeAviApi api;
  api.leftAfterRelease["video"] = 1;
  api.leftAfterRelease["file"] = 2;
  // Declared before the writer because the callback refers to it and may run for as long as the
  // writer lives.
  std::vector<AviRelease> reported;
  AviWriterOptions options;
  options.onReleaseFailure = [&](AviRelease r) { reported.push_back(r); };
  CAviWriter w(api, options);
  ASSERT_EQ(OpenLikeExporter(w, scratch.Path("release.avi")), kAviOk);
  // Drops the calls made by opening, so the comparison below covers exactly what closing does.
  api.calls.clear();
  w.Close(30);
  const std::vector<std::string> order = {"release compressed", "release video", "release audio", "release file"};
  EXPECT_EQ(api.calls, order);
  EXPECT_EQ(reported, (std::vector<AviRelease>{AviRelease::kVideoStream, AviRelease::kFile}));
}

// Closing on another thread must not release the streams while the library is inside a write. The
// fake holds the first write open, which makes the overlap certain and not a matter of timing.
TEST(AviWriterTest, CloseWaitsForTheFrameWriteInProgress) {
  const ScratchDir scratch;
  FakeAviApi api;
  api.holdWrites = true;
  CAviWriter w(api);
  ASSERT_EQ(OpenLikeExporter(w, scratch.Path("race.avi")), kAviOk);
  std::vector<uint8_t> frame(16 * 8 * 3);
  int writeResult = -1;
  std::thread writer([&] { writeResult = w.WriteVideoFrame(frame.data(), true); });
  {
    std::unique_lock<std::mutex> lock(api.mutex);
    // Waits until the writer thread is really inside the fake; before that the second write could
    // get in first.
    api.cv.wait(lock, [&] { return api.inWrite; });
  }
  // A second write and an Open are turned away while the first one runs.
  EXPECT_EQ(w.WriteVideoFrame(frame.data(), true), kAviWriteInProgress);
  int closeResult = -1;
  std::thread closer([&] { closeResult = w.Close(30); });
  // Gives Close time to release too early if it were going to. A slow machine can only hide such
  // an error, not raise a false one.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  // The streams are still there: nothing has been released under the write.
  EXPECT_EQ(api.Count("release compressed"), 0u);
  {
    std::lock_guard<std::mutex> lock(api.mutex);
    api.releaseWrite = true;
  }
  // Lets the held write finish; both results are read only after the joins, so they need no lock.
  api.cv.notify_all();
  writer.join();
  closer.join();
  EXPECT_EQ(writeResult, kAviOk);
  EXPECT_EQ(closeResult, kAviOk);
  const auto write = std::find(api.calls.begin(), api.calls.end(), "video write");
  const auto release = std::find(api.calls.begin(), api.calls.end(), "release compressed");
  ASSERT_NE(write, api.calls.end());
  ASSERT_NE(release, api.calls.end());
  EXPECT_LT(write, release);
}

// Creating the writer sets the status to 0 and destroying it puts the old state back: a setting
// that was absent is deleted, a 1 is written again, and a 0 causes no write at all.
TEST(AviWriterTest, DisplayStatusIsWrittenOnlyWhenItDiffersAndGivenBack) {
  const struct {
    const char* what;
    bool exists;
    uint32_t value;
    std::vector<std::string> statusCalls;
    bool existsAfter;
    uint32_t valueAfter;
  } cases[] = {
      {"absent", false, 0, {"status=0", "status deleted"}, false, 0},
      {"shown", true, 1, {"status=0", "status=1"}, true, 1},
      {"hidden already", true, 0, {}, true, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FakeAviApi api;
    api.statusExists = c.exists;
    api.statusValue = c.value;
    {
      // The inner scope ends the writer's life before the log is read, so the calls from its
      // destructor are included.
      CAviWriter w(api);
      EXPECT_TRUE(api.statusExists);
      EXPECT_EQ(api.statusValue, 0u);
    }
    std::vector<std::string> statusCalls;
    for (const auto& call : api.calls)
      if (call.rfind("status", 0) == 0) statusCalls.push_back(call);
    EXPECT_EQ(statusCalls, c.statusCalls);
    EXPECT_EQ(api.statusExists, c.existsAfter);
    if (c.existsAfter) {
      EXPECT_EQ(api.statusValue, c.valueAfter);
    }
  }
}

// With no rate given, the headers keep the 3000 from creation. The library's exit has to be the
// last call, after the streams and the file are released.
TEST(AviWriterTest, DestructorClosesAnOpenFileWithoutPatching) {
  const ScratchDir scratch;
  const std::string path = scratch.Path("destroyed.avi");
  FakeAviApi api;
  {
    CAviWriter w(api);
    ASSERT_EQ(OpenLikeExporter(w, path), kAviOk);
    std::vector<uint8_t> frame(16 * 8 * 3);
    // Without a frame the file would be deleted and there would be no header left to read.
    ASSERT_EQ(w.WriteVideoFrame(frame.data(), true), kAviOk);
  }
  EXPECT_EQ(api.Count("release file"), 1u);
  EXPECT_EQ(api.calls.back(), "exit");
  EXPECT_EQ(base::LoadLe32(&ReadFileBytes(path)[132]), 3000u);
}

// Each refused case differs from the good head in one point, so every check in the patch is tried
// by itself. A refusal must leave the file unchanged, and a patch must not change its length.
TEST(AviWriterTest, RatePatchWritesOnlyWhereTheHeadersSayTheRateIs) {
  const ScratchDir scratch;
  const std::string path = scratch.Path("patch.avi");
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    uint32_t fps;
    RatePatchResult expected;
  };
  std::vector<Case> cases = {
      {"video stream first", HandMadeAviHead(), 12, RatePatchResult::kPatched},
      {"fps 0", HandMadeAviHead(), 0, RatePatchResult::kBadRate},
      {"audio stream first", HandMadeAviHead("auds", 100), 12, RatePatchResult::kUnexpected},
      {"other scale", HandMadeAviHead("vids", 1), 12, RatePatchResult::kUnexpected},
  };
  cases.push_back({"too short", HandMadeAviHead(), 12, RatePatchResult::kUnexpected});
  // Cuts the file at byte 100, just before the stream header that holds the type, scale and rate.
  cases.back().bytes.resize(100);
  cases.push_back({"avih of another size", HandMadeAviHead(), 12, RatePatchResult::kUnexpected});
  base::StoreLe32(&cases.back().bytes[28], 60);
  cases.push_back({"not RIFF", HandMadeAviHead(), 12, RatePatchResult::kUnexpected});
  Put(cases.back().bytes, 0, "RIFX");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFileBytes(path, c.bytes);
    EXPECT_EQ(PatchAviFrameRate(path, c.fps, 100), c.expected);
    const auto after = ReadFileBytes(path);
    if (c.expected == RatePatchResult::kPatched) {
      EXPECT_EQ(base::LoadLe32(&after[132]), c.fps * 100);
      EXPECT_EQ(base::LoadLe32(&after[32]), 1000000u / c.fps);
      EXPECT_EQ(after.size(), c.bytes.size());
    } else {
      EXPECT_EQ(after, c.bytes);
    }
  }
  EXPECT_EQ(PatchAviFrameRate(scratch.Path("missing.avi"), 12, 100), RatePatchResult::kNoFile);
}

// The offsets listed are the non-zero ones, and any other byte must be 0. The {9, 9} passed in is
// the fetched codec state: the fixed blocks ignore it, and only the XviD choice returns it as its
// own block.
TEST(AviWriterTest, CodecChoicesAndTheirParameterBlocks) {
  // Known answers: the non-zero bytes of the IV50 and MP42 blocks.
  const struct {
    int choice;
    uint32_t handler;
    size_t size;
    std::map<size_t, uint8_t> bytes;
  } cases[] = {
      {0, MakeFourCc('I', 'V', '5', '0'), 48, {{0, 0x78}, {1, 0x56}, {2, 0x34}, {3, 0x12}, {16, 1}, {28, 1}}},
      {1,
       MakeFourCc('M', 'P', '4', '2'),
       120,
       {{0, 3},
        {2, 0x4D},
        {3, 0x53},
        {13, 0x20},
        {14, 0x7C},
        {15, 0x40},
        {16, 0x55},
        {20, 1},
        {28, 0x58},
        {29, 0x1B},
        {100, 0x88},
        {101, 0x13}}},
      {3, MakeFourCc('M', 'S', 'V', 'C'), 0, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.choice);
    EXPECT_EQ(AviCodecHandler(c.choice), c.handler);
    const auto block = AviCodecParameters(c.choice, {9, 9});
    ASSERT_EQ(block.size(), c.size);
    for (size_t i = 0; i < block.size(); ++i) {
      const auto it = c.bytes.find(i);
      EXPECT_EQ(block[i], it == c.bytes.end() ? 0 : it->second) << "byte " << i;
    }
  }
  EXPECT_EQ(AviCodecParameters(kAviCodecXvid, {9, 9}), (std::vector<uint8_t>{9, 9}));
}

// The tail is spelled as byte escapes so that the comparison does not depend on the encoding of
// the source file.
TEST(AviWriterTest, EnhancerReleaseTextsCarryTheBig5Tail) {
  const std::string text = EnhancerReleaseFailureText(AviRelease::kCompressedStream);
  const std::string big5 = "\xA4\xA3\xB8\xD3\xB5\x6F\xA5\xCD\xAA\xBA\xBF\xF9\xBB\x7E";
  EXPECT_EQ(text, "AVIStreamRelease( m_pAviCompressedStream ) != 0 (" + big5 + ")");
  EXPECT_EQ(EnhancerReleaseFailureText(AviRelease::kFile), "AVIFileRelease( m_pAVIFileInterface ) != 0 (" + big5 + ")");
}

}  // namespace
}  // namespace player
