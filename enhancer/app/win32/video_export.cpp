// Save Video: the play range written through the plug-in as AVI, in the
// "Optimize for storage" form (24-bit frames through the Video for Windows
// writer) or as XviD in an OpenDML file, on a thread of its own while the
// progress dialog runs. A frame whose written size changes starts a new file.
#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "enhancer/app/output_rules.h"
#include "enhancer/app/win32/enhancer_app.h"
#include "enhancer/app/win32/enhancer_dlg.h"
#include "enhancer/app/win32/vessary_resource.h"
#include "enhancer/odml_avi_writer.h"
#include "enhancer/win32/avi_file_dialog.h"
#include "enhancer/win32/codec_bridge_win32.h"
#include "enhancer/win32/lang_table_win32.h"
#include "enhancer/win32/save_avi_dlg.h"
#include "player/shared/avi_writer.h"
#include "player/shared/win32/vfw_avi_file_api.h"
#include "storage/dvr_record_file.h"

namespace enhancer {

namespace {

// Longest wait for the plug-in's answer to one frame.
constexpr DWORD kFrameAnswerMs = 15000;
constexpr size_t kExportBufferBytes = 6912000;

// One output file of either form.
class ExportFile {
 public:
  virtual ~ExportFile() = default;
  virtual bool Ok() const = 0;
  // The processed picture (RGB24 bottom-up or YUY2) of the frame.
  virtual bool Write(const PluginResult& picture, storage::FrameInfo* frame) = 0;
  virtual bool Finish(int64_t elapsedMs) = 0;
};

class StorageFile : public ExportFile {
 public:
  StorageFile(const std::string& path, PictureSize size) : writer_(api_, Options()) {
    player::DibInfoHeader header = player::MakeDibInfoHeader(size.width, size.height, 24);
    player::AviAudioFormat audio;
    ok_ = writer_.Open(path, 3, 6750, size.width, size.height, 300, &header, &audio, 1000) == player::kAviOk;
  }
  bool Ok() const override { return ok_; }
  bool Write(const PluginResult& picture, storage::FrameInfo* /*frame*/) override {
    if (picture.header.bitCount != 24) return false;
    DoubleRgb24Picture(picture.pixels.data(), picture.header.width, std::abs(picture.header.height), &rows_);
    return writer_.WriteVideoFrame(rows_.data(), false) == player::kAviOk;
  }
  bool Finish(int64_t /*elapsedMs*/) override { return writer_.Close(0) == player::kAviOk; }

 private:
  static player::AviWriterOptions Options() {
    player::AviWriterOptions options;
    options.audio = false;
    options.deleteExistingFile = true;
    return options;
  }
  player::VfwAviFileApi api_;
  player::CAviWriter writer_;
  bool ok_ = false;
  std::vector<uint8_t> rows_;
};

class XvidFile : public ExportFile {
 public:
  XvidFile(const std::string& path, PictureSize size) : size_(size) {
    AviWriterConfig config;
    config.videoFourcc = kFourCcXvid;
    config.width = uint32_t(size.width);
    config.height = uint32_t(size.height);
    writer_ = std::make_unique<COdmlAviWriter>(path, config);
    buffer_.resize(kExportBufferBytes);
  }
  bool Ok() const override { return writer_ && writer_->IsOpen(); }
  bool Write(const PluginResult& picture, storage::FrameInfo* frame) override {
    if (picture.header.bitCount != 16) return false;
    const PictureSize size =
        DoubleYuy2Picture(picture.pixels.data(), picture.header.width, std::abs(picture.header.height), &yuy2_);
    frame->codecTag = kFourCcXvid;
    frame->width = uint32_t(size.width);
    frame->height = uint32_t(size.height);
    // A frame the encoder did not make is not written (no stale bytes).
    if (!ProgramCodecBridge().EncodeRecordFrame(buffer_.data(), buffer_.size(), yuy2_.data(), frame)) return true;
    const uint8_t tag[8] = {};
    const bool key = IsMpeg4KeyFrame(buffer_.data(), frame->length);
    if (writer_->WriteVideoChunk(buffer_.data(), frame->length, tag, key) != AviWriteResult::kOk) return false;
    ++frames_;
    return true;
  }
  bool Finish(int64_t elapsedMs) override {
    const int fps = ExportFramesPerSecond(frames_, elapsedMs);
    writer_->SetVideoRate(uint32_t(fps) * 100);
    writer_->MarkHeaderDirty();
    writer_->WriteHeader();
    return writer_->Close() == AviWriteResult::kOk;
  }

