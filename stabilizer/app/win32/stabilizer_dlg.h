// CStabilizerDlg: the stabiliser's only window, a borderless 1024 x 768
// skinned dialog that shows one record file twice side by side (the source
// on the left, the stabilised picture on the right) with play buttons, a
// position slider, segment marks, the deinterlace and smoothness choices and
// the Save Video command. A playback thread shows the frames; an analysis
// thread analyses, on demand, the minute the player has reached; an export
// thread writes the stabilised picture to a file.
#pragma once
#include <windows.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "enhancer/lang_table.h"
#include "enhancer/win32/ddraw_frame_renderer.h"
#include "enhancer/win32/save_avi_dlg.h"
#include "enhancer/win32/skin_button.h"
#include "enhancer/win32/skin_paint.h"
#include "enhancer/win32/xslider_ctrl.h"
#include "framework/dialog.h"
#include "framework/message_map.h"
#include "stabilizer/app/win32/channel_codecs.h"
#include "stabilizer/app/win32/deinterlacer.h"
#include "stabilizer/frame_warp.h"
#include "stabilizer/stabilizer_engine.h"
#include "storage/dvr_record_file.h"

namespace stabilizer {

enum PlayState : int {
  PLAY_FIRST = 0,
  PLAY_PREVIOUS = 1,
  PLAY_PAUSE = 2,
  PLAY_PLAY = 3,
  PLAY_NEXT = 5,
  PLAY_LAST = 6,
  PLAY_SLIDER_TRACK = 7,
  PLAY_SLIDER_END = 8,
  PLAY_QUIT = 9,
};

// How long the dialog waits at exit for its threads before it leaves them
// to the end of the process.
constexpr DWORD kThreadExitWaitMs = 10000;

class CStabilizerDlg : public framework::CDialog {
 public:
  CStabilizerDlg(framework::CWnd* parent, std::string programFolder, HMODULE skin, enhancer::CLangTable& lang);
  ~CStabilizerDlg() override;

  // owner: the enhancer's window (null when none); path: the file to open
  // at once (empty: the program runs alone); branding 0 or 1.
  void SetLaunchParams(HWND owner, const std::string& path, int branding);

  // A message of the program: language text, else string resource, with
  // "\n" expanded; shown owned by the dialog.
  std::string Message(int id);

  // False when a worker thread was still running when the dialog ended.
  bool ThreadsEnded() const { return threadsEnded_; }

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override {}
  void OnCancel() override;
  BOOL PreTranslateMessage(MSG* msg) override;
  LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override;

  DECLARE_MESSAGE_MAP()

 public:
  // Message-map handlers.
  void OnPaint();
  BOOL OnEraseBkgnd(HDC) { return TRUE; }
  void OnDrawItem(int id, LPDRAWITEMSTRUCT item);
  void OnLButtonDown(UINT flags, POINT p);
  void OnLButtonUp(UINT flags, POINT p);
  void OnMouseMove(UINT flags, POINT p);
  void OnHScroll(UINT code, UINT pos, HWND bar);
  void OnLoadFile();
  void OnSaveVideo();
  void OnSegment();
  void OnAbout();
  void OnMinimize();
  void OnExit() { OnCancel(); }
  void OnPlayFirst() { SetPlay(PLAY_FIRST); }
  void OnPlayPrevious() { SetPlay(PLAY_PREVIOUS); }
  void OnPlayPause() { SetPlay(PLAY_PAUSE); }
  void OnPlayPlay();
  void OnPlayNext() { SetPlay(PLAY_NEXT); }
  void OnPlayLast() { SetPlay(PLAY_LAST); }
  void OnDeinterlace();
  void OnDeinterlaceStatic();
  void OnDeinterlaceDynamic();
  void OnSmoothnessChange();
  LRESULT OnWorkerMessage(WPARAM wp, LPARAM lp);
  LRESULT OnWorkerEnable(WPARAM wp, LPARAM lp);
  LRESULT OnWorkerSlider(WPARAM wp, LPARAM lp);

 private:
  enum ExportKind { kExportStorage, kExportSpeed, kExportDvr };

  // Layout and controls.
  bool ReadLayoutRect(const char* section, const char* key, RECT* rect);
  bool LoadLayout();
  void EnableControls(bool enable, bool enableOpen);
  void PlaceMarkers();
  // The tooltip tools of the launch mode with their texts.
  void AddToolTips();

  // The file.
  bool OpenSourceFile(const std::string& path);
  void ScanFileTimes();
  bool ValidateRecordFile();

