// CAviWriter: writes an AVI file through the platform's AVIFile library: one
// video stream compressed on the fly by an installed compressor (XviD by
// default) and optionally one PCM audio stream. Every failure is a numeric
// result code; the program decides what to show.
//
// The player, the enhancer and the stabiliser use the same class; what
// differs between them is given at construction (AviWriterOptions).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "player/shared/avi_file_api.h"
#include "player/shared/avi_rate_patch.h"
#include "player/shared/bmp_format.h"

namespace player {

// Result codes of the writer.
enum AviResult : int {
  kAviOk = 0,
  kAviNotOpen = 100,             // WriteVideoFrame, WriteAudio: no file open
  kAviOpenInProgress = 101,      // an Open is running
  kAviCloseInProgress = 102,     // a Close is running
  kAviWriteInProgress = 105,     // another frame write is running
  kAviWriteFailed = 200,         // AVIStreamWrite of a video frame failed
  kAviAudioWriteFailed = 201,    // AVIStreamWrite of audio failed
  kAviNoFrameData = 206,         // no frame bits given
  kAviEmptyPath = 302,           // Open: empty path
  kAviPathTooLong = 303,         // Open: longer than kAviMaxPathLength
  kAviOpenIncomplete = 403,      // the last Open did not complete
  kAviBadSize = 404,             // width, height or bytes per pixel not positive, too large, or quality 0
  kAviFileOpenFailed = 600,      // AVIFileOpen failed
  kAviVideoStreamFailed = 602,   // the video stream could not be created
  kAviCompressorFailed = 603,    // AVIMakeCompressedStream failed (no such compressor)
  kAviFormatFailed = 606,        // the compressed stream refused the format
  kAviNoCompressedStream = 607,  // WriteVideoFrame without a compressed stream
  kAviRatePatchFailed = 608,     // Close: the frame rate could not be written into the file
};

const char* AviResultText(int result);

constexpr size_t kAviMaxPathLength = 256;
constexpr int kAviMaxSide = 8192;

// Codec choices: 0 'IV50', 1 'MP42', 2 'XVID' (the default), 3 'MSVC'.
constexpr int kAviCodecXvid = 2;
uint32_t AviCodecHandler(int choice);
// The parameter block handed to the compressor for a choice ('XVID': the
// state fetched from the installed codec).
std::vector<uint8_t> AviCodecParameters(int choice, const std::vector<uint8_t>& xvidState);

// The PCM audio format of Open.
struct AviAudioFormat {
  uint16_t formatTag = 1;  // WAVE_FORMAT_PCM
  uint32_t samplesPerSecond = 8000;
  uint16_t bitsPerSample = 16;
};

// Which release in ReleaseStreams left references behind.
enum class AviRelease { kFrameGetter, kCompressedStream, kVideoStream, kAudioStream, kFile };

// The enhancer family's built-in text for a failed release (the Chinese part
// in the Big5 code page).
std::string EnhancerReleaseFailureText(AviRelease which);

struct AviWriterOptions {
  // False for the enhancer and the stabiliser: no audio stream is ever made.
  bool audio = true;
  // True for the enhancer and the stabiliser: a file of the same path is
  // deleted before it is opened.
  bool deleteExistingFile = false;
  int codecChoice = kAviCodecXvid;
  // Called for every release that leaves references behind; the program
  // shows its message.
  std::function<void(AviRelease)> onReleaseFailure;
};

class CAviWriter {
 public:
  static constexpr uint32_t kStreamScale = 100;
  static constexpr uint32_t kCreationFps = 30;
  static constexpr uint32_t kKeyFrameEvery = 10;

  // Hides the compressor's status window (display_status 0) when it is not
  // hidden already, fetches the XviD state block and initialises AVIFile.
  explicit CAviWriter(IAviFileApi& api, AviWriterOptions options = {});
  // Closes a file still open (without changing its rate), gives the
  // display_status setting back its earlier value and ends AVIFile.
  ~CAviWriter();
  CAviWriter(const CAviWriter&) = delete;
  CAviWriter& operator=(const CAviWriter&) = delete;

  // `reserved` is not used (callers pass 300). `videoFormat` null: a 40-byte
  // header is built from the size. `audioFormat` null: no audio stream.
  int Open(const std::string& path, int bytesPerPixel, int quality, int width, int height, int reserved,
           const DibInfoHeader* videoFormat, const AviAudioFormat* audioFormat, int audioLength);
  // `bits`: width x height x bytes-per-pixel bytes, bottom row first, rows
  // without padding. The first frame after Open is always a key frame.
  int WriteVideoFrame(const uint8_t* bits, bool key);
  // Appends PCM bytes (whole samples) at the end of the audio stream.
  int WriteAudio(const uint8_t* bytes, size_t length);
  // Closes the file; a file without a video frame is deleted. With `fps`
  // other than the creation rate the file's rate fields are rewritten.
  int Close(int fps);

  void SetPatchRateAtClose(bool on) { patchRateAtClose_ = on; }
  bool HasCompressorState() const { return !xvidState_.empty(); }
  int FramesWritten() const { return framesWritten_; }
  int64_t AudioSamplesWritten() const { return audioSamples_; }
  int State() const { return state_; }
  bool HasAudioStream() const { return audio_ != nullptr; }

 private:
  enum : int { kIdle = 0, kOpen = 1, kOpening = 2, kClosing = 3, kWriting = 5 };

  int CloseLocked(int fps, bool patch);
  void ReleaseStreams();
  RatePatchResult PatchFrameRate(int fps);
  void Release(AviHandle& handle, AviRelease which);

  IAviFileApi& api_;
  AviWriterOptions options_;
  // Held by every Open, Close and write: a Close waits for the write in
  // progress instead of releasing the streams under it.
  std::mutex lock_;
  std::atomic<int> state_{kIdle};
  bool opened_ = false;
  bool patchRateAtClose_ = true;
  AviHandle file_ = nullptr;
  AviHandle video_ = nullptr;
  AviHandle compressed_ = nullptr;
  AviHandle audio_ = nullptr;
  AviHandle frameGetter_ = nullptr;
  int quality_ = 0;
  int width_ = 0;
  int height_ = 0;
  int bytesPerPixel_ = 0;
  size_t frameBytes_ = 0;   // width x height x bytes per pixel, as callers hand frames
  size_t strideBytes_ = 0;  // one row as the compressor reads it (padded to 4 bytes)
  std::vector<uint8_t> padded_;
  uint32_t audioBlockAlign_ = 0;
  std::atomic<int> framesWritten_{0};
  std::atomic<int64_t> audioSamples_{0};
  std::string path_;
  DibInfoHeader format_{};
  std::vector<uint8_t> xvidState_;
  std::vector<uint8_t> parameters_;  // handed to the compressed stream
  // display_status as found at construction, to be given back.
  bool statusChanged_ = false;
  bool statusExisted_ = false;
  uint32_t statusValue_ = 0;
};

}  // namespace player
