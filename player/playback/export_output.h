// Where an exporter's frames go and how it reports: the output file (AVI or
// MPEG-1), the progress window with its stop button, and the outcome.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace player {

class IExportSink {
 public:
  virtual ~IExportSink() = default;
  // One output frame: width x height x 3 bytes of BGR, bottom row first.
  // False, with the reason, when it did not reach the file.
  virtual bool WriteFrame(const uint8_t* bits, std::string* reason) = 0;
  // Whether the file takes audio (AVI does, MPEG-1 does not).
  virtual bool TakesAudio() const = 0;
  // 16-bit mono PCM at 8,000 samples per second.
  virtual bool WriteAudio(const uint8_t* pcm, size_t bytes, std::string* reason) = 0;
  // Finishes the file; false when that failed.
  virtual bool Close(std::string* reason) = 0;
};

class IExportProgress {
 public:
  virtual ~IExportProgress() = default;
  // Shown when it changed: the bar and the text "%d %%".
  virtual void SetPercent(int percent) = 0;
  // The stop button was pressed (or the program is closing).
  virtual bool StopRequested() const = 0;
};

struct ExportOutcome {
  enum Kind {
    kFinished,     // the segment was written to its end
    kStopped,      // the user stopped it; the file holds what was written
    kWriteFailed,  // the output refused a frame (a full disk ...)
    kReadFailed,   // the recording could not be read
    kNoPicture,    // the frame buffers could not be had
  };
  Kind kind = kFinished;
  std::string reason;
  int framesWritten = 0;
  bool Succeeded() const { return kind == kFinished || kind == kStopped; }
};

}  // namespace player
