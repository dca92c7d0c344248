/*
 * Renders a segment of an opened recorder-disk event into an export sink. Init() captures the
 * engine's layout and repeat mode; Run() then seeks the source, reads key frames and loops, with
 * ReadAll() decoding into the shared buffers and ComposeFrame() drawing the tiles from them. The
 * engine supplies the position and the time stamps, so deps_.source has to be the source the
 * engine itself reads. Finish() closes the sink and repositions the engine, so another Run() needs
 * a new Init().
 */
#include "player/playback/hdd_output.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace player {

namespace {
constexpr size_t kAdpcmSetBytes = 16 * 255;
constexpr size_t kPcmSecondBytes = 16000;
constexpr size_t kPcmSetBytes = 16160;  // one set of 16 ADPCM blocks decoded
constexpr int kFramesBetweenYields = 60;
}  // namespace

bool CHddOutput::Init(std::unique_ptr<IExportSink> sink, int returnSecond, int a, int b, std::string* reason) {
  CHddPlayer* engine = deps_.engine;
  if (!engine || !engine->IsOpened() || !deps_.source || !deps_.buffers || !deps_.buffers->Ready() || !sink) {
    *reason = "no recorder-disk event is open";
    return false;
  }
  layout_.width = engine->ComposedWidth();
  layout_.height = engine->ComposedHeight();
  layout_.layout = engine->Layout();
  layout_.cells = engine->Cells();
  // With one tile the page is the selected channel itself, not the engine's page start.
  layout_.pageStart = engine->Layout() == LayoutKind::One ? engine->Selected() : engine->PageStart();
  layout_.tiles = engine->ComposedTiles();
  if (!frame_.Init(layout_, deps_.painter)) {
    *reason = "no picture of the video window's size can be made";
    return false;
  }
  // The event's picture size: the first channel with video (the first
  // stream's on a disk of kind 3).
  int width = 0, height = 0;
  for (int ch = 0; ch < kChannelCount && width == 0; ++ch) {
    const TilePicture picture = engine->Picture(ch);
    width = picture.width;
    height = picture.height;
  }
  halfRate_ = engine->HalfRate();
  mode_ = RepeatModeForEvent(width, height, engine->Fps());
  selected_ = engine->Selected();
  a_ = a;
  b_ = b;
  returnSecond_ = returnSecond;
  framesWritten_ = 0;
  // Stored only once the checks have passed; Run() takes a missing sink to mean that the export
  // was not set up.
  sink_ = std::move(sink);
  return true;
}

bool CHddOutput::ReadAll(bool keyOnly, std::string* reason) {
  IDiskEventSource& src = *deps_.source;
  FrameBuffers& buffers = *deps_.buffers;
  const bool audio = sink_->TakesAudio() && src.HasAudio(selected_);
  for (int n = 0; n < kChannelCount; ++n) {
    // A stream serves four channels, so sound for the selected channel is requested only with the
    // reads of its own group.
    const bool wantAudio = audio && n / 4 == selected_ / 4;
    uint8_t* comp = buffers.Compressed(n);
    DiskFrameRead read;
    const int result =
        src.ReadFrame(n, comp, kCompressedFrameBytes, keyOnly, wantAudio ? selected_ : -1,
                      wantAudio ? buffers.AudioInput() : nullptr, wantAudio ? kAudioInputBytes : 0, read);
    if (result < 0) continue;  // no stream carries this channel
    if (result == 0) {
      // The first read looks for key frames; a stream without one in the
      // first second simply has nothing to show yet.
      if (keyOnly) continue;
      *reason = "the recording could not be read at second " + std::to_string(src.CurrentSecond(n / 4));
      return false;
    }
    if (wantAudio && read.audioValid) WriteAudio();
    // The reader names the channel within the group of four: n = 6 with outChannel 1 gives 4 + 1 =
    // 5.
    const int channel = (n / 4) * 4 + std::clamp(read.outChannel, 0, 3);
    const bool onPage = layout_.layout == LayoutKind::One
                            ? channel == selected_
                            : TileOfChannel(channel, layout_.pageStart, layout_.cells) >= 0;
    // The read comes before this test, so channels off the page are read on as well.
    if (!onPage || !src.HasVideo(channel) || read.length <= kSmallestDecodedFrame) continue;
    const int w = src.FrameWidth(channel), h = src.FrameHeight(channel);
    if (!IsPlayableFrameSize(w, h) || !deps_.decoders) continue;
    deps_.decoders->Decode(channel, comp, std::min<size_t>(read.length, kCompressedFrameBytes),
                           buffers.Decoded(channel), kDecodedFrameBytes, w, h);
  }
  return true;
}

