// The player's output command after the file dialog: opens the AVI or MPEG-1
// file, starts the exporter of the active source on a worker thread with the
// progress window, and tells the user how it ended. The exporters live as
// long as the program; the worker is stopped and joined before anything it
// uses goes away (the main window calls StopAndJoin when it closes).
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "framework/wnd.h"
#include "framework/worker_thread.h"
#include "player/app/gdi_stamp_painter.h"
#include "player/app/progress_dlg.h"
#include "player/playback/dvr_output.h"
#include "player/playback/hdd_output.h"
#include "player/shared/avi_file_api.h"
#include "player/shared/tooltip_file.h"

namespace player {

// Output kind, from the extension of the file the user picked.
enum class ExportKind { kAvi = 0, kMpeg1 = 1 };

// What the exporters read, decode and draw with: the engines and the
// services they share.
struct ExportServices {
  CHddPlayer* hdd = nullptr;
  IDiskEventSource* disk = nullptr;
  IChannelDecoders* hddDecoders = nullptr;
  CDvrPlayer* dvr = nullptr;
  IRecordFolderSource* folder = nullptr;
  IChannelDecoders* dvrDecoders = nullptr;
  IAudioBlockDecoder* audio = nullptr;
  FrameBuffers* buffers = nullptr;
  IAviFileApi* aviFiles = nullptr;  // the AVIFile library
};

class SegmentExportController {
 public:
  // Tooltip.ini lines the exports show.
  static constexpr int kFinishedLine = 19;
  static constexpr int kReleaseFailedLine = 21;
  // Longest wait for a worker when the program closes.
  static constexpr DWORD kJoinTimeoutMs = 15000;

  SegmentExportController(const ExportServices& services, framework::CWnd* mainWindow, std::string programFolder);
  ~SegmentExportController();
  SegmentExportController(const SegmentExportController&) = delete;
  SegmentExportController& operator=(const SegmentExportController&) = delete;

  // Exports the A-B segment of `source` to `path`. The engine must have a
  // complete segment; it is paused here. False, with the reason, when the
  // output cannot be opened or nothing can be started (the main window then
  // shows its message).
  bool Start(ActiveSource source, const std::string& path, ExportKind kind, std::string* reason);
  bool IsRunning() const { return running_.load(); }
  // Stops a running export and waits for its worker to finish the file.
  void StopAndJoin();

  // The text shown at the end of an export (Tooltip line 19 when it ended
  // well, the reason when it failed).
  std::string EndText(const ExportOutcome& outcome);
  // Replaces the message box at the end (tests); called on the worker thread.
  std::function<void(const ExportOutcome&, const std::string&)> onFinished;

  CProgressDlg& Progress() { return progress_; }

 private:
  std::unique_ptr<IExportSink> OpenSink(const std::string& path, ExportKind kind, int width, int height,
                                        std::string* reason);
  void Finished(const ExportOutcome& outcome);
  void ShowReleaseFailure();

  ExportServices services_;
  framework::CWnd* mainWindow_;
  std::string programFolder_;
  GdiStampPainter painter_;
  CProgressDlg progress_;
  std::unique_ptr<CHddOutput> hddOutput_;
  std::unique_ptr<CDvrOutput> dvrOutput_;
  framework::WorkerThread worker_;
  std::atomic<bool> running_{false};
  std::atomic<bool> closing_{false};
  std::once_flag releaseText_;
  std::string releaseFailedText_;
};

}  // namespace player