  // Steps shared by the threads.
  bool DecodeAndDeinterlace(int channel, storage::FrameInfo* frame, storage::CDvrRecordFile* file, uint8_t* buffer);
  void ShowFrameTime(const storage::FrameInfo& frame, bool moveSlider);
  void ShowStatus(int step, int percent);
  // Draws both pictures; wait false: only when no worker is drawing.
  void ShowFrames(bool wait = true);
  void RedrawPlayTime();
  // The whole window again, its controls included (the dialog paints
  // under its children: the slider's track shows through it).
  void RedrawAll();
  void PostMessageBox(int id, UINT icon);
  void PostEnableControls(bool enable, bool enableOpen);
  storage::FileTime RangeBegin() const;
  storage::FileTime RangeEnd() const;
  void SetPlay(int state);

  // Playback thread.
  void PlaybackThreadProc();
  bool ShowCurrent(int* delay);
  // File 0's decoded picture, stabilised into the display buffer.
  StabFrame DisplayFrame(storage::FileTime time) {
    StabFrame frame;
    frame.width = width_;
    frame.height = height_;
    frame.source = pictures_[0].data();
    frame.destination = display_.data();
    frame.time = time;
    return frame;
  }
  bool ReturnTo(uint32_t sequence);
  void StepFirst();
  void StepPrevious();
  void StepNext();
  void StepLast();
  void StepPlay();
  void StepSlider(int state);
  void LatchPlay();
  void UnlatchPlay();

  // Analysis thread.
  void AnalysisThreadProc();
  bool WorkOutRange(int* slot, storage::FileTime* end);
  void StopAnalysis(bool enable);

  // Exports.
  void ExportThreadProc(ExportKind kind, std::string path, std::shared_ptr<enhancer::ExportProgress> progress);
  int ExportFrames(ExportKind kind, const std::string& path, enhancer::ExportProgress& progress, std::string* problem);

  std::string folder_;
  HMODULE skin_;
  enhancer::CLangTable& lang_;
  int launchMode_ = 2;
  HWND owner_ = nullptr;
  int branding_ = 0;
  std::string path_;
  std::map<std::string, RECT> rects_;

  std::atomic<int> playState_{PLAY_PAUSE};
  std::atomic<int> resumeState_{PLAY_PAUSE};
  std::atomic<int> analysisIdle_{1};
  std::atomic<int> loadFlag_{0};
  std::atomic<int> cacheFound_{0};
  std::atomic<int> smoothing_{0};
  std::atomic<int> quit_{0};
  std::atomic<int> playbackAlive_{0};
  std::atomic<int> analysisAlive_{0};
  std::atomic<int> exporting_{0};
  std::atomic<int> deinterlaceOn_{0};
  std::atomic<int> deinterlaceMode_{kDeinterlaceStatic};
  std::atomic<int> sliderPos_{0};
  std::atomic<bool> playLatched_{false};
  int smoothness_ = kDefaultSmoothness;

  storage::CDvrRecordFile files_[2];
  storage::FrameInfo frames_[2];
  std::vector<uint8_t> payloads_[2];
  std::vector<uint8_t> pictures_[2];
  std::vector<uint8_t> display_;
  std::vector<uint8_t> rgb_[2];
  int width_ = 0;
  int height_ = 0;
  // File 0 is used by the playback thread, the dialog (segment marks) and
  // the exports; they take turns.
  std::mutex file0Lock_;
  // The display buffer and both pictures are drawn by whichever thread
  // showed them last.
  std::mutex drawLock_;

  std::unique_ptr<enhancer::CDDrawFrameRenderer> renderers_[2];
  bool ddraw_ = false;
  std::unique_ptr<CStabilizerEngine> engine_;
  WarpWorkspace playWarp_;
  ChannelCodecs codecs_;
  std::unique_ptr<Deinterlacer> deinterlacer_;

  storage::FileTime first_, last_;
  int durationMs_ = 0;
  std::atomic<uint64_t> segBegin_{0}, segEnd_{0};
  RECT beginMarker_{}, endMarker_{};
  uint32_t lastSliderSequence_ = 0xFFFFFFFFu;

  std::mutex textLock_;
  std::string timeText_;
  std::string statusText_;
  bool statusBlink_ = false;

  std::map<int, std::unique_ptr<enhancer::CSkinButton>> buttons_;
  enhancer::CXSliderCtrl slider_;
  HWND tooltip_ = nullptr;
  HBITMAP brandLogo_ = nullptr;
  enhancer::SkinBitmap background_, companyLogo_, productLogo_, playBar_, beginMark_, endMark_;

  bool threadsEnded_ = true;
  std::thread playback_;
  std::thread analysis_;
  std::thread export_;
};

}  // namespace stabilizer
