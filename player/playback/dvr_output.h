// CDvrOutput: exports the A-B segment of the record-folder engine as the video
// window shows it, at 30 frames per second of recording: an export clock moves
// 33 ms per output frame and jumps over pauses longer than 3 s. Run() is the
// worker thread's body; the engine stays paused while it reads the files.
#pragma once

#include <array>
#include <memory>
#include <string>

#include "player/playback/dvr_player.h"
#include "player/playback/export_frame.h"
#include "player/playback/export_output.h"
#include "player/playback/export_schedule.h"
#include "player/playback/frame_buffers.h"
#include "player/playback/playback_seams.h"
#include "player/playback/record_folder_source.h"

namespace player {

struct DvrOutputDeps {
  CDvrPlayer* engine = nullptr;
  IRecordFolderSource* source = nullptr;
  IChannelDecoders* decoders = nullptr;
  IAudioBlockDecoder* audioDecoder = nullptr;
  FrameBuffers* buffers = nullptr;
  IStampPainter* painter = nullptr;
};

class CDvrOutput {
 public:
  explicit CDvrOutput(const DvrOutputDeps& deps) : deps_(deps) {}

  // Takes the opened output, the engine's layout and the segment [a, b];
  // `returnClock` is where the engine goes back to. False, with the reason,
  // when nothing can be started.
  bool Init(std::unique_ptr<IExportSink> sink, storage::FileTime returnClock, storage::FileTime a, storage::FileTime b,
            std::string* reason);
  // Writes the segment, then closes the output and puts the engine back.
  ExportOutcome Run(IExportProgress& progress);

  // One pass of reading: every visible channel without a record waiting gets
  // its next one (the selected channel's audio is written on the way).
  void ReadNextFrames();
  // Composes, stamps and writes one output frame and advances the clock.
  bool ComposeFrame(std::string* reason);
  bool IsDone() const;

  storage::FileTime Clock() const { return clock_; }
  int FramesWritten() const { return framesWritten_; }

 private:
  template <typename F>
  void ForVisiblePresent(F f) const;
  bool InSegment(storage::FileTime t) const { return t >= a_ && t <= b_; }
  void WriteAudioRecord(const PlayerFrame& f);
  bool Finish(ExportOutcome& outcome);

  DvrOutputDeps deps_;
  std::unique_ptr<IExportSink> sink_;
  ExportFrame frame_;
  ExportLayout layout_;
  std::array<PlayerFrame, kChannelCount> records_{};
  std::array<bool, kChannelCount> ready_{};
  std::array<bool, kChannelCount> done_{};
  std::array<bool, kChannelCount> present_{};
  storage::FileTime a_, b_, returnClock_, clock_;
  int selected_ = 0;
  bool started_ = false;
  bool firstComposed_ = false;
  int framesWritten_ = 0;
  std::string audioError_;
};

}  // namespace player
