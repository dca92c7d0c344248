// Save Video: the stabilised picture of the play range written as an AVI
// file through the system's compressor ("Optimize for storage"), as an
// OpenDML AVI file of frames encoded by the codec dispatcher ("Optimize for
// speed"), or as a new record file whose frames are encoded again.
#include <windows.h>

#include <chrono>
#include <cstring>

#include "player/shared/bmp_format.h"
#include "enhancer/odml_avi_writer.h"
#include "enhancer/win32/avi_file_dialog.h"
#include "framework/message_box_seam.h"
#include "framework/win_app.h"
#include "player/shared/avi_writer.h"
#include "player/shared/win32/vfw_avi_file_api.h"
#include "stabilizer/app/export_rules.h"
#include "stabilizer/app/launch_params.h"
#include "stabilizer/app/win32/brolvin_resources.h"
#include "stabilizer/app/win32/stabilizer_dlg.h"
#include "storage/yuy2_converter.h"

namespace stabilizer {

namespace {

constexpr uint32_t kXvid = ORV_FOURCC('X', 'V', 'I', 'D');

// The export loop uses this to step over records of other types, which it neither decodes nor
// writes.
bool IsVideo(const storage::FrameInfo& f) {
  return f.frameType == storage::kFrameTypeKeyVideo || f.frameType == storage::kFrameTypeVideo;
}

// Results of an export besides a message id.
constexpr int kExportFailed = -1;

}  // namespace

// Runs on the window's thread from the file dialog to the end of the export. The extension picks
// the writer, and for .avi the dialog's storage choice picks between the two AVI kinds. The work
// itself happens on export_ while this method serves messages until exporting_ falls back to 0.
void CStabilizerDlg::OnSaveVideo() {
  // StepPlay tests playState_ before each frame, so pausing makes the playback thread leave its
  // loop and give up file 0.
  playState_ = PLAY_PAUSE;
  framework::CWinApp* app = framework::AfxGetApp();
  const std::string initial = StripExtension(app ? app->GetProfileString("Save", "Video", "") : "");
  enhancer::CAviFileDialog dialog(
      FALSE, "*.avi", initial.c_str(), OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_PATHMUSTEXIST,
      "AVI Files (*.avi)|*.avi|DVR Files (*.dvr)|*.dvr||", this, enhancer::CAviFileDialog::kStabilizer);
  if (dialog.DoModal() != IDOK) return;
  const std::string path = dialog.GetPathName();
  // Stored before the extension is checked, so even a name that is refused below is offered again
  // next time.
  if (app) app->WriteProfileString("Save", "Video", path);
  const std::string ext = LowerExtension(path);
  ExportKind kind;
  if (ext == "avi") {
    kind = dialog.StorageChecked() ? kExportStorage : kExportSpeed;
  } else if (ext == "dvr") {
    kind = kExportDvr;
  } else {
    // Only the two kinds the dialog offers are written.
    framework::ShowMessageBox(hwnd_, "Please choose a file name ending in .avi or .dvr.", "", MB_ICONWARNING);
    return;
  }
  // Make sure the playback thread has left its step before the export
  // takes file 0.
  { std::lock_guard<std::mutex> hold(file0Lock_); }

  enhancer::CSaveAviDlg progressDialog(
      kind == kExportDvr ? enhancer::CSaveAviDlg::kStabilizerDvr : enhancer::CSaveAviDlg::kStabilizerAvi, lang_);
  if (!progressDialog.Create(this)) return;
  progressDialog.ShowWindow(SW_SHOW);
  // The worker gets its own shared reference, so the progress object stays alive for the thread
  // whatever happens to the dialog window.
  std::shared_ptr<enhancer::ExportProgress> progress = progressDialog.Progress();
  // Set before the thread starts. If the thread set it itself, the wait loop could see 0 at once
  // and go on to join() without serving any messages.
  exporting_ = 1;
  // Assigning to a std::thread that is still joinable ends the program, so an earlier thread must
  // be joined first.
  if (export_.joinable()) export_.join();
  export_ = std::thread([this, kind, path, progress] { ExportThreadProc(kind, path, progress); });
  // Modal for the user: the dialog's own buttons wait until the export ends.
  ::EnableWindow(hwnd_, FALSE);
  // The worker's drawing may need this thread to answer, so a plain join here could leave both
  // waiting for each other.
  while (exporting_) {
    MSG msg;
    if (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (!::IsDialogMessageA(progressDialog.GetSafeHwnd(), &msg)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
      }
    } else {
      // Clearing exporting_ wakes nobody, so the 20 ms timeout limits how late its end is noticed
      // when no message arrives.
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    }
  }
  export_.join();
  ::EnableWindow(hwnd_, TRUE);
  // The main window is enabled before this one goes. Windows cannot activate a disabled window and
  // would hand the focus to another program.
  if (progressDialog.GetSafeHwnd()) progressDialog.DestroyWindow();
  SetForegroundWindow(hwnd_);
}

// Turns the result into something the user sees: a positive value is a message id, anything else
// relies on the problem text. That text is posted as a heap copy because the local string is gone
// before the window handles the message. exporting_ is cleared last, since OnSaveVideo then stops
// waiting and joins.
void CStabilizerDlg::ExportThreadProc(ExportKind kind, std::string path,
                                      std::shared_ptr<enhancer::ExportProgress> progress) {
  std::string problem;
  const int result = ExportFrames(kind, path, *progress, &problem);
  progress->Close();
  if (result > 0) {
    PostMessageBox(result, result == IDS_MSG_TRANSAVIFINISH || result == IDS_MSG_TRANSDVRFINISH ? MB_ICONINFORMATION
                           : result == IDS_MSG_CREATEAVIFAILED                                  ? MB_ICONERROR
                                                                                                : MB_ICONWARNING);
  } else if (!problem.empty()) {
    // A failure the Parts' messages do not cover: said as it is.
    ::PostMessageA(hwnd_, WM_APP + 14, 0, reinterpret_cast<LPARAM>(new std::string(problem)));
  }
  exporting_ = 0;
}

// Returns a message id, or kExportFailed with *problem filled in. The loop handles the record
// already in f and then reads the next one, so the first picture comes from SeekToTime.
int CStabilizerDlg::ExportFrames(ExportKind kind, const std::string& path, enhancer::ExportProgress& progress,
                                 std::string* problem) {
  // The progress dialog exists before this thread starts.
  const storage::FileTime begin = RangeBegin(), end = RangeEnd();
  // Checked before any output is opened, so a refused export leaves an existing file of that name
  // alone.
  if (!engine_->AllMinutesAnalysed(begin, end)) return IDS_MSG_NOANALYZEDDATA;
  // Held to the end of the export, because every read continues from file 0's current position and
  // another user of the file would move it.
  std::lock_guard<std::mutex> hold(file0Lock_);
  storage::FrameInfo& f = frames_[0];
  if (!files_[0].SeekToTime(begin, &f)) return IDS_MSG_INVALIDRECORDFILE;
  const int64_t total = storage::DiffMs(end, begin);
  const OutputSize out = AviOutputSize(width_, height_);
  const bool dvr = kind == kExportDvr;
  // Record files report percent, AVI files report milliseconds of the range: 90 seconds give a
  // range of 90000. The minimum of 1 keeps the range from being empty when begin equals end.
  progress.SetRange(dvr ? 100 : int(std::max<int64_t>(total, 1)));

  std::unique_ptr<player::VfwAviFileApi> api;
  std::unique_ptr<player::CAviWriter> avi;
  std::unique_ptr<enhancer::COdmlAviWriter> odml;
  storage::CDvrRecordFile target(storage::DvrFileLimits::Stabilizer());
  // Sized for RGB at 3 bytes a pixel, which also covers the YUY2 path at 2 bytes: 640 x 480 needs
  // 921600 and 614400 bytes.
  std::vector<uint8_t> doubled(size_t(out.width) * out.height * 3);
  std::vector<uint8_t> rgb(size_t(width_) * height_ * 3);
  std::vector<uint8_t> encoded(kMaxEncodedFrame);
  if (kind == kExportStorage) {
    api = std::make_unique<player::VfwAviFileApi>();
    player::AviWriterOptions options;
    options.audio = false;
    options.deleteExistingFile = true;
    avi = std::make_unique<player::CAviWriter>(*api, options);
    player::DibInfoHeader format = player::MakeDibInfoHeader(out.width, out.height, 24);
    format.biSizeImage = 0;
    format.biXPelsPerMeter = 120;
    format.biYPelsPerMeter = 120;
    player::AviAudioFormat audio;
    if (avi->Open(path, 3, 6750, out.width, out.height, 300, &format, &audio, 1000) != player::kAviOk) {
      return IDS_MSG_CREATEAVIFAILED;
    }
  } else if (kind == kExportSpeed) {
    enhancer::AviWriterConfig config;
    // Rate divided by scale is the frame rate, so this starts as 3000 / 100 = 30. The measured
    // rate replaces it after the loop.
    config.scale = 100;
    config.rate = 3000;
    config.videoFourcc = kXvid;
    config.width = uint32_t(out.width);
    config.height = uint32_t(out.height);
    config.audioFormatTag = 1;
    config.audioSampleRate = 8000;
    config.audioBitsPerSample = 8;
    odml = std::make_unique<enhancer::COdmlAviWriter>(path, config);
    if (!odml->IsOpen()) return IDS_MSG_CREATEAVIFAILED;
  } else if (!target.OpenForExport(path)) {
    *problem = target.WriteError();
    return IDS_MSG_CREATEAVIFAILED;
  }

  WarpWorkspace warp;
  int64_t written = 0, skipped = 0;
  uint8_t groupPosition = 0;
  bool failed = false;
  while (!progress.IsCancelled()) {
    ShowFrameTime(f, true);
    int result = kNotAnalysed;
    {
      // Taken while file0Lock_ is held, the same order as in playback; taking them the other way
      // round could deadlock.
      std::lock_guard<std::mutex> draw(drawLock_);
      // A record of another size, or one that does not decode, leaves display_ as it was. The AVI
      // kinds then write the previous picture again, so such a record still counts as a frame.
      if (f.width == width_ && f.height == height_ &&
          DecodeAndDeinterlace(kPlaybackChannel, &f, &files_[0], pictures_[0].data())) {
        const StabFrame frame = DisplayFrame(f.time);
        result = engine_->StabilizeFrame(frame, warp);
        if (result == kNotSmoothed) {
          // Analysed but not smoothed since a smoothness change: smoothed
          // now rather than exporting the previous picture again.
          engine_->SmoothSlot(engine_->SlotOf(f.time));
          result = engine_->StabilizeFrame(frame, warp);
        }
      }
    }
    ShowFrames();
    if (kind == kExportStorage) {
      storage::CYuy2Converter::Shared().ToRgb24(display_.data(), rgb.data(), width_, height_);
      DoubleRgb24(rgb.data(), width_, height_, out, doubled.data());
      if (avi->WriteVideoFrame(doubled.data(), f.frameType == storage::kFrameTypeKeyVideo) != player::kAviOk) {
        *problem = "Writing the AVI file failed.";
        failed = true;
        break;
      }
      ++written;
    } else if (kind == kExportSpeed) {
      DoubleYuy2(display_.data(), width_, height_, out, doubled.data());
      bool key = false;
      const int length =
          codecs_.EncodeOnChannel(kExportChannel, kXvid, doubled.data(), encoded.data(), out.width, out.height,
                                  out.width * out.height * 2, 100, f.frameType == storage::kFrameTypeKeyVideo, &key);
      const uint8_t tag[8] = {};
      const enhancer::AviWriteResult w = odml->WriteVideoChunk(encoded.data(), uint32_t(length), tag, key);
      if (w != enhancer::AviWriteResult::kOk) {
        *problem = enhancer::AviWriteResultText(w);
        failed = true;
        break;
      }
      ++written;
    } else {
      bool key = false;
      const int length =
          codecs_.EncodeOnChannel(kExportChannel, kXvid, display_.data(), encoded.data(), width_, height_,
                                  width_ * height_ * 2, 80, f.frameType == storage::kFrameTypeKeyVideo, &key);
      if (length > 0) {
        // Only the copy is changed, as f is still needed for the progress and the next read. The
        // copy keeps the source record's time.
        storage::FrameInfo copy = f;
        copy.codecTag = kXvid;
        copy.length = uint32_t(length);
        copy.data = encoded.data();
        copy.capacity = uint32_t(encoded.size());
        // The encoder decides the groups; the descriptor says what it made.
        copy.frameType = key ? storage::kFrameTypeKeyVideo : storage::kFrameTypeVideo;
        // A key frame restarts the count: key, delta, delta, key gives 1, 2, 3, 1. Deltas skipped
        // before the first key are counted too, but that key resets the position to 1.
        groupPosition = key ? 1 : uint8_t(groupPosition + 1);
        copy.groupPosition = groupPosition;
        if (written == 0 && !key) {
          ++skipped;  // a file starts with a key frame
        } else if (!target.WriteRecord(&copy, 0, kXvid)) {
          *problem = target.WriteError();
          failed = true;
          break;
        } else {
          ++written;
        }
      } else {
        ++skipped;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    const int64_t done = storage::DiffMs(f.time, begin);
    progress.SetPos(dvr ? ProgressPercent(done, total) : int(std::min<int64_t>(done, total)));
    // The next video record; the range's last record is written too.
    bool read;
    // Read with the payload, because the next pass decodes this record.
    while ((read = files_[0].ReadNextRecord(&f, true)) && !IsVideo(f)) {
    }
    if (!read || f.time > end) {
      progress.SetPos(dvr ? 100 : int(total));
      break;
    }
  }
  // A cancelled export takes the same closing steps as a finished one; only the message differs.
  const bool cancelled = progress.IsCancelled();
  const int64_t elapsed = storage::DiffMs(f.time, begin);
  // With nothing written the count passed is 0, not -1.
  const int fps = FileFrameRate(written > 0 ? written - 1 : 0, elapsed);
  if (avi) {
    // Close comes first in the condition so that it runs even after a failed write, while the
    // failed test keeps the first problem's text.
    if (avi->Close(fps) != player::kAviOk && !failed) {
      *problem = "Finishing the AVI file failed.";
      failed = true;
    }
  }
  if (odml) {
    // The scale is 100, so 25 frames per second are passed as 2500. The rate must be set before
    // WriteHeader for the header to carry it.
    odml->SetVideoRate(uint32_t(fps) * 100);
    odml->WriteHeader();
    const enhancer::AviWriteResult w = odml->Close();
    if (w != enhancer::AviWriteResult::kOk && !failed) {
      *problem = enhancer::AviWriteResultText(w);
      failed = true;
    }
  }
  if (dvr && !target.Close(false) && !failed) {
    *problem = target.WriteError();
    failed = true;
  }
  if (failed) return kExportFailed;
  if (dvr) return cancelled ? IDS_MSG_TRANSDVRCANCEL : IDS_MSG_TRANSDVRFINISH;
  return cancelled ? IDS_MSG_TRANSAVICANCEL : IDS_MSG_TRANSAVIFINISH;
}

}  // namespace stabilizer
