// CEnhancerDlg: Vessary's only top-level window, a borderless 1024 x 768
// skinned dialog laid out from "QNlayout.bin" beside the program: the
// settings thumbnails, the video view, the plug-in's panel, the position
// slider, the time labels and 25 skin buttons. It dispatches every command.
#pragma once
#include <windows.h>
#include <commctrl.h>

#include <memory>
#include <mutex>
#include <string>

#include "enhancer/app/main_dialog_layout.h"
#include "enhancer/enhancer_player.h"
#include "enhancer/request_reply_queues.h"
#include "enhancer/win32/plugin_host.h"
#include "enhancer/win32/save_avi_dlg.h"
#include "enhancer/app/setting_list.h"
#include "enhancer/app/win32/video_view.h"
#include "enhancer/win32/skin_button.h"
#include "enhancer/win32/xslider_ctrl.h"
#include "framework/dialog.h"
#include "framework/gdi.h"

namespace enhancer {

class CEnhancerDlg : public framework::CDialog, public PlayerHost, public ReplyHandler {
 public:
  CEnhancerDlg();
  ~CEnhancerDlg() override;

  // Registers the window class the dialog template names (the single
  // instance test finds the running program by it).
  static bool RegisterDialogClass();

  // The rectangle of a layout key ({0,0,0,0} when the key is missing).
  RECT LayoutRect(const char* section, const char* key) const;
  bool Branded() const { return oem_ != 0; }
  const std::string& CurrentFilePath() const { return filePath_; }

  // PlayerHost (player thread) and ReplyHandler (reply thread): each posts
  // to the dialog's own thread, which draws.
  void OnTimeLabel(const storage::FrameInfo& frame, const std::string& text, bool moveSlider, int positionMs) override;
  void OnPlayButtonReleased(bool speedPlay) override;
  void OnThumbnail(const PluginResult& result) override;
  void OnOriginalThumbnail(const PluginResult& result) override;
  void OnProcessedFrame(const PluginResult& result) override;

 protected:
  BOOL OnInitDialog() override;
  void OnCancel() override;
  BOOL PreTranslateMessage(MSG* msg) override;
  LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override;

  void OnPaint();
  void OnDestroy();
  void OnLButtonDown(UINT flags, POINT point);
  void OnLButtonUp(UINT flags, POINT point);
  void OnMouseMove(UINT flags, POINT point);
  void OnHScroll(UINT code, UINT position, HWND scrollBar);

  void OnOpen();
  void OnSaveImage();
  void OnSaveVideo();
  void OnPrintImage();
  void OnExit() { OnCancel(); }
  void OnMinimize() { ShowWindow(SW_SHOWMINIMIZED); }
  void OnSegment();
  void OnAbout();
  void OnFirst() { PlayCommand(kCommandFirst); }
  void OnPrevious() { PlayCommand(kCommandPrevious); }
  void OnPause() { PlayCommand(kCommandPause); }
  void OnPlay() { PlayCommand(kCommandPlay); }
  void OnNext() { PlayCommand(kCommandNext); }
  void OnSpeedPlay() { PlayCommand(kCommandSpeedPlay); }
  void OnLast() { PlayCommand(kCommandLast); }
  void OnAddSetting();
  void OnDeleteSetting();
  void OnRenameSetting();
  void OnLoadSetting();
  void OnSaveSetting();
  void OnZoomIn() { view_.ZoomIn(); }
  void OnZoomOut() { view_.ZoomOut(); }
  void OnZoomReset() { view_.ResetZoom(); }
  void OnFullScreen() { view_.ToggleFullScreen(); }
  void OnStabilizer();
  void OnEndLabelEdit(NMHDR* header, LRESULT* result);
  void OnGetInfoTip(NMHDR* header, LRESULT* result);
  void OnListClick(NMHDR* header, LRESULT* result);

  DECLARE_MESSAGE_MAP()

 private:
  bool ReadLayoutRect(const char* section, const char* key, RECT* rect);
  bool LoadLayout();
  void EnableFileControls(bool enable);
  void EnableButton(unsigned id, bool enable);
  CSkinButton* Button(unsigned id);
  void AddTooltips();
  void PlayCommand(unsigned id);
  void RepositionItems();
  void InsertListItem(size_t index);
  void SetSettingButtonsAfterChange();
  void ApplySetting(const SettingRecord& record, uint32_t flags);
  void RenderAllThumbnails(bool selectNew);
  void SetSettingControlsEnabled(bool enable);
  void PaintOriginalThumbnail(HDC dc);
  void ResetSegmentMarkers();
  LRESULT OnPipelineMessage(UINT msg, WPARAM wp, LPARAM lp);
  std::shared_ptr<const PluginResult> FetchCurrentPicture();
  bool PrintPage(const uint8_t* pixels, int width, int height);
  // The export worker's whole run; returns the message to show.
  std::string RunExport(const std::string& path, bool storage, ExportProgress& progress, UINT* icon);

  RECT rects_[64] = {};
  bool layoutMessageShown_ = false;
  int oem_ = 0;
  framework::Bitmap brandLogo_;
  CSkinButton buttons_[kSkinButtonCount];
  CXSliderCtrl slider_;
  HWND tooltip_ = nullptr;
  HWND list_ = nullptr;
  HIMAGELIST images_ = nullptr;
  CSettingList settings_;
  CVideoView view_;
  HICON icon_ = nullptr;

  // The pipeline, in start order (stopped in reverse by OnCancel).
  NamedFrameGate gate_;
  BusRequestTarget target_;
  RequestReplyQueues queues_;
  CPluginLoader loader_;
  EnhancerPlayer player_;
  bool pipelineStarted_ = false;
  std::shared_ptr<const PluginResult> shown_;  // the picture the view points into
  BITMAPINFOHEADER shownHeader_{};

  std::mutex textLock_;                     // the time label, written by the player thread
  std::shared_ptr<PluginResult> original_;  // the last unadjusted thumbnail (under textLock_)
  size_t thumbnailCounter_ = 0;
  bool selectNewItem_ = false;
  RECT segmentBegin_{}, segmentEnd_{};
  bool beginSet_ = false, endSet_ = false;
  std::string timeLabel_;  // under textLock_
  int channel_ = 0;        // of the frame shown, under textLock_
  std::string beginTime_;
  std::string endTime_;
  std::string filePath_;
};

}  // namespace enhancer
