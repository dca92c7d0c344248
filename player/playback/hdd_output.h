// CHddOutput: exports the A-B segment of the recorder-disk engine as the
// video window shows it, at 30 frames per second. Run() is the worker
// thread's body; the engine stays paused while it reads the disk directly.
#pragma once

#include <memory>
#include <string>

#include "player/playback/disk_event_source.h"
#include "player/playback/export_frame.h"
#include "player/playback/export_output.h"
#include "player/playback/export_schedule.h"
#include "player/playback/frame_buffers.h"
#include "player/playback/hdd_player.h"
#include "player/playback/playback_seams.h"

namespace player {

struct HddOutputDeps {
  CHddPlayer* engine = nullptr;
  IDiskEventSource* source = nullptr;
  IChannelDecoders* decoders = nullptr;
  IAudioBlockDecoder* audioDecoder = nullptr;
  FrameBuffers* buffers = nullptr;
  IStampPainter* painter = nullptr;
};

class CHddOutput {
 public:
  // Source frames of at most this many bytes (stream header included) are not decoded.
  static constexpr uint32_t kSmallestDecodedFrame = 100;

  explicit CHddOutput(const HddOutputDeps& deps) : deps_(deps) {}

  // Takes the opened output, the engine's layout and the segment [a, b]
  // (index seconds); `returnSecond` is where the engine goes back to.
  // False, with the reason, when nothing can be started.
  bool Init(std::unique_ptr<IExportSink> sink, int returnSecond, int a, int b, std::string* reason);
  // Writes the segment, then closes the output and puts the engine back.
  ExportOutcome Run(IExportProgress& progress);

  ExportRepeatMode Mode() const { return mode_; }
  int FramesWritten() const { return framesWritten_; }

 private:
  // Reads one frame of every channel; false when a read failed.
  bool ReadAll(bool keyOnly, std::string* reason);
  bool ComposeFrame(std::string* reason);
  void WriteAudio();
  bool Finish(ExportOutcome& outcome);

  HddOutputDeps deps_;
  std::unique_ptr<IExportSink> sink_;
  ExportFrame frame_;
  ExportLayout layout_;
  ExportRepeatMode mode_ = ExportRepeatMode::k30Fps;
  int a_ = 0, b_ = 0, returnSecond_ = 0;
  int selected_ = 0;
  bool halfRate_ = false;
  int framesWritten_ = 0;
  std::string audioError_;
};

}  // namespace player
