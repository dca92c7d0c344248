/*
 * Exports the segment from a_ to b_ of the visible channels as one stream of composed pictures,
 * with sound if the sink takes it. Init copies the engine's layout and takes over the sink. Run
 * then alternates ReadNextFrames, which keeps at most one waiting record per channel, with
 * ComposeFrame, which draws the records that are due, writes a picture and advances clock_. ready_
 * marks a channel whose record waits to be drawn, done_ one with nothing more to give. Finish
 * releases the sink, so each export needs its own Init.
 */
#include "player/playback/dvr_output.h"

#include <algorithm>
#include <chrono>
#include <limits>
#include <thread>

#include "storage/frame_info.h"

namespace player {

namespace {
// 8000 samples of 2 bytes: one second of 8 kHz 16-bit mono sound.
constexpr size_t kPcmSecondBytes = 16000;
}  // namespace

bool CDvrOutput::Init(std::unique_ptr<IExportSink> sink, storage::FileTime returnClock, storage::FileTime a,
                      storage::FileTime b, std::string* reason) {
  CDvrPlayer* engine = deps_.engine;
  if (!engine || !engine->IsOpened() || !deps_.source || !deps_.buffers || !deps_.buffers->Ready() || !sink) {
    *reason = "no record folder is open";
    return false;
  }
  layout_.width = engine->ComposedWidth();
  layout_.height = engine->ComposedHeight();
  layout_.layout = engine->Layout();
  layout_.cells = engine->Cells();
  layout_.pageStart = engine->Layout() == LayoutKind::One ? engine->Selected() : engine->PageStart();
  layout_.tiles = engine->ComposedTiles();
  if (!frame_.Init(layout_, deps_.painter)) {
    *reason = "no picture of the video window's size can be made";
    return false;
  }
  // Taken once, like the layout, so the set of exported channels stays fixed for the whole run.
  for (int ch = 0; ch < kChannelCount; ++ch) present_[ch] = engine->Present(ch);
  selected_ = engine->Selected();
  a_ = a;
  b_ = b;
  returnClock_ = returnClock;
  clock_ = a;
  started_ = false;
  firstComposed_ = false;
  framesWritten_ = 0;
  sink_ = std::move(sink);
  return true;
}

template <typename F>
void CDvrOutput::ForVisiblePresent(F f) const {
  for (int t = 0; t < layout_.cells; ++t) {
    const int ch = ChannelOfTile(t, layout_.pageStart);
    if (present_[ch]) f(ch, t);
  }
}

// A write error is kept in audioError_, which blocks further sound and makes Run stop before it
// composes the next picture.
void CDvrOutput::WriteAudioRecord(const PlayerFrame& f) {
  if (!sink_->TakesAudio() || !deps_.audioDecoder || !audioError_.empty() || f.length > f.capacity) return;
  // Multi-view layouts carry the audio of channel 0 only.
  if (layout_.layout != LayoutKind::One && selected_ != 0) return;
  uint8_t* out = deps_.buffers->AudioOutput();
  const size_t produced = deps_.audioDecoder->DecodeSet(f.data, f.length, out, kAudioOutputBytes);
  std::string reason;
  // Sound goes out in whole seconds: a shorter decode result is dropped, a longer one is cut to
  // 16000 bytes.
  if (produced >= kPcmSecondBytes && !sink_->WriteAudio(out, kPcmSecondBytes, &reason)) audioError_ = reason;
}

void CDvrOutput::ReadNextFrames() {
  IRecordFolderSource& src = *deps_.source;
  if (!started_) {
    bool any = false;
    storage::FileTime first = storage::FileTime::Latest();
    ForVisiblePresent([&](int ch, int) {
      PlayerFrame& f = records_[ch];
      f = PlayerFrame{};
      f.data = deps_.buffers->Compressed(ch);
      f.capacity = static_cast<uint32_t>(kCompressedFrameBytes);
      ready_[ch] = false;
      done_[ch] = false;
      // A channel whose nearest key record lies outside the segment has
      // nothing to show in it.
      if (src.SeekToTime(ch, a_, f) && InSegment(f.time)) {
        ready_[ch] = true;
        any = true;
        first = std::min(first, f.time);
      } else {
        done_[ch] = true;
      }
    });
    // The clock starts at the earliest record found, not at a_. With a_ at 10:00:00 and first
    // records at 10:00:02 and 10:00:05, it starts at 10:00:02.
    clock_ = any ? first : a_;
    started_ = true;
    return;
  }
  ForVisiblePresent([&](int ch, int) {
    // A waiting record still occupies the channel's compressed buffer, so nothing may be read over
    // it until ComposeFrame has used it.
    if (ready_[ch] || done_[ch]) return;
    PlayerFrame& f = records_[ch];
    if (!src.ReadNextRecord(ch, f, true)) {
      done_[ch] = true;
      return;
    }
    // Sound records are consumed on the way to the next picture. Only those of the selected
    // channel in the IMA ADPCM format are written.
    while (f.type == kFrameAudio) {
      if (ch == selected_ && f.codecTag == storage::kCodecTagImaAdpcm) WriteAudioRecord(f);
      if (!src.ReadNextRecord(ch, f, true)) {
        done_[ch] = true;
        return;
      }
    }
    if (InSegment(f.time))
      ready_[ch] = true;
    else
      done_[ch] = true;
  });
}

bool CDvrOutput::ComposeFrame(std::string* reason) {
  bool drew = false;
  ForVisiblePresent([&](int ch, int t) {
    if (!ready_[ch] || done_[ch]) return;
    PlayerFrame& f = records_[ch];
    // The first picture takes every waiting record, even one later than the clock, so that tiles
    // do not start out empty. After that a record waits until the clock reaches its time.
    if (firstComposed_ && f.time > clock_) return;
    // Record sizes come from the file: the buffers hold 720 x 576 at most.
    if (IsPlayableFrameSize(f.width, f.height) && f.length <= f.capacity && deps_.decoders) {
      uint8_t* decoded = deps_.buffers->Decoded(ch);
      deps_.decoders->Decode(ch, f.data, f.length, decoded, kDecodedFrameBytes, f.width, f.height);
      frame_.DrawTile(t, decoded, f.width, f.height);
      drew = true;
    }
    // Cleared even if the record could not be decoded, so an unusable one is passed over instead
    // of holding up its channel.
    ready_[ch] = false;
  });
  // When nothing new was drawn the previous picture is written again.
  if (drew || !firstComposed_) frame_.Finish(FormatPanelTime(storage::FileTimeToSystemTime(clock_)));
  firstComposed_ = true;
  if (!sink_->WriteFrame(frame_.Bits(), reason)) return false;
  ++framesWritten_;
  // Looks only at records held back for a later time. Channels drawn just now read their next
  // record in the following pass.
  bool hasNext = false;
  storage::FileTime next = storage::FileTime::Latest();
  ForVisiblePresent([&](int ch, int) {
    if (ready_[ch] && !done_[ch]) {
      hasNext = true;
      next = std::min(next, records_[ch].time);
    }
  });
  clock_ = AdvanceExportClock(clock_, hasNext, next);
  return true;
}

bool CDvrOutput::IsDone() const {
  if (clock_ > b_) return true;
  bool allDone = true;
  ForVisiblePresent([&](int ch, int) { allDone = allDone && done_[ch]; });
  return allDone;
}

bool CDvrOutput::Finish(ExportOutcome& outcome) {
  std::string reason;
  const bool closed = sink_ && sink_->Close(&reason);
  // An earlier failure or a stop keeps its own outcome; a failed close is reported only if all
  // went well until then.
  if (!closed && outcome.Succeeded()) {
    outcome.kind = ExportOutcome::kWriteFailed;
    outcome.reason = reason.empty() ? "the output file could not be finished" : reason;
  }
  sink_.reset();
  frame_.Free();
  outcome.framesWritten = framesWritten_;
  deps_.engine->SeekToAbsolute(returnClock_, true);
  deps_.engine->SetExporting(false);
  return closed;
}

ExportOutcome CDvrOutput::Run(IExportProgress& progress) {
  ExportOutcome outcome;
  deps_.engine->SetExporting(true);
  audioError_.clear();
  started_ = false;
  firstComposed_ = false;
  if (!sink_) {
    outcome.kind = ExportOutcome::kNoPicture;
    outcome.reason = "the export was not set up";
  } else {
    int lastPercent = -1;
    std::string reason;
    // The end is tested after the body, so a segment without any record still gets one picture
    // written.
    do {
      ReadNextFrames();
      if (!audioError_.empty()) {
        outcome.kind = ExportOutcome::kWriteFailed;
        outcome.reason = audioError_;
        break;
      }
      if (!ComposeFrame(&reason)) {
        outcome.kind = ExportOutcome::kWriteFailed;
        outcome.reason = reason;
        break;
      }
      const int percent =
          ExportProgressPercent(clock_ > a_ ? storage::DiffMs(clock_, a_) : 0, 0, storage::DiffMs(b_, a_));
      if (percent != lastPercent) {
        progress.SetPercent(percent);
        lastPercent = percent;
      }
      if (progress.StopRequested()) {
        outcome.kind = ExportOutcome::kStopped;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    } while (!IsDone());
  }
  Finish(outcome);
  return outcome;
}

}  // namespace player