void CHddOutput::WriteAudio() {
  // After one failed write no more sound is decoded; Run() turns audioError_ into the export's
  // failure.
  if (!deps_.audioDecoder || !audioError_.empty()) return;
  uint8_t* in = deps_.buffers->AudioInput();
  uint8_t* out = deps_.buffers->AudioOutput();
  size_t produced = deps_.audioDecoder->DecodeSet(in, kAdpcmSetBytes, out, kAudioOutputBytes);
  // A half-rate read holds two sets. The second is decoded behind the first, at byte 16160; of
  // each set 16000 bytes are written and the last 160 dropped.
  if (halfRate_ && produced >= kPcmSetBytes)
    produced = kPcmSetBytes + deps_.audioDecoder->DecodeSet(in + kAdpcmSetBytes, kAdpcmSetBytes, out + kPcmSetBytes,
                                                            kAudioOutputBytes - kPcmSetBytes);
  std::string reason;
  if (produced >= kPcmSecondBytes && !sink_->WriteAudio(out, kPcmSecondBytes, &reason)) audioError_ = reason;
  if (halfRate_ && produced >= kPcmSetBytes + kPcmSecondBytes && audioError_.empty() &&
      !sink_->WriteAudio(out + kPcmSetBytes, kPcmSecondBytes, &reason))
    audioError_ = reason;
}

bool CHddOutput::ComposeFrame(std::string* reason) {
  for (int t = 0; t < layout_.cells; ++t) {
    const int ch = layout_.layout == LayoutKind::One ? selected_ : ChannelOfTile(t, layout_.pageStart);
    const TilePicture picture = deps_.engine->Picture(ch);
    frame_.DrawTile(t, picture.frame, picture.width, picture.height);
    if (layout_.layout == LayoutKind::One) break;
  }
  frame_.Finish(FormatPanelTime(deps_.engine->GetPlaybackTime()));
  if (!sink_->WriteFrame(frame_.Bits(), reason)) return false;
  ++framesWritten_;
  return true;
}

bool CHddOutput::Finish(ExportOutcome& outcome) {
  std::string reason;
  const bool closed = sink_ && sink_->Close(&reason);
  // A close error replaces only an outcome that still counts as success, so an earlier failure
  // keeps its own reason.
  if (!closed && outcome.Succeeded()) {
    outcome.kind = ExportOutcome::kWriteFailed;
    outcome.reason = reason.empty() ? "the output file could not be finished" : reason;
  }
  sink_.reset();
  frame_.Free();
  outcome.framesWritten = framesWritten_;
  // Runs after failures and stops too, since reading moved the source the engine plays from.
  deps_.engine->SeekToSecond(returnSecond_, true, true);
  deps_.engine->SetExporting(false);
  return closed;
}

ExportOutcome CHddOutput::Run(IExportProgress& progress) {
  ExportOutcome outcome;
  CHddPlayer& engine = *deps_.engine;
  engine.SetExporting(true);
  audioError_.clear();
  auto fail = [&](ExportOutcome::Kind kind, const std::string& reason) {
    outcome.kind = kind;
    outcome.reason = reason;
  };
  std::string reason;
  if (!sink_) {
    fail(ExportOutcome::kNoPicture, "the export was not set up");
  } else if (!deps_.source->SeekToSecond(a_)) {
    fail(ExportOutcome::kReadFailed, "the recording cannot be positioned at the segment's start");
  } else {
    deps_.source->ClearPendingFrames();
    // The frames that follow need these key frames as references.
    if (!ReadAll(true, &reason)) {
      fail(ExportOutcome::kReadFailed, reason);
    } else if (!ComposeFrame(&reason)) {
      fail(ExportOutcome::kWriteFailed, reason);
    } else {
      // -1 makes the first percentage differ, so it is reported even when it is 0.
      int lastPercent = -1;
      // The position is tested before reading, so when it already stands at b only the key-frame
      // picture is written.
      for (int k = 1; engine.CurrentSecond() < b_; ++k) {
        if (!ReadAll(false, &reason)) {
          fail(ExportOutcome::kReadFailed, reason);
          break;
        }
        if (!ComposeFrame(&reason)) {
          fail(ExportOutcome::kWriteFailed, reason);
          break;
        }
        // The repeats of a frame are the same picture with the same stamp.
        bool written = true;
        // ComposeFrame() has written the first copy: 4 output frames leave 3 extra writes here.
        for (int extra = OutputFramesForSourceFrame(mode_, halfRate_, k) - 1; extra > 0 && written; --extra) {
          written = sink_->WriteFrame(frame_.Bits(), &reason);
          if (written) ++framesWritten_;
        }
        if (!written) {
          fail(ExportOutcome::kWriteFailed, reason);
          break;
        }
        // WriteAudio() returns nothing; a sound error from ReadAll() surfaces here.
        if (!audioError_.empty()) {
          fail(ExportOutcome::kWriteFailed, audioError_);
          break;
        }
        const int percent = ExportProgressPercent(engine.CurrentSecond(), a_, b_);
        if (percent != lastPercent) {
          progress.SetPercent(percent);
          lastPercent = percent;
        }
        if (progress.StopRequested()) {
          outcome.kind = ExportOutcome::kStopped;
          break;
        }
        if (k % kFramesBetweenYields == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    }
  }
  // Catches a sound error of the key-frame read when the loop did not run at all.
  if (outcome.kind == ExportOutcome::kFinished && !audioError_.empty()) fail(ExportOutcome::kWriteFailed, audioError_);
  Finish(outcome);
  return outcome;
}

}  // namespace player
