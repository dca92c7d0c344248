/*
 * Builds an AVI file in three stages. Open creates the file, the video stream, its compressed
 * counterpart and perhaps an audio stream; the write calls append to them; Close releases them and
 * then corrects the frame rate on disk, because the stream was created at a fixed 30 fps. The
 * stages share the stream handles under lock_, while the atomic state_ lets callers be turned away
 * with a result code without waiting. A failed Open leaves the writer idle and ready for another
 * Open.
 */
#include "player/shared/avi_writer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "base/endian.h"

namespace player {

namespace {

// A WAVEFORMATEX: 16 bytes of PCM fields and the 2-byte count of extra bytes, which is 0 here.
constexpr size_t kWaveFormatBytes = 18;

// The IV50 and MP42 parameter blocks: zero bytes but for these.
std::vector<uint8_t> Iv50Block() {
  std::vector<uint8_t> b(48, 0);
  b[0] = 0x78;
  b[1] = 0x56;
  b[2] = 0x34;
  b[3] = 0x12;
  b[16] = 0x01;
  b[28] = 0x01;
  return b;
}

std::vector<uint8_t> Mp42Block() {
  std::vector<uint8_t> b(120, 0);
  b[0] = 0x03;
  b[2] = 0x4D;
  b[3] = 0x53;
  b[13] = 0x20;
  b[14] = 0x7C;
  b[15] = 0x40;
  b[16] = 0x55;
  b[20] = 0x01;
  b[28] = 0x58;
  b[29] = 0x1B;
  b[100] = 0x88;
  b[101] = 0x13;
  return b;
}

// Tests by opening for reading, so a file that cannot be read counts as missing.
bool FileExists(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  std::fclose(f);
  return true;
}

}  // namespace

const char* AviResultText(int result) {
  switch (result) {
    case kAviOk:
      return "success";
    case kAviNotOpen:
      return "no AVI file is open";
    case kAviOpenInProgress:
      return "the AVI file is being opened";
    case kAviCloseInProgress:
      return "the AVI file is being closed";
    case kAviWriteInProgress:
      return "another frame is being written";
    case kAviWriteFailed:
      return "a video frame could not be written";
    case kAviAudioWriteFailed:
      return "audio could not be written";
    case kAviNoFrameData:
      return "no frame data";
    case kAviEmptyPath:
      return "no file name";
    case kAviPathTooLong:
      return "the file name is longer than 256 characters";
    case kAviOpenIncomplete:
      return "the AVI file was not opened completely";
    case kAviBadSize:
      return "picture size, pixel size or quality not usable";
    case kAviFileOpenFailed:
      return "the AVI file cannot be created";
    case kAviVideoStreamFailed:
      return "the video stream cannot be created";
    case kAviCompressorFailed:
      return "the video compressor is not available";
    case kAviFormatFailed:
      return "the video compressor does not accept the picture format";
    case kAviNoCompressedStream:
      return "no compressed video stream";
    case kAviRatePatchFailed:
      return "the frame rate could not be written into the file";
    default:
      return "unknown AVI writer result";
  }
}

// Any number without a case of its own, 2 included, selects XviD.
uint32_t AviCodecHandler(int choice) {
  switch (choice) {
    case 0:
      return MakeFourCc('I', 'V', '5', '0');
    case 1:
      return MakeFourCc('M', 'P', '4', '2');
    case 3:
      return MakeFourCc('M', 'S', 'V', 'C');
    default:
      return MakeFourCc('X', 'V', 'I', 'D');
  }
}

// The cases must stay in step with AviCodecHandler, or a compressor would be handed another one's
// block. An empty result means that no block is passed.
std::vector<uint8_t> AviCodecParameters(int choice, const std::vector<uint8_t>& xvidState) {
  switch (choice) {
    case 0:
      return Iv50Block();
    case 1:
      return Mp42Block();
    case 3:
      return {};
    default:
      return xvidState;
  }
}

std::string EnhancerReleaseFailureText(AviRelease which) {
  // "(an error that should never happen)" in Big5.
  static const char kTail[] = " (\xA4\xA3\xB8\xD3\xB5\x6F\xA5\xCD\xAA\xBA\xBF\xF9\xBB\x7E)";
  const char* call = "";
  switch (which) {
    case AviRelease::kFrameGetter:
      call = "AVIStreamGetFrameClose( m_pGetFrame ) != 0";
      break;
    case AviRelease::kCompressedStream:
      call = "AVIStreamRelease( m_pAviCompressedStream ) != 0";
      break;
    case AviRelease::kVideoStream:
      call = "AVIStreamRelease( m_pStreamInterface ) != 0";
      break;
    case AviRelease::kAudioStream:
      call = "AVIStreamRelease( m_pAudioStreamInterface ) != 0";
      break;
    case AviRelease::kFile:
      call = "AVIFileRelease( m_pAVIFileInterface ) != 0";
      break;
  }
  return std::string(call) + kTail;
}

CAviWriter::CAviWriter(IAviFileApi& api, AviWriterOptions options) : api_(api), options_(std::move(options)) {
  // The compressor reads display_status for every program of the user, so it
  // is written only when it is not 0 already, and given back at destruction.
  uint32_t value = 0;
  statusExisted_ = api_.ReadCodecDisplayStatus(&value);
  statusValue_ = value;
  // Remembers whether the write succeeded, so that the destructor restores the setting only if it
  // was really changed here.
  if (!statusExisted_ || value != 0) statusChanged_ = api_.WriteCodecDisplayStatus(0);
  // A failed query is not an error yet: Open then passes no parameter block, and a missing
  // compressor shows up there as kAviCompressorFailed.
  if (!api_.QueryCompressorState(AviCodecHandler(kAviCodecXvid), &xvidState_)) xvidState_.clear();
  api_.Init();
}

CAviWriter::~CAviWriter() {
  {
    // The lock must be free again before lock_ itself is destroyed, and the streams must be
    // released before Exit ends the library.
    std::lock_guard<std::mutex> guard(lock_);
    if (state_ != kIdle) CloseLocked(0, false);
  }
  if (statusChanged_) {
    // A setting that did not exist before is deleted rather than left behind as 0.
    if (statusExisted_)
      api_.WriteCodecDisplayStatus(statusValue_);
    else
      api_.DeleteCodecDisplayStatus();
  }
  api_.Exit();
}

int CAviWriter::Open(const std::string& path, int bytesPerPixel, int quality, int width, int height, int reserved,
                     const DibInfoHeader* videoFormat, const AviAudioFormat* audioFormat, int audioLength) {
  (void)reserved;
  if (path.empty()) return kAviEmptyPath;
  // A longer path is refused rather than cut to a file name nobody chose.
  if (path.size() > kAviMaxPathLength) return kAviPathTooLong;
  // Looked at before taking the lock, so that a caller gets an answer at once instead of waiting
  // for a long Open or Close on another thread. A write in progress is waited for.
  if (state_ == kClosing) return kAviCloseInProgress;
  if (state_ == kOpening) return kAviOpenInProgress;
  std::lock_guard<std::mutex> guard(lock_);
  if (state_ == kClosing) return kAviCloseInProgress;
  if (state_ == kOpening) return kAviOpenInProgress;
  // A file still open is closed as it is: its rate stays the creation rate.
  if (state_ != kIdle) CloseLocked(0, false);

  // This test comes after the earlier file was closed, so a refused size still ends that file. The
  // side limit keeps the largest frame at 8192 x 8192 x 4 = 268,435,456 bytes, which fits the
  // 32-bit stream fields.
  if (width <= 0 || height <= 0 || bytesPerPixel <= 0 || quality == 0 || width > kAviMaxSide || height > kAviMaxSide ||
      bytesPerPixel > 4) {
    return kAviBadSize;
  }
  state_ = kOpening;
  opened_ = false;
  quality_ = quality;
  width_ = width;
  height_ = height;
  bytesPerPixel_ = bytesPerPixel;
  frameBytes_ = static_cast<size_t>(width) * height * bytesPerPixel;
  strideBytes_ = static_cast<size_t>(DibStride(width, bytesPerPixel * 8));

  // Works at whatever step Open fails, because Release skips handles that are still null. opened_
  // is still false at that point.
  auto fail = [this](int code) {
    ReleaseStreams();
    state_ = kIdle;
    return code;
  };

  // The result is ignored, since having no file to delete is the normal case.
  if (options_.deleteExistingFile) std::remove(path.c_str());
  if (api_.OpenFile(path, &file_) != 0 || !file_) {
    // Whatever a failed call left in the handle is dropped, so that fail does not release it.
    file_ = nullptr;
    return fail(kAviFileOpenFailed);
  }

  AviStreamInfo video;
  video.type = kStreamTypeVideo;
  video.scale = kStreamScale;
  // 3000 / 100 = 30 frames per second. PatchFrameRate relies on this same scale when it checks the
  // finished file.
  video.rate = kStreamScale * kCreationFps;
  video.suggestedBufferSize = static_cast<uint32_t>(frameBytes_);
  video.frameRight = width;
  video.frameBottom = height;
  if (videoFormat && videoFormat->biSize != 0) {
    video.frameRight = videoFormat->biWidth;
    // A negative height marks a top-down picture; the stream rectangle needs the plain size, so
    // -576 becomes 576.
    video.frameBottom = videoFormat->biHeight < 0 ? -videoFormat->biHeight : videoFormat->biHeight;
  }
  if (api_.CreateStream(file_, video, &video_) != 0 || !video_) {
    video_ = nullptr;
    return fail(kAviVideoStreamFailed);
  }

  AviCompressOptions options;
  options.type = kStreamTypeVideo;
  options.handler = AviCodecHandler(options_.codecChoice);
  // Held in a member because options carries a bare pointer into it, which must outlive this call.
  parameters_ = AviCodecParameters(options_.codecChoice, xvidState_);
  options.parameters = parameters_.empty() ? nullptr : parameters_.data();
  options.parameterBytes = parameters_.size();
  options.keyFrameEvery = kKeyFrameEvery;
  options.quality = static_cast<uint32_t>(quality);
  // Without this flag the key frame interval set above would not be applied.
  options.flags = kAviCompressKeyFrames;
  if (api_.MakeCompressedStream(video_, options, &compressed_) != 0 || !compressed_) {
    compressed_ = nullptr;
    return fail(kAviCompressorFailed);
  }

  if (videoFormat) {
    format_ = *videoFormat;
  } else {
    format_ = MakeDibInfoHeader(width, height, bytesPerPixel * 8);
  }
  // Exactly this many bytes are stored below, whatever size the caller's header states.
  format_.biSize = static_cast<uint32_t>(kDibInfoHeaderSize);
  // The compressor reads rows padded to 4 bytes, as every DIB has them.
  if (format_.biCompression == kBiRgb && format_.biSizeImage != 0)
    format_.biSizeImage = static_cast<uint32_t>(strideBytes_ * height);
  uint8_t header[kDibInfoHeaderSize];
  StoreInfoHeader(format_, header);
  // The compressor must know the picture format before the first frame is written.
  if (api_.SetFormat(compressed_, 0, header, sizeof header) != 0) return fail(kAviFormatFailed);

  audioBlockAlign_ = 0;
  if (options_.audio && audioFormat && audioFormat->bitsPerSample >= 8 && audioFormat->bitsPerSample % 8 == 0 &&
      audioFormat->samplesPerSecond > 0) {
    // The audio is mono, so a block is one sample. At 8000 Hz and 16 bits the block is 2 bytes and
    // the rate 16,000 bytes per second; rate / scale gives back 8000 samples per second.
    const uint32_t blockAlign = audioFormat->bitsPerSample / 8;
    const uint32_t bytesPerSecond = audioFormat->samplesPerSecond * blockAlign;
    AviStreamInfo audio;
    audio.type = kStreamTypeAudio;
    audio.scale = blockAlign;
    audio.rate = bytesPerSecond;
    audio.sampleSize = blockAlign;
    // The stream starts empty and grows with every write; its buffer holds
    // at least one second, the block the exporters write at a time.
    audio.length = 0;
    // An audioLength of zero or less falls back to one second, 16,000 bytes in the example above.
    audio.suggestedBufferSize = std::max<uint32_t>(audioLength > 0 ? uint32_t(audioLength) : 0u, bytesPerSecond);
    audio.quality = 0;
    if (api_.CreateStream(file_, audio, &audio_) != 0 || !audio_) {
      audio_ = nullptr;  // the file is written without audio
    } else {
      uint8_t wave[kWaveFormatBytes] = {};
      base::StoreLe16(wave + 0, audioFormat->formatTag);
      base::StoreLe16(wave + 2, 1);
      base::StoreLe32(wave + 4, audioFormat->samplesPerSecond);
      base::StoreLe32(wave + 8, bytesPerSecond);
      base::StoreLe16(wave + 12, static_cast<uint16_t>(blockAlign));
      base::StoreLe16(wave + 14, audioFormat->bitsPerSample);
      base::StoreLe16(wave + 16, 0);
      // Trouble with the audio does not fail Open. The stream is dropped, audioBlockAlign_ stays
      // 0, and WriteAudio then accepts data and discards it.
      if (api_.SetFormat(audio_, 0, wave, sizeof wave) != 0) {
        Release(audio_, AviRelease::kAudioStream);
      } else {
        audioBlockAlign_ = blockAlign;
      }
    }
  }

  // The counters are reset here and not in Close, so the totals of a closed file can still be read
  // until the next successful Open.
  framesWritten_ = 0;
  audioSamples_ = 0;
  path_ = path;
  // CloseLocked deletes or patches path_ only when this is set, so a file whose Open failed is
  // left alone.
  opened_ = true;
  state_ = kOpen;
  return kAviOk;
}

int CAviWriter::WriteVideoFrame(const uint8_t* bits, bool key) {
  // A frame is refused rather than delayed when another call holds the lock; the caller decides
  // whether to try again.
  std::unique_lock<std::mutex> guard(lock_, std::try_to_lock);
  if (!guard.owns_lock()) {
    // Someone else is inside: say who.
    switch (state_.load()) {
      case kOpening:
        return kAviOpenInProgress;
      case kClosing:
        return kAviCloseInProgress;
      case kIdle:
        return kAviNotOpen;
      default:
        // This also covers a running WriteAudio, which holds the lock but leaves state_ at kOpen.
        return kAviWriteInProgress;
    }
  }
  switch (state_.load()) {
    case kIdle:
      return kAviNotOpen;
    case kOpening:
      return kAviOpenInProgress;
    case kClosing:
      return kAviCloseInProgress;
    case kWriting:
      return kAviWriteInProgress;
    default:
      break;
  }
  if (!opened_) return kAviOpenIncomplete;
  if (!compressed_) return kAviNoCompressedStream;
  if (!bits) return kAviNoFrameData;
  // The frame count doubles as the position in the stream.
  const int index = framesWritten_;
  // The first frame of a file is always a key frame.
  const uint32_t flags = (index == 0 || key) ? kAviIndexKeyFrame : 0;
  const uint8_t* data = bits;
  size_t bytes = frameBytes_;
  const size_t row = static_cast<size_t>(width_) * bytesPerPixel_;
  // Callers pack rows tightly while the compressor expects padded ones. At 3 bytes a pixel, a row
  // of 633 pixels has 1,899 bytes and is copied into 1,900; a row of 640 has 1,920 and the
  // caller's buffer is used directly.
  if (strideBytes_ != row) {
    // Zeroing first gives the padding bytes a defined value.
    padded_.assign(strideBytes_ * height_, 0);
    for (int y = 0; y < height_; ++y) std::memcpy(padded_.data() + y * strideBytes_, bits + y * row, row);
    data = padded_.data();
    bytes = padded_.size();
  }
  // Lets State and a second WriteVideoFrame see the write. Close does not turn this state away but
  // waits for the lock.
  state_ = kWriting;
  const long hr = api_.Write(compressed_, index, 1, data, bytes, flags);
  state_ = kOpen;
  // A frame that did not reach the file is not counted: the next one takes
  // its place, and the caller learns of the failure.
  if (hr != 0) return kAviWriteFailed;
  ++framesWritten_;
  return kAviOk;
}

int CAviWriter::WriteAudio(const uint8_t* bytes, size_t length) {
  // Unlike a video frame, audio waits for its turn, so a block is not lost because a frame is
  // being written.
  std::lock_guard<std::mutex> guard(lock_);
  if (state_ != kOpen || !opened_) return kAviNotOpen;
  if (!audio_ || audioBlockAlign_ == 0) return kAviOk;  // a file without audio
  // Bytes after the last whole sample are dropped: 5 bytes of 16-bit audio give 2 samples, and 4
  // bytes are written.
  const size_t samples = length / audioBlockAlign_;
  if (samples == 0 || !bytes) return kAviOk;
  // Audio cannot leave holes: it goes where the stream ends, which is the
  // running sample count (some AVIFile versions count written blocks there).
  const long end = api_.StreamLength(audio_);
  // The writer's own count steps in when the library does not know the length.
  const long start = end >= 0 ? end : static_cast<long>(audioSamples_);
  if (api_.Write(audio_, start, static_cast<long>(samples), bytes, samples * audioBlockAlign_, kAviIndexKeyFrame) != 0)
    return kAviAudioWriteFailed;
  audioSamples_ += static_cast<int64_t>(samples);
  return kAviOk;
}

int CAviWriter::Close(int fps) {
  if (state_ == kIdle) return kAviOk;
  if (state_ == kClosing) return kAviCloseInProgress;
  if (state_ == kOpening) return kAviOpenInProgress;
  // Waits for a frame write in progress to end.
  std::lock_guard<std::mutex> guard(lock_);
  // Another thread may have finished closing while this one waited for the lock.
  if (state_ == kIdle) return kAviOk;
  return CloseLocked(fps, patchRateAtClose_);
}

// The caller holds lock_, which is not recursive, so nothing in here may take it again.
int CAviWriter::CloseLocked(int fps, bool patch) {
  state_ = kClosing;
  // The library completes the file when the last references go, so this must come before the file
  // is deleted or patched on disk.
  ReleaseStreams();
  int result = kAviOk;
  if (opened_) {
    if (framesWritten_ == 0) {
      std::remove(path_.c_str());
    } else if (patch && fps != static_cast<int>(kCreationFps)) {
      // At 30 fps the stored rate is already right. Any other value that cannot be written, 0
      // included, gives kAviRatePatchFailed, but the file is closed all the same and still says
      // 30.
      if (PatchFrameRate(fps) != RatePatchResult::kPatched) result = kAviRatePatchFailed;
    }
  }
  path_.clear();
  state_ = kIdle;
  return result;
}

RatePatchResult CAviWriter::PatchFrameRate(int fps) {
  // Tested before the cast, which would turn -1 into 4,294,967,295.
  if (fps <= 0) return RatePatchResult::kBadRate;
  if (!FileExists(path_)) return RatePatchResult::kNoFile;
  return PatchAviFrameRate(path_, static_cast<uint32_t>(fps), kStreamScale);
}

void CAviWriter::Release(AviHandle& handle, AviRelease which) {
  if (!handle) return;
  // For streams and files the result is the number of references left; for a frame getter it is an
  // error code. In both cases 0 means success.
  const unsigned long left = which == AviRelease::kFrameGetter
                                 ? static_cast<unsigned long>(api_.CloseFrameGetter(handle))
                             : which == AviRelease::kFile ? api_.ReleaseFile(handle)
                                                          : api_.ReleaseStream(handle);
  // Cleared through the reference, so a second call for the same handle does nothing.
  handle = nullptr;
  // The callback runs while lock_ is held, so it must not write frames or audio to this writer.
  if (left != 0 && options_.onReleaseFailure) options_.onReleaseFailure(which);
}

// Goes from the dependent objects to what they rest on: the compressed stream before the video
// stream it was made from, and the file last.
void CAviWriter::ReleaseStreams() {
  Release(frameGetter_, AviRelease::kFrameGetter);
  Release(compressed_, AviRelease::kCompressedStream);
  Release(video_, AviRelease::kVideoStream);
  Release(audio_, AviRelease::kAudioStream);
  Release(file_, AviRelease::kFile);
}

}  // namespace player