 private:
  PictureSize size_;
  std::unique_ptr<COdmlAviWriter> writer_;
  std::vector<uint8_t> buffer_, yuy2_;
  int64_t frames_ = 0;
};

std::unique_ptr<ExportFile> OpenExportFile(bool storage, const std::string& path, PictureSize size) {
  if (storage) return std::make_unique<StorageFile>(path, size);
  return std::make_unique<XvidFile>(path, size);
}

}  // namespace

void CEnhancerDlg::OnSaveVideo() {
  if (!queues_.CurrentResult() || filePath_.empty()) return;
  framework::CWinApp& app = EnhancerApp();
  const std::string initial = app.GetProfileString("Save", "Video", "");
  PlayCommand(kCommandPause);
  CAviFileDialog dialog(FALSE, "avi", initial.c_str(), OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_PATHMUSTEXIST,
                        "AVI Files (*.avi)|*.avi||", this);
  if (dialog.DoModal() != IDOK) return;
  const std::string path = dialog.GetPathName();
  app.WriteProfileString("Save", "Video", path);
  const bool storage = dialog.StorageChecked() != FALSE;

  // The progress dialog is modeless (the worker closes it); the main dialog
  // takes no input meanwhile. Messages keep flowing, so that Cancel and the
  // plug-in's answers get through. Its template is not visible by itself: it
  // is shown here, so that the user sees the bar and can reach Cancel. The
  // worker takes the link the window was created with (each Create makes a
  // new one), so that the bar moves and Cancel reaches the export.
  CSaveAviDlg progressDialog(CSaveAviDlg::kEnhancer, ProgramLangTable());
  progressDialog.Create(this);
  progressDialog.ShowWindow(SW_SHOW);
  std::shared_ptr<ExportProgress> progress = progressDialog.Progress();
  std::string outcome;
  UINT icon = MB_ICONINFORMATION;
  std::atomic<bool> done{false};
  std::thread worker([this, path, storage, progress, &outcome, &icon, &done] {
    const DWORD start = ::GetTickCount();
    while (!progress->IsShown() && ::GetTickCount() - start < 10000) ::Sleep(10);
    outcome = RunExport(path, storage, *progress, &icon);
    progress->Close();
    done = true;
  });
  ::EnableWindow(hwnd_, FALSE);
  while (!done) {
    PumpWaitingMessages();
    ::Sleep(10);
  }
  worker.join();
  if (progressDialog.GetSafeHwnd()) progressDialog.DestroyWindow();
  ::EnableWindow(hwnd_, TRUE);
  ::SetForegroundWindow(hwnd_);
  if (!outcome.empty()) ShowEnhancerMessage(hwnd_, outcome, icon);
}

std::string CEnhancerDlg::RunExport(const std::string& path, bool storage, ExportProgress& progress, UINT* icon) {
  *icon = MB_ICONERROR;
  storage::CDvrRecordFile file;
  std::vector<uint8_t> payload(kPayloadCapacity);
  storage::FrameInfo frame;
  frame.data = payload.data();
  frame.capacity = uint32_t(payload.size());
  if (!file.OpenWithTailCheck(filePath_)) {
    return LangText("Message", "IDS_MSG_INVALIDRECORDFILE", IDS_MSG_INVALIDRECORDFILE);
  }
  const storage::FileTime begin =
      (player_.SegmentBegin().Ticks() >> 32) != 0 ? player_.SegmentBegin() : player_.FileFirstTime();
  const storage::FileTime end =
      (player_.SegmentEnd().Ticks() >> 32) != 0 ? player_.SegmentEnd() : player_.FileLastTime();
  if (!file.SeekToTime(begin, &frame))
    return LangText("Message", "IDS_MSG_INVALIDRECORDFILE", IDS_MSG_INVALIDRECORDFILE);
  const int64_t total = std::max<int64_t>(storage::DiffMs(end, begin), 0);
  progress.SetRange(static_cast<int>(std::min<int64_t>(total, INT32_MAX)));

  std::unique_ptr<ExportFile> out;
  PictureSize outSize;
  int fileNumber = 0;
  storage::FileTime fileStart = frame.time;
  const auto failedToCreate = [] { return LangText("Message", "IDS_MSG_CREATEAVIFAILED", IDS_MSG_CREATEAVIFAILED); };
  const DWORD frameWait = kFrameAnswerMs;
  bool damaged = false;
  // The plug-in not taking a frame, or not answering it, in time stops the
  // export with what was written; it is not a finished one.
  const auto pluginStopped = [&] {
    out->Finish(storage::DiffMs(frame.time, fileStart));
    return std::string("The plug-in gave no picture for a frame; the export stopped.");
  };
  while (!progress.IsCancelled()) {
    if (frame.frameType != storage::kFrameTypeAudio) {
      const PictureSize size = ExportOutputSize(frame.codecTag, int(frame.width), int(frame.height));
      if (!out || size != outSize) {
        if (out) {
          out->Finish(storage::DiffMs(frame.time, fileStart));
          ++fileNumber;
        }
        out = OpenExportFile(storage, fileNumber == 0 ? path : ExportPartPath(path, fileNumber), size);
        outSize = size;
        fileStart = frame.time;
        if (!out->Ok()) return failedToCreate();
      }
      // One frame through the plug-in: take the turn, decode, post, wait for the answer.
      const DWORD askedAt = ::GetTickCount();
      const auto abandon = [&] { return progress.IsCancelled() || ::GetTickCount() - askedAt > frameWait; };
      if (!queues_.WaitFrameTurn(abandon)) {
        if (progress.IsCancelled()) break;
        return pluginStopped();
      }
      uint8_t* pixels = player_.DecodeForDisplay(frame, &file);
      if (pixels == nullptr) {
        queues_.CancelFrameTurn();
      } else {
        imgproc::PluginFrameFormat format{0,
                                          int32_t(frame.width),
                                          int32_t(frame.height),
                                          16,
                                          int32_t(frame.width * 2),
                                          storage ? 0u : 1u,
                                          frame.width * frame.height * 2};
        queues_.PostFrame(imgproc::kPnlReqFrame, imgproc::kWantMain, pixels, format);
        if (!queues_.WaitFrameTurn(abandon)) {
          if (progress.IsCancelled()) break;
          return pluginStopped();
        }
        queues_.CancelFrameTurn();
        std::shared_ptr<const PluginResult> picture = queues_.CurrentResult();
        if (picture && !out->Write(*picture, &frame)) {
          out->Finish(storage::DiffMs(frame.time, fileStart));
          return failedToCreate();
        }
      }
      progress.SetPos(static_cast<int>(std::clamp<int64_t>(storage::DiffMs(frame.time, begin), 0, INT32_MAX)));
    }
    // The next video record, or the end of the range.
    bool read = false;
    do {
      read = file.ReadNextRecord(&frame, true);
    } while (read && frame.frameType == storage::kFrameTypeAudio && storage::DiffMs(frame.time, end) < 0);
    if (!read) {
      damaged = storage::DiffMs(file.CurrentTime(), end) < 0;
      break;
    }
    if (storage::DiffMs(frame.time, end) >= 0) {
      progress.SetPos(static_cast<int>(std::min<int64_t>(total, INT32_MAX)));
      break;
    }
  }
  const bool finished = out ? out->Finish(storage::DiffMs(frame.time, fileStart)) : true;
  if (progress.IsCancelled()) {
    *icon = MB_ICONWARNING;
    return LangText("Message", "IDS_MSG_TRANSAVICANCEL", IDS_MSG_TRANSAVICANCEL);
  }
  if (!finished) return failedToCreate();
  if (damaged) {
    // A record that cannot be read before the end of the range: what was
    // written is kept, and the user is told the export is incomplete.
    return LangText("Message", "IDS_MSG_INVALIDRECORDFILE", IDS_MSG_INVALIDRECORDFILE);
  }
  *icon = MB_ICONINFORMATION;
  return LangText("Message", "IDS_MSG_TRANSAVIFINISH", IDS_MSG_TRANSAVIFINISH);
}

}  // namespace enhancer
