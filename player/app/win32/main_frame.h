// CMainFrame: the player's one skinned window. It turns skin-button clicks
// into commands of the active playback engine, opens sources through the
// file-type, disk, event and date dialogs, drags the sliders, takes
// snapshots, prints, exports, switches the skin's language, starts the
// suite's other programs and closes everything in order.
#pragma once

#include <windows.h>

#include <memory>
#include <mutex>
#include <string>

#include "framework/wnd.h"
#include "player/app/main_frame_rules.h"
#include "player/app/player_globals.h"
#include "player/app/segment_export_controller.h"
#include "player/app/speed_panel.h"
#include "player/app/win32/date_dlg.h"
#include "player/app/win32/display_mode.h"
#include "player/app/win32/event_select_dlg.h"
#include "player/app/win32/skin_panel.h"
#include "player/playback/win32/video_wnd.h"
#include "player/shared/tooltip_file.h"

namespace player {

// Posted by the backup tool when its main dialog goes.
constexpr UINT WM_BACKUP_CLOSED = WM_USER + 1;

class CMainFrame : public framework::CWnd, private IPlayerPanel {
 public:
  static constexpr const char* kClassName = "Lumeno";
  static constexpr int kHotKeyId = 999;

  CMainFrame(PlayerPlayback& playback, std::string programFolder);
  ~CMainFrame() override;

  // Registers the window class and creates the 1024 x 768 pop-up.
  BOOL Create();
  // Switches the display to 1024 x 768 for as long as the player runs.
  void SwitchDisplayMode() { display_.SwitchTo(1024, 768); }

  int Language() const { return language_; }
  CSkinPanel& Skin() { return skin_; }

 protected:
  int OnCreate(LPCREATESTRUCT create);
  LRESULT OnSetFocus(WPARAM, LPARAM) { return 0; }
  void OnLButtonDown(UINT flags, POINT point);
  void OnLButtonUp(UINT flags, POINT point);
  void OnMouseMove(UINT flags, POINT point);
  void OnPaint();
  void OnKeyDown(UINT key, UINT repeat, UINT flags);
  void OnClose();
  void OnDestroy();
  void OnHotKey(UINT id, UINT modifiers, UINT key);
  LRESULT OnBackupClosed(WPARAM, LPARAM);
  LRESULT OnUpdateChannels(WPARAM, LPARAM) { return UpdateChannelButtons(); }
  void OnSnapshot();
  void OnPrint();
  void OnOutput();
  void OnBackup();
  void OnLaunchEnhancer();
  void OnLaunchGlemto();
  void OnLanguageEnglish() { OnLanguage(32774); }
  void OnLanguageTraditionalChinese() { OnLanguage(32775); }
  void OnLanguageTurkish() { OnLanguage(32777); }
  void OnLanguageRussian() { OnLanguage(32779); }
  void OnAppAbout();

  DECLARE_MESSAGE_MAP()

 private:
  // IPlayerPanel: what the engines draw and ask (timer threads included).
  void DrawTimeAndSpeed(const storage::SystemTime& time, float speed) override;
  int SliderRange() const override;
  void DrawPositionKnob(int position) override { skin_.DrawPositionKnob(position); }
  int GetKnobOffset() const override { return skin_.GetKnobOffset(); }
  void SetMarkerA(int offset) override { skin_.SetMarkerA(offset); }
  void SetMarkerB(int offset) override { skin_.SetMarkerB(offset); }
  void ClearMarkers() override { skin_.ClearMarkers(); }
  void ShowTooltipLine(int line) override { ShowLine(line); }

  void LoadSkin();
  void SaveLanguage();
  void OnLanguage(int id);
  void Dispatch(const std::string& name, POINT point);
  void ShowMenu(int menuId, POINT point);

  // The two roads that open a source, and the event list of an open disk.
  void FileTypeRoad(bool fromDateButton);
  void DiskRoad();
  void FolderRoad();
  void EventListRoad();
  PlayingEvent CurrentPlayingEvent();

  void ApplyLayout(int kind);
  void SelectChannel(int n);
  LRESULT UpdateChannelButtons();
  void SetChannelButtons(const ChannelButtonStates& states);
  void SetVolumeSlider(int percent);
  void DragPosition(int x);
  void Launch(const std::string& relativePath, bool backupTool);

  void PauseAll();
  ActiveSource Source() const { return playback_.Context().Source(); }
  IVideoEngine* Active() { return playback_.ActiveEngine(); }
  bool AnyExporting() const;
  // Messages: Tooltip.ini lines, with our own English text where the line is empty.
  void ShowLine(int line, const std::string& fallback = {}, const std::string& detail = {});
  void ShowText(const std::string& text);

  PlayerPlayback& playback_;
  std::string folder_;
  TooltipFile tooltips_;
  std::string folderRoot_;  // the backup folder the record-folder road works on
  CDateDlg dateDlg_;
  DisplayMode display_;
  CVideoWnd video_;
  CSkinPanel skin_;
  SpeedPanelPainter speedPanel_;
  std::mutex speedPanelLock_;
  int layoutKind_ = -1;
  int firstChannelButton_ = 6;
  int lastFileType_ = -1;
  int language_ = 32774;
  bool dragWasPlaying_ = false;
  bool dragWasReverse_ = false;
  bool volumeFromDevice_[2] = {true, true};  // disk, folder: not yet set from wave-out
  int playingDisk_ = -1;
  int playingEvent_ = -1;
  std::unique_ptr<IAviFileApi> aviFiles_;
  std::unique_ptr<SegmentExportController> exports_;
};

}  // namespace player
