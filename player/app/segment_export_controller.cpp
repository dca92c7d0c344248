/*
 * Exports the A-B segment of the open source to a file on a worker thread. Start pauses the
 * engine, opens a sink, hands it to the exporter of that source and launches the worker, whose
 * last step is Finished. A stop travels through the progress window's flag, which the exporters
 * get as their IExportProgress. running_ and closing_ are shared by both threads: the first bars a
 * second export, the second silences the end message while the program closes.
 */
#include "player/app/segment_export_controller.h"

#include "framework/message_box_seam.h"
#include "player/app/mpeg1_export_sink.h"
#include "player/playback/avi_export_sink.h"

namespace player {

SegmentExportController::SegmentExportController(const ExportServices& services, framework::CWnd* mainWindow,
                                                 std::string programFolder)
    : services_(services), mainWindow_(mainWindow), programFolder_(std::move(programFolder)) {
  // The window belongs to the constructing thread, so the percentages the worker posts are handled
  // by that thread's message loop.
  progress_.Create(mainWindow_);
}

SegmentExportController::~SegmentExportController() { StopAndJoin(); }

void SegmentExportController::StopAndJoin() {
  // Set before the stop request, so that a worker ending at once already sees it in Finished.
  // Otherwise it could open a message box and hold up the join below.
  closing_ = true;
  progress_.RequestStop();
  if (!worker_.StopAndJoin(kJoinTimeoutMs)) {
    // A worker stuck in the output's code: nothing it holds may outlive us.
    worker_.Terminate(1);
  }
  // A terminated worker never reaches Finished, so the flag is cleared here as well.
  running_ = false;
}

void SegmentExportController::ShowReleaseFailure() {
  // The text is read on the first failure only; call_once makes a second thread wait until it is
  // complete.
  std::call_once(releaseText_, [this] {
    TooltipFile tooltips;
    releaseFailedText_ =
        tooltips.Load(programFolder_) ? tooltips.Line(kReleaseFailedLine) : std::string(kTooltipFileMissingText);
  });
  framework::ShowMessageBox(mainWindow_ ? mainWindow_->hwnd_ : nullptr, releaseFailedText_, "", MB_OK);
}

// Returns an open sink, or null with the reason filled in. The two kinds report differently: the
// MPEG-1 sink with a bool, the AVI sink with a code that AviResultText turns into words.
std::unique_ptr<IExportSink> SegmentExportController::OpenSink(const std::string& path, ExportKind kind, int width,
                                                               int height, std::string* reason) {
  if (kind == ExportKind::kMpeg1) {
    auto sink = std::make_unique<Mpeg1ExportSink>();
    if (!sink->Open(path, width, height)) {
      *reason = "the MPEG-1 file cannot be created";
      return nullptr;
    }
    return sink;
  }
  if (!services_.aviFiles) {
    *reason = "no AVI library";
    return nullptr;
  }
  AviWriterOptions options;
  // The callback keeps a pointer to this controller, so the sink must not outlive it. The
  // exporters that take the sink over are members for that reason too.
  options.onReleaseFailure = [this](AviRelease) { ShowReleaseFailure(); };
  auto sink = std::make_unique<AviExportSink>(*services_.aviFiles, options);
  const int code = sink->Open(path, width, height);
  if (code != kAviOk) {
    *reason = AviResultText(code);
    return nullptr;
  }
  return sink;
}

bool SegmentExportController::Start(ActiveSource source, const std::string& path, ExportKind kind,
                                    std::string* reason) {
  // Both tests are needed: Finished clears running_ before it shows its message, so the thread can
  // still be alive with running_ already false.
  if (running_ || worker_.IsRunning()) {
    *reason = "an export is running";
    return false;
  }
  worker_.Join(0);
  closing_ = false;
  std::unique_ptr<IExportSink> sink;
  std::function<ExportOutcome()> run;
  // A source counts only when it is the active one, was supplied and is open; otherwise control
  // falls through to the last branch.
  if (source == ActiveSource::RecorderDisk && services_.hdd && services_.hdd->IsOpened()) {
    CHddPlayer& engine = *services_.hdd;
    // Tested before the pause, so a refusal for this reason leaves playback as it was.
    if (!engine.SegmentSet()) {
      *reason = "no complete A-B segment";
      return false;
    }
    // The engine is paused before its picture size and position are read for the output.
    engine.Pause();
    sink = OpenSink(path, kind, engine.ComposedWidth(), engine.ComposedHeight(), reason);
    if (!sink) return false;
    // The exporter is built on first use and kept, so later exports only call Init again with a
    // new sink.
    if (!hddOutput_) {
      HddOutputDeps d;
      d.engine = services_.hdd;
      d.source = services_.disk;
      d.decoders = services_.hddDecoders;
      d.audioDecoder = services_.audio;
      d.buffers = services_.buffers;
      d.painter = &painter_;
      hddOutput_ = std::make_unique<CHddOutput>(d);
    }
    // Ownership of the sink passes to the exporter here. Besides the segment ends it receives the
    // engine's current position.
    if (!hddOutput_->Init(std::move(sink), engine.CurrentSecond(), engine.SegmentA(), engine.SegmentB(), reason))
      return false;
    // Capturing this is enough, because the exporter is a member and the worker is joined before
    // members are destroyed.
    run = [this] { return hddOutput_->Run(progress_); };
  } else if (source == ActiveSource::RecordFolder && services_.dvr && services_.dvr->IsOpened()) {
    // The same steps as for the recorder disk, with the folder's own decoders; the current
    // position comes from Clock().
    CDvrPlayer& engine = *services_.dvr;
    if (!engine.SegmentSet()) {
      *reason = "no complete A-B segment";
      return false;
    }
    engine.Pause();
    sink = OpenSink(path, kind, engine.ComposedWidth(), engine.ComposedHeight(), reason);
    if (!sink) return false;
    if (!dvrOutput_) {
      DvrOutputDeps d;
      d.engine = services_.dvr;
      d.source = services_.folder;
      d.decoders = services_.dvrDecoders;
      d.audioDecoder = services_.audio;
      d.buffers = services_.buffers;
      d.painter = &painter_;
      dvrOutput_ = std::make_unique<CDvrOutput>(d);
    }
    if (!dvrOutput_->Init(std::move(sink), engine.Clock(), engine.SegmentA(), engine.SegmentB(), reason)) return false;
    run = [this] { return dvrOutput_->Run(progress_); };
  } else {
    *reason = "no source is open";
    return false;
  }
  // A stop left from an earlier export would end this one at its first check, so the flag is
  // lowered before the worker exists.
  progress_.ClearStop();
  progress_.ShowForExport(mainWindow_ ? mainWindow_->hwnd_ : nullptr);
  // Set before the thread starts. A very short export could otherwise clear it in Finished first,
  // and setting it afterwards would leave it true with nothing running.
  running_ = true;
  // The thread's own stop flag is ignored, since Run watches progress_ instead.
  if (!worker_.Start([this, run](const std::atomic<bool>&) { Finished(run()); })) {
    // The output is open: run it stopped, which closes the file and puts
    // the engine back, on this thread.
    progress_.RequestStop();
    run();
    progress_.HideFromAnyThread();
    running_ = false;
    *reason = "the export thread cannot be started";
    return false;
  }
  return true;
}

// A failure is put into words from the outcome alone; only a success needs the tooltip file, with
// a fixed text when that cannot be loaded.
std::string SegmentExportController::EndText(const ExportOutcome& outcome) {
  if (!outcome.Succeeded())
    return "The export stopped: " + outcome.reason + ". The file holds the frames written before.";
  TooltipFile tooltips;
  if (!tooltips.Load(programFolder_)) return kTooltipFileMissingText;
  return tooltips.Line(kFinishedLine);
}

// Runs on the worker thread, so a message box opened here keeps that thread alive until the user
// closes it.
void SegmentExportController::Finished(const ExportOutcome& outcome) {
  progress_.HideFromAnyThread();
  running_ = false;
  // A closing program shows nothing more.
  if (closing_) return;
  const std::string text = EndText(outcome);
  if (onFinished)
    onFinished(outcome, text);
  else
    framework::ShowMessageBox(mainWindow_ ? mainWindow_->hwnd_ : nullptr, text, "", MB_OK);
}

}  // namespace player
