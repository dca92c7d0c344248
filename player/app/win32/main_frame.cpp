/*
 * Runs the player's main window and turns clicks on its skin into playback. OnLButtonUp passes the
 * released button's name to Dispatch, which drives the engine of the active source (recorder disk
 * or record folder) or starts one of the "road" methods. A road leads through dialogs, opens the
 * chosen recording, makes its source the active one and sets the channel buttons. The disk
 * database is shared with the event dialog, so playingDisk_ and playingEvent_ remember what the
 * main engine had open. Closing has a fixed order: export worker, engines, panel, then the window.
 */
#include "player/app/win32/main_frame.h"

#include <commdlg.h>
#include <winspool.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <vector>

#include "base/dib_layout.h"
#include "framework/file_dialog.h"
#include "framework/gdi.h"
#include "framework/message_box_seam.h"
#include "player/app/main_frame_rules.h"
#include "player/app/player_resources.h"
#include "player/app/win32/dialog_texts.h"
#include "player/app/skin_table.h"
#include "player/app/view_commands.h"
#include "player/app/win32/about_dlg.h"
#include "player/shared/win32/disk_select_dlg.h"
#include "storage/language_text.h"
#include "player/app/win32/exit_dlg.h"
#include "player/shared/win32/folder_browser.h"
#include "player/app/win32/program_launcher.h"
#include "player/app/win32/select_file_type_dlg.h"
#include "player/shared/win32/vfw_avi_file_api.h"
#include "storage/jpeg_snapshot.h"

namespace player {

namespace {

// A file of that name does not count as a folder, and a failed query counts as missing.
bool FolderExists(const std::string& path) {
  const DWORD attributes = ::GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Collects the engine's channels into the flags that the button and paging rules take.
ChannelFlags PresenceOf(const IVideoEngine& engine) {
  ChannelFlags p{};
  for (int ch = 0; ch < kChannelCount; ++ch) p[ch] = engine.Present(ch);
  return p;
}

// Built-in texts of the messages the player adds for failures.
constexpr const char* kSnapshotNotSavedText = "The snapshot could not be saved.";
constexpr const char* kSnapshotExtensionText = "Snapshots are saved as .jpg or .bmp files.";
constexpr const char* kProgramNotStartedText = "The program could not be started.";
constexpr const char* kOutputExtensionText = "Exports are saved as .avi or .mpg files.";
constexpr const char* kNoPrinterText = "No printer is installed.";
constexpr const char* kDiskNotOpenedText = "The recorder disk could not be opened.";

}  // namespace

// The ID_ commands come from the popup menus of ShowMenu; ID_APP_ABOUT is also sent by the About
// button of CExitDlg.
BEGIN_MESSAGE_MAP(CMainFrame, framework::CWnd)
ON_WM_CREATE()
ON_MESSAGE(WM_SETFOCUS, OnSetFocus)
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_WM_MOUSEMOVE()
ON_WM_PAINT()
ON_WM_KEYDOWN()
ON_WM_CLOSE()
ON_WM_DESTROY()
ON_WM_HOTKEY()
ON_MESSAGE(WM_BACKUP_CLOSED, OnBackupClosed)
ON_MESSAGE(WM_UPDATE_CHANNELS, OnUpdateChannels)
ON_COMMAND(ID_SNAPSHOT, OnSnapshot)
ON_COMMAND(ID_PRINT, OnPrint)
ON_COMMAND(ID_OUTPUT, OnOutput)
ON_COMMAND(ID_BACKUP, OnBackup)
ON_COMMAND(ID_ENHANCER, OnLaunchEnhancer)
ON_COMMAND(ID_LANGUAGE_ENGLISH, OnLanguageEnglish)
ON_COMMAND(ID_LANGUAGE_TC, OnLanguageTraditionalChinese)
ON_COMMAND(ID_LANGUAGE_TURKISH, OnLanguageTurkish)
ON_COMMAND(ID_LANGUAGE_RUSSIAN, OnLanguageRussian)
ON_COMMAND(ID_APP_ABOUT, OnAppAbout)
END_MESSAGE_MAP()

CMainFrame::CMainFrame(PlayerPlayback& playback, std::string programFolder)
    : playback_(playback),
      folder_(std::move(programFolder)),
      dateDlg_(folderRoot_, this),
      video_([&playback] { return playback.ActiveEngine(); }, playback.Context().FullScreen(),
             [this] { SetFullScreen(hwnd_, video_.GetSafeHwnd(), false, Active(), [this] { skin_.HideTooltip(); }); }) {
}

// OnClose unbinds the panel too; this covers a frame destroyed without it, which the playback
// would otherwise still point to.
CMainFrame::~CMainFrame() { playback_.Panel().Bind(nullptr); }

BOOL CMainFrame::Create() {
  HICON icon = ::LoadIconA(::GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDR_MAINFRAME));
  // A system colour number plus one is what Windows accepts in place of a background brush.
  if (!RegisterWindowClass(kClassName, CS_DBLCLKS, reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1), icon,
                           ::LoadCursor(nullptr, IDC_ARROW)))
    return FALSE;
  const RECT rect{0, 0, 1024, 768};
  // WS_CLIPCHILDREN keeps the skin's painting out of the video child window.
  return CreateEx(0, kClassName, "Lumeno", WS_POPUP | WS_CLIPCHILDREN, rect, nullptr, 0);
}

// Returning -1 makes the window creation fail. The language must be known before LoadSkin picks
// its folder, and the panel is bound last, when the skin it draws with is loaded.
int CMainFrame::OnCreate(LPCREATESTRUCT) {
  // 800 x 600 pixels with the corner at (25, 19).
  const RECT videoRect{25, 19, 825, 619};
  if (!video_.Create(this, videoRect, 1)) return -1;
  video_.ShowWindow(SW_SHOW);
  playback_.SetVideoWindow(video_.GetSafeHwnd());
  ::RegisterHotKey(hwnd_, kHotKeyId, MOD_CONTROL | MOD_ALT, 'V');

  std::ifstream setting(SkinImagePath(folder_, kLanguageSettingFile), std::ios::binary);
  if (!setting) {
    ShowText(kLanguageSettingMissingText);
  } else {
    char bytes[kLanguageSettingBytes] = {};
    setting.read(bytes, sizeof bytes);
    // Passes on just the bytes really read, so a file shorter than the buffer adds no padding.
    language_ = ParseLanguageSetting(std::string(bytes, static_cast<size_t>(setting.gcount())));
  }
  speedPanel_.Load(folder_);
  LoadSkin();
  // The date button belongs to record folders; FolderRoad enables it once one is open.
  skin_.SetButtonStateByName("date", kStateDisabled);
  playback_.Panel().Bind(this);
  return 0;
}

// Builds the whole skin for language_, at creation and again from OnLanguage, which clears the old
// skin first.
void CMainFrame::LoadSkin() {
  skin_.Attach(this);
  if (!tooltips_.Load(folder_)) ShowText(kTooltipFileMissingText);
  std::string folder = LanguageFolderPath(folder_, language_);
  if (folder.empty() || !FolderExists(folder)) {
    // language_ changes along with the folder, so the check mark in the language menu and the
    // saved setting name the skin really in use.
    language_ = kLanguageEnglish;
    folder = LanguageFolderPath(folder_, language_);
  }
  skin_.SetBackground(folder, kBackgroundImage);
  static const int kLaterStates[] = {kStateHover, kStatePressed, kStateDisabled};
  for (const SkinButtonLayout& b : SkinButtons()) {
    const char* tooltip = b.tooltipLine >= 0 ? tooltips_.Line(b.tooltipLine).c_str() : nullptr;
    // The normal image brings the button's name, kind, place and tooltip. The loop below adds the
    // other images to the same index: images[1] is hover, images[2] pressed, images[3] disabled,
    // and a missing one is skipped.
    skin_.AddButton(folder, b.images[0], b.index, kStateNormal, tooltip, b.kind, b.name, b.x, b.y);
    for (int k = 1; k < 4; ++k) {
      if (b.images[k]) skin_.AddButton(folder, b.images[k], b.index, kLaterStates[k - 1], nullptr, -1, nullptr, -1, -1);
    }
  }
  firstChannelButton_ = kFirstChannelButton;
  // The sound button shows whether sound is on (it starts on).
  skin_.SetButtonStateByName("sound", playback_.Context().SoundOff() ? kStateNormal : kStatePressed);
  skin_.LoadVolumeSlider(folder, kVolumeSlider.knob, kVolumeSlider.back, kVolumeSlider.x, kVolumeSlider.y);
  skin_.LoadPositionSlider(folder, kPositionSlider.knob, kPositionSlider.back, kPositionSlider.x, kPositionSlider.y);
  skin_.LoadMarkers(folder, kMarkerAImage, kMarkerBImage);
}

// Called from OnClose, so a language picked in the menu reaches the setting file when the player
// closes, not before.
void CMainFrame::SaveLanguage() {
  const std::string path = SkinImagePath(folder_, kLanguageSettingFile);
  // Over the first bytes of the existing file; a missing file is not made.
  std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
  if (!file) {
    ShowText(kLanguageSettingMissingText);
    return;
  }
  const std::string text = FormatLanguageSetting(language_);
  file.write(text.data(), static_cast<std::streamsize>(text.size()));
}

// ---------------------------------------------------------------- messages

void CMainFrame::ShowText(const std::string& text) { framework::ShowMessageBox(hwnd_, text, "", MB_OK); }

// The line from the tooltip file wins, and `fallback` steps in when that line is empty. If the
// file was not loaded, the message says so instead. `detail` follows on a line of its own, or
// stands alone when there is no other text.
void CMainFrame::ShowLine(int line, const std::string& fallback, const std::string& detail) {
  std::string text = tooltips_.Loaded() ? tooltips_.Line(line) : std::string(kTooltipFileMissingText);
  if (text.empty()) text = fallback;
  if (!detail.empty()) text += (text.empty() ? "" : "\n") + detail;
  ShowText(text);
}

// ---------------------------------------------------------------- panel

void CMainFrame::DrawTimeAndSpeed(const storage::SystemTime& time, float speed) {
  // Lets one caller draw at a time; without a window the call does nothing.
  std::lock_guard<std::mutex> guard(speedPanelLock_);
  if (hwnd_) speedPanel_.Draw(hwnd_, time, speed);
}

int CMainFrame::SliderRange() const { return skin_.SliderRange(CSkinPanel::SliderKind::Position); }

// ---------------------------------------------------------------- mouse

bool CMainFrame::AnyExporting() const { return playback_.Hdd().IsExporting() || playback_.Dvr().IsExporting(); }

// Pauses both engines whatever the source is, so callers need not ask which one is active.
void CMainFrame::PauseAll() {
  playback_.Hdd().Pause();
  playback_.Dvr().Pause();
}

void CMainFrame::OnLButtonDown(UINT, POINT point) {
  // A press during an export takes no capture, so the matching release leaves OnLButtonUp at its
  // capture test.
  if (AnyExporting()) return;
  ::SetCapture(hwnd_);
  skin_.ButtonDown(point.x, point.y);
  if (skin_.DraggingPosition()) {
    // Noted at the press, because the first DragPosition pauses both engines. OnLButtonUp uses the
    // two flags to go on in the same direction.
    dragWasPlaying_ = dragWasReverse_ = false;
    if (Source() == ActiveSource::RecorderDisk) {
      dragWasPlaying_ = playback_.Hdd().IsPlaying();
      dragWasReverse_ = playback_.Hdd().IsReverse();
    } else if (Source() == ActiveSource::RecordFolder) {
      dragWasPlaying_ = playback_.Dvr().IsPlaying();
      dragWasReverse_ = playback_.Dvr().IsReverse();
    }
  }
  Default();
}

void CMainFrame::OnLButtonUp(UINT, POINT point) {
  // Without the capture the press was not taken by this window, so the release must not trigger a
  // button.
  if (::GetCapture() != hwnd_) {
    Default();
    return;
  }
  ::ReleaseCapture();
  if (skin_.DraggingPosition()) {
    skin_.ButtonUp();
    // Playback that was paused before the drag stays paused at the new place.
    if (dragWasPlaying_) {
      if (Source() == ActiveSource::RecorderDisk) {
        dragWasReverse_ ? playback_.Hdd().PlayReverse() : playback_.Hdd().Play();
      } else if (Source() == ActiveSource::RecordFolder) {
        dragWasReverse_ ? playback_.Dvr().PlayReverse() : playback_.Dvr().Play();
      }
    }
  } else if (skin_.DraggingVolume()) {
    skin_.ButtonUp();
  } else {
    const int index = skin_.ButtonUp();
    if (index >= 0) {
      // A command may open a dialog: the tooltip must not stay over it.
      skin_.HideTooltip();
      // The button is passed on by name. The point goes along in client coordinates so that
      // ShowMenu can open its menu there.
      Dispatch(skin_.GetButtonName(index), point);
    }
  }
  Default();
}

void CMainFrame::OnMouseMove(UINT, POINT point) {
  skin_.MouseMove(point.x, point.y);
  if (skin_.DraggingPosition()) {
    DragPosition(point.x);
  } else if (skin_.DraggingVolume()) {
    const SkinSlider& v = skin_.Slider(CSkinPanel::SliderKind::Volume);
    // A negative result means the point gives no volume, and the device keeps its setting.
    const int percent = VolumePercentAt(point.x, v.minimum, v.maximum);
    if (percent >= 0) playback_.Context().WaveOut().SetVolume(percent);
  }
}

// Turns a mouse position into a seek and leaves the engines paused; OnLButtonUp starts them again.
// With a minimum of 30 and a range of 400, x = 500 gives 470 and is clamped to 400, while x = 10
// gives 0.
void CMainFrame::DragPosition(int x) {
  PauseAll();
  const SkinSlider& s = skin_.Slider(CSkinPanel::SliderKind::Position);
  const int range = skin_.SliderRange(CSkinPanel::SliderKind::Position);
  // The conversions below need a range to divide the recording over.
  if (range <= 0) return;
  const int p = std::clamp(x - s.minimum, 0, range);
  if (Source() == ActiveSource::RecorderDisk) {
    CHddPlayer& hdd = playback_.Hdd();
    const int64_t second = DiskSecondAtOffset(p, range, hdd.EventLength());
    // Seconds count from 0, so an event of 3600 seconds ends at 3599. A negative second means
    // there is no target.
    if (second >= 0) hdd.SeekToSecond(static_cast<int>(std::min<int64_t>(second, hdd.EventLength() - 1)), true, false);
  } else if (Source() == ActiveSource::RecordFolder) {
    CDvrPlayer& dvr = playback_.Dvr();
    const int64_t target = FolderMsAtOffset(p, range, dvr.Duration());
    const int64_t elapsed = dvr.Elapsed();
    // SeekToTime takes a distance, not a position: going from 8000 ms to 5000 ms passes -3000. No
    // seek is made when the target is where playback already stands.
    if (target >= 0 && target != elapsed) dvr.SeekToTime(target - elapsed, false);
  }
}

void CMainFrame::OnPaint() {
  {
    // The inner block ends the paint before the engines draw, so their time and speed text lands
    // on top of the fresh skin.
    const framework::PaintDc dc(hwnd_);
    skin_.Repaint(dc);
  }
  if (Source() == ActiveSource::RecorderDisk && playback_.Hdd().IsOpened()) playback_.Hdd().DrawPanelText(true);
  if (Source() == ActiveSource::RecordFolder && playback_.Dvr().IsOpened()) playback_.Dvr().DrawPanelText(true);
}

void CMainFrame::OnKeyDown(UINT, UINT, UINT) {
  // Any key leaves full screen. exchange returns the old value, so the window is switched back
  // just once even if another path clears the flag too.
  if (playback_.Context().FullScreen().exchange(false))
    SetFullScreen(hwnd_, video_.GetSafeHwnd(), false, Active(), [this] { skin_.HideTooltip(); });
}

void CMainFrame::OnHotKey(UINT id, UINT, UINT) {
  // Ctrl+Alt+V, registered in OnCreate. Hot keys are system-wide, so it arrives even while another
  // program has the focus.
  if (id == kHotKeyId) framework::ShowMessageBox(hwnd_, "Version 7.1.0.23", "Lumeno", MB_OK);
}

LRESULT CMainFrame::OnBackupClosed(WPARAM, LPARAM) {
  // Undoes the disabling that Launch does for the backup tool.
  EnableWindow(TRUE);
  return 1;
}

// ---------------------------------------------------------------- buttons

void CMainFrame::Dispatch(const std::string& name, POINT point) {
  const ActiveSource source = Source();
  CHddPlayer& hdd = playback_.Hdd();
  CDvrPlayer& dvr = playback_.Dvr();
  // With no active source both flags are false, and the playback buttons below do nothing.
  const bool disk = source == ActiveSource::RecorderDisk, folder = source == ActiveSource::RecordFolder;
  if (name == "power") {
    CExitDlg dialog(this);
    const INT_PTR result = dialog.DoModal();
    if (result == IDOK) {
      // The engines stop for good in OnClose; pausing first ends a tick in flight.
      PauseAll();
      PostMessage(WM_CLOSE);
    } else if (result == IDCANCEL && dialog.MinimizeChosen()) {
      ShowWindow(SW_MINIMIZE);
    }
  } else if (name == "list") {
    PauseAll();
    storage::CDiskDatabase& db = playback_.Database();
    // The event list needs a disk open in the database and an event open in the main engine.
    if (db.Kind() != 0 && db.DiskNumber() >= 0 && hdd.IsOpened())
      EventListRoad();
    else
      ShowLine(tooltip_line::kNoDiskForEventList);
  } else if (name == "open file") {
    FileTypeRoad(false);
  } else if (name == "date") {
    FileTypeRoad(true);
  } else if (name == "play") {
    disk ? hdd.Play() : folder ? dvr.Play() : void();
  } else if (name == "pause") {
    disk ? hdd.Pause() : folder ? dvr.Pause() : void();
  } else if (name == "rewind") {
    disk ? hdd.PlayReverse() : folder ? dvr.PlayReverse() : void();
  } else if (name == "next") {
    disk ? void(hdd.StepForward()) : folder ? dvr.StepForward() : void();
  } else if (name == "prev") {
    disk ? hdd.StepBackward() : folder ? dvr.StepBackward() : void();
  } else if (name == "slow") {
    disk ? hdd.Slower() : folder ? dvr.Slower() : void();
  } else if (name == "fast") {
    disk ? hdd.Faster() : folder ? dvr.Faster() : void();
  } else if (name == "begin") {
    disk ? hdd.GoToBegin() : folder ? dvr.GoToBegin() : void();
  } else if (name == "end") {
    disk ? hdd.GoToEnd() : folder ? dvr.GoToEnd() : void();
  } else if (name == "segment") {
    if (disk && hdd.IsOpened()) hdd.ToggleSegment();
    if (folder && dvr.IsOpened()) dvr.ToggleSegment();
  } else if (name == "One Division") {
    // The numbers are the codes LayoutFromInt reads, not window counts in rising order: 2 stands
    // for sixteen windows and 3 for eight.
    ApplyLayout(0);
  } else if (name == "Four Division") {
    ApplyLayout(1);
  } else if (name == "Sixteen Division") {
    ApplyLayout(2);
  } else if (name == "Eight Division") {
    ApplyLayout(3);
  } else if (name == "Nine Division") {
    ApplyLayout(4);
  } else if (name == "Thirteen Division") {
    ApplyLayout(5);
  } else if (name == "export") {
    ShowMenu(IDR_EXPORT_MENU, point);
  } else if (name == "advance") {
    ShowMenu(IDR_ADVANCE_MENU, point);
  } else if (name == "language") {
    ShowMenu(IDR_LANGUAGE_MENU, point);
  } else if (name == "sound") {
    std::atomic<bool>& off = playback_.Context().SoundOff();
    off = !off;
  } else if (name == "watermark") {
    OnLaunchGlemto();
  } else if (name == "full screen") {
    // A second click in full screen finds the flag already set and changes nothing.
    if (!playback_.Context().FullScreen().exchange(true))
      SetFullScreen(hwnd_, video_.GetSafeHwnd(), true, Active(), [this] { skin_.HideTooltip(); });
  } else if (name.size() == 4 && name.compare(0, 2, "ch") == 0) {
    // "ch07" gives 7. Letters after "ch" give 0, which the range test rejects. SelectChannel
    // counts from 1 as well.
    const int n = std::atoi(name.c_str() + 2);
    if (n >= 1 && n <= kChannelCount) {
      SelectChannel(n);
      UpdateChannelButtons();
    }
  }
}

// Loads a new copy of the menu for each call, so changed texts and check marks do not carry over
// to the next one.
void CMainFrame::ShowMenu(int menuId, POINT point) {
  HMENU menu = ::LoadMenuA(::GetModuleHandleA(nullptr), MAKEINTRESOURCEA(menuId));
  if (!menu) return;
  HMENU popup = ::GetSubMenu(menu, 0);
  struct Item {
    int command, line;
  };
  static const Item kTexts[] = {{ID_SNAPSHOT, tooltip_line::kSnapshotMenu},
                                {ID_PRINT, tooltip_line::kPrintMenu},
                                {ID_OUTPUT, tooltip_line::kOutputMenu},
                                {ID_BACKUP, tooltip_line::kBackupToolMenu},
                                {ID_ENHANCER, tooltip_line::kEnhancerMenu},
                                {ID_LANGUAGE_ENGLISH, tooltip_line::kEnglishMenu},
                                {ID_LANGUAGE_TC, tooltip_line::kTraditionalChineseMenu},
                                {ID_LANGUAGE_RUSSIAN, tooltip_line::kRussianMenu},
                                {ID_LANGUAGE_TURKISH, tooltip_line::kTurkishMenu}};
  for (const Item& item : kTexts) {
    const std::string& text = tooltips_.Line(item.line);
    // GetMenuState returns -1 for a command the popup does not have, which lets one table serve
    // the three menus. An empty line keeps the text of the menu resource.
    if (!text.empty() && ::GetMenuState(popup, item.command, MF_BYCOMMAND) != static_cast<UINT>(-1))
      ::ModifyMenuA(popup, item.command, MF_BYCOMMAND | MF_STRING, item.command, text.c_str());
  }
  if (menuId == IDR_LANGUAGE_MENU) {
    // The language numbers are used as menu command ids here, so the two sets must stay equal. The
    // current language is checked, and one without a skin folder is greyed.
    for (int id : {kLanguageEnglish, kLanguageTraditionalChinese, kLanguageRussian, kLanguageTurkish}) {
      if (id == language_) {
        ::CheckMenuItem(popup, id, MF_BYCOMMAND | MF_CHECKED);
      } else if (!FolderExists(LanguageFolderPath(folder_, id))) {
        ::EnableMenuItem(popup, id, MF_BYCOMMAND | MF_GRAYED);
      }
    }
  }
  // TrackPopupMenu wants screen coordinates and sends the choice back as WM_COMMAND to this
  // window's message map. Destroying the menu frees its popup as well.
  POINT screen = point;
  ::ClientToScreen(hwnd_, &screen);
  ::TrackPopupMenu(popup, TPM_LEFTALIGN | TPM_LEFTBUTTON, screen.x, screen.y, 0, hwnd_, nullptr);
  ::DestroyMenu(menu);
}

// ---------------------------------------------------------------- sources

PlayingEvent CMainFrame::CurrentPlayingEvent() {
  PlayingEvent playing;
  // All three must hold before there is something to go back to. The position is read just in that
  // case; an inactive record tells the event dialog to restore nothing.
  playing.active = Source() == ActiveSource::RecorderDisk && playback_.Hdd().IsOpened() && playingDisk_ >= 0;
  playing.disk = playingDisk_;
  playing.event = playingEvent_;
  playing.second = playing.active ? playback_.Hdd().CurrentSecond() : 0;
  return playing;
}

void CMainFrame::EventListRoad() {
  // Saved before the dialog opens, since its Cancel path moves the main engine; the markers are
  // put back afterwards.
  const int markerA = skin_.MarkerA(), markerB = skin_.MarkerB();
  storage::CDiskDatabase& db = playback_.Database();
  CEventSelectDlg dialog(db.DiskNumber(), playback_, CurrentPlayingEvent(), this);
  if (dialog.DoModal() != IDOK) {
    skin_.ClearMarkers();
    skin_.SetMarkerA(markerA);
    skin_.SetMarkerB(markerB);
    skin_.DrawPositionKnob(-1);
    return;
  }
  CHddPlayer& hdd = playback_.Hdd();
  playingDisk_ = db.DiskNumber();
  playingEvent_ = dialog.ChosenEvent();
  if (!hdd.OpenEvent(playingEvent_)) return;
  playback_.Context().SetSource(ActiveSource::RecorderDisk);
  hdd.ResetLayout(db.Kind() == 3 ? LayoutKind::Sixteen : LayoutKind::Four);
  hdd.GoToBegin();
  // No channel has the number -1, so the selection stays as it is while the layout is applied
  // again and the buttons are refreshed.
  SelectChannel(-1);
}

void CMainFrame::FileTypeRoad(bool fromDateButton) {
  PauseAll();
  // Once a folder was the last choice, the date button goes straight to the folder and its dates.
  // In the type dialog, 2 leads to a folder and 0 to a disk, but a disk is not followed from the
  // date button.
  if (fromDateButton && lastFileType_ == 2) {
    FolderRoad();
    return;
  }
  CSelectFileTypeDlg dialog(static_cast<int>(Source()), this);
  if (dialog.DoModal() != IDOK) return;
  lastFileType_ = dialog.Choice();
  if (lastFileType_ == 2) {
    FolderRoad();
  } else if (lastFileType_ == 0 && !fromDateButton) {
    DiskRoad();
  }
}

void CMainFrame::DiskRoad() {
  DiskDialogSettings settings;
  settings.templateId = IDD_DISK_SELECT;
  settings.listId = IDC_DISK_LIST;
  settings.section = "IDC_DISK_LIST";
  settings.languageFile = storage::kPlayerLanguageFile;
  settings.programFolder = PlayerProgramFolder();
  CDiskSelectDlg disks(settings, this);
  if (disks.DoModal() != IDOK || disks.ChosenDisk() < 0) return;
  const int disk = disks.ChosenDisk();
  // Where the main engine stands, read before another disk replaces its own.
  const PlayingEvent playing = CurrentPlayingEvent();
  storage::CDiskDatabase& db = playback_.Database();
  // A disk that is already open is not read again.
  if (disk != db.DiskNumber() || db.Kind() == 0) {
    CProgressDlg progress;
    progress.Create(this);
    progress.ShowForExport(hwnd_);
    // The callback refers to the local progress window, so it must be taken out again before that
    // window is destroyed.
    db.SetProgressCallback([&progress](int percent, const std::string& text) { progress.ShowNow(percent, text); });
    const bool opened = db.OpenDisk(disk);
    db.SetProgressCallback(nullptr);
    progress.DestroyWindow();
    if (!opened) {
      ShowLine(tooltip_line::kDiskNotOpened, kDiskNotOpenedText, db.OpenError());
      return;
    }
  }
  if (db.Kind() == 0) return;
  const ActiveSource before = Source();
  // A folder source is switched off while events are chosen. The exits below put `before` back, so
  // giving up leaves the earlier source active.
  if (before != ActiveSource::RecorderDisk) playback_.Context().SetSource(ActiveSource::None);
  CEventSelectDlg events(disk, playback_, playing, this);
  if (events.DoModal() != IDOK) {
    playback_.Context().SetSource(before);
    return;
  }
  CHddPlayer& hdd = playback_.Hdd();
  if (!hdd.OpenEvent(events.ChosenEvent())) {
    playback_.Context().SetSource(before);
    return;
  }
  playingDisk_ = disk;
  playingEvent_ = events.ChosenEvent();
  // The date button serves record folders and has no use with a disk.
  skin_.SetButtonState(skin_.FindButton("date"), kStateDisabled);
  layoutKind_ = static_cast<int>(hdd.Layout());
  playback_.Context().SetSource(ActiveSource::RecorderDisk);
  // The slider takes its first value from the wave device, once for each source: entry 0 is the
  // disk, entry 1 the folder.
  if (volumeFromDevice_[0]) {
    volumeFromDevice_[0] = false;
    SetVolumeSlider(playback_.Context().WaveOut().GetVolume());
  }
  hdd.GoToBegin();
  ChannelButtonStates states{};
  // The first channel present is shown pressed and the other present ones normal. If channel 0 is
  // missing and 1 and 2 are there, 0 is disabled, 1 pressed and 2 normal.
  bool first = true;
  for (int ch = 0; ch < kChannelCount; ++ch) {
    if (!hdd.Present(ch)) {
      states[ch] = kStateDisabled;
    } else {
      states[ch] = first ? kStatePressed : kStateNormal;
      first = false;
    }
  }
  SetChannelButtons(states);
  hdd.ResetLayout(db.Kind() == 3 ? LayoutKind::Sixteen : LayoutKind::Four);
}

void CMainFrame::FolderRoad() {
  // The folder is asked for once and kept; later calls begin at the date dialog.
  if (folderRoot_.empty()) {
    CFolderBrowser browser;
    if (browser.BrowseForFolder(this, nullptr, nullptr) != CFolderBrowser::kChosen) return;
    folderRoot_ = CFolderBrowser::Path();
    if (folderRoot_.empty()) {
      ShowLine(tooltip_line::kEmptyFolderOrEvent);
      return;
    }
  }
  if (dateDlg_.DoModal() != IDOK) return;
  const storage::SystemTime& date = dateDlg_.Result();
  CDvrPlayer& dvr = playback_.Dvr();
  // Opened before the disk is given up, so a failure here leaves the disk and the active source as
  // they were.
  if (!dvr.Open(folderRoot_, date.wYear, date.wMonth, date.wDay, date.wHour)) {
    ShowLine(tooltip_line::kEmptyFolderOrEvent);
    return;
  }
  skin_.SetButtonState(skin_.FindButton("date"), kStateNormal);
  storage::CDiskDatabase& db = playback_.Database();
  if (db.Kind() != 0 || db.DiskNumber() >= 0) {
    // The disk engine reads through the database, so it is shut down before the disk closes.
    // Clearing the two numbers makes CurrentPlayingEvent report nothing to restore.
    playback_.Hdd().Shutdown();
    db.CloseDisk();
    playingDisk_ = playingEvent_ = -1;
  }
  layoutKind_ = static_cast<int>(dvr.Layout());
  playback_.Context().SetSource(ActiveSource::RecordFolder);
  ChannelButtonStates states{};
  for (int ch = 0; ch < kChannelCount; ++ch)
    states[ch] = !dvr.Present(ch) ? kStateDisabled : ch == dvr.Selected() ? kStatePressed : kStateNormal;
  SetChannelButtons(states);
  if (volumeFromDevice_[1]) {
    volumeFromDevice_[1] = false;
    SetVolumeSlider(playback_.Context().WaveOut().GetVolume());
  }
  dvr.GoToBegin();
}

// ---------------------------------------------------------------- layout and channels

void CMainFrame::SetChannelButtons(const ChannelButtonStates& states) {
  // The channel buttons must have consecutive indexes in the skin, in channel order.
  for (int ch = 0; ch < kChannelCount; ++ch) skin_.SetButtonState(firstChannelButton_ + ch, states[ch]);
}

void CMainFrame::ApplyLayout(int kind) {
  const int previous = layoutKind_;
  layoutKind_ = kind;
  // Remembered even with no recording open, before the test below returns.
  video_.Logic().SetRememberedLayout(LayoutFromInt(kind));
  IVideoEngine* engine = Active();
  if (!engine || !engine->IsOpened()) return;
  const LayoutKind layout = LayoutFromInt(kind);
  // Pressing the button of the layout already in use turns to the next page: NextPageSelection
  // picks a channel there, and SetLayout then shows its page.
  if (kind == previous) {
    const int next = NextPageSelection(layout, engine->Selected(), PresenceOf(*engine));
    engine->SelectChannel(next);
  }
  engine->SetLayout(layout);
  SetChannelButtons(WindowButtonStates(engine->PageStart(), engine->Cells(), PresenceOf(*engine)));
}

// `n` counts from 1. A number that is out of range or whose channel is absent leaves the selection
// unchanged, but the layout and buttons are still refreshed.
void CMainFrame::SelectChannel(int n) {
  IVideoEngine* engine = Active();
  if (!engine || !engine->IsOpened()) return;
  for (int i = 0; i < kChannelCount; ++i) {
    if (engine->Present(i) && i + 1 == n) engine->SelectChannel(i);
  }
  engine->SetLayout(engine->Layout());
  UpdateChannelButtons();
}

LRESULT CMainFrame::UpdateChannelButtons() {
  IVideoEngine* engine = Active();
  // With no open recording the buttons keep their states.
  if (engine && engine->IsOpened())
    SetChannelButtons(SelectionButtonStates(engine->Cells(), engine->Selected(), PresenceOf(*engine)));
  return 1;
}

// Moves the knob and sets the device together, so the two agree. Values outside 0 to 100 are
// clamped: 130 becomes 100.
void CMainFrame::SetVolumeSlider(int percent) {
  const int range = skin_.SliderRange(CSkinPanel::SliderKind::Volume);
  skin_.DrawVolumeKnob(VolumeOffsetForPercent(std::clamp(percent, 0, 100), range));
  playback_.Context().WaveOut().SetVolume(std::clamp(percent, 0, 100));
}

// ---------------------------------------------------------------- commands

void CMainFrame::OnSnapshot() {
  if (!playback_.Hdd().IsOpened() && !playback_.Dvr().IsOpened()) return;
  // Both engines stand still, so the picture and the time in the file name belong to the same
  // moment.
  PauseAll();
  const ActiveSource source = Source();
  IVideoEngine* engine = Active();
  if (!engine || !engine->IsOpened()) return;
  const ComposedView view = ComposeViewWithTime(playback_, source, 0x050505);
  TBitmap picture;
  if (!view.ok || !picture.Create(view.width, view.height, 24)) {
    ShowLine(tooltip_line::kSnapshotNotSaved, kSnapshotNotSavedText);
    return;
  }
  // Top-down composition into the bottom-up rows of the picture.
  const size_t row = static_cast<size_t>(view.width) * 3;
  // The composed rows are packed at three bytes a pixel, while bitmap rows are padded to a
  // multiple of four. At a width of 350 that is 1050 bytes against 1052, so source and target need
  // separate steps.
  const size_t stride = static_cast<size_t>(base::DibStride(view.width, 24));
  for (int y = 0; y < view.height; ++y)
    std::copy_n(view.image.data() + row * y, row, picture.Bits() + stride * (view.height - 1 - y));

  const std::string name =
      SnapshotFileName(engine->ShownTime(), engine->Layout() == LayoutKind::One, engine->Selected());
  framework::CFileDialog dialog(FALSE, "jpg", name.c_str(), OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                                "JPEG Files (*.jpg)|*.jpg|Bitmap Files (*.bmp)|*.bmp||", this);
  if (dialog.DoModal() != IDOK) return;
  const std::string path = dialog.GetPathName();
  // The format follows from the path, not from the filter picked in the dialog.
  switch (SnapshotFormatOf(path)) {
    case SnapshotFormat::Jpeg: {
      std::vector<uint8_t> jpeg(static_cast<size_t>(view.width) * view.height * 3);
      const int size = storage::EncodeJpeg(jpeg.data(), picture.Bits(), view.width, view.height, 70);
      if (size <= 0) {
        ShowLine(tooltip_line::kSnapshotNotSaved, kSnapshotNotSavedText, "The picture could not be encoded as JPEG.");
        return;
      }
      FILE* file = std::fopen(path.c_str(), "wb");
      const bool written = file && std::fwrite(jpeg.data(), 1, static_cast<size_t>(size), file) == size_t(size);
      // Buffered data may reach the disk only at fclose, so a failure there counts as a failed
      // save. The null pointer carries that into the test below, which removes the incomplete
      // file.
      if (file && std::fclose(file) != 0) file = nullptr;
      if (!written || !file) {
        std::remove(path.c_str());
        ShowLine(tooltip_line::kSnapshotNotSaved, kSnapshotNotSavedText, path);
      }
      break;
    }
    case SnapshotFormat::Bmp: {
      const BmpSaveResult result = picture.SaveBmp(path, true);
      // A picture saved without its watermark still counts as saved and brings no message.
      if (result != BmpSaveResult::kSaved && result != BmpSaveResult::kSavedWithoutWatermark)
        ShowLine(tooltip_line::kSnapshotNotSaved, kSnapshotNotSavedText, path);
      break;
    }
    case SnapshotFormat::Unknown:
      ShowLine(tooltip_line::kSnapshotExtension, kSnapshotExtensionText);
      break;
  }
}

void CMainFrame::OnPrint() {
  PauseAll();
  if (Source() != ActiveSource::RecorderDisk && Source() != ActiveSource::RecordFolder) return;
  DWORD needed = 0, printers = 0;
  ::EnumPrintersA(PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS, nullptr, 2, nullptr, 0, &needed, &printers);
  // The call above passes no buffer and just asks for the size of the printer list; a size of 0
  // means there are no printers.
  if (needed == 0) {
    ShowLine(tooltip_line::kNoPrinter, kNoPrinterText);
    return;
  }
  GdiPrintDevice printer(hwnd_);
  PrintView(playback_, printer, "Lumeno");
}

void CMainFrame::OnOutput() {
  const ActiveSource source = Source();
  if (source != ActiveSource::RecorderDisk && source != ActiveSource::RecordFolder) return;
  CHddPlayer& hdd = playback_.Hdd();
  CDvrPlayer& dvr = playback_.Dvr();
  const bool disk = source == ActiveSource::RecorderDisk;
  // A disk segment is complete once its end is set, which a negative SegmentB denies; the folder
  // engine answers for both ends itself.
  if (disk ? hdd.SegmentB() < 0 : !dvr.SegmentSet()) {
    ShowLine(tooltip_line::kNoCompleteSegment);
    return;
  }
  // Built at the first export and then kept. The services hold plain pointers, so the AVI object
  // is a member that lives on beside the controller.
  if (!exports_) {
    aviFiles_ = std::make_unique<VfwAviFileApi>();
    ExportServices services;
    services.hdd = &hdd;
    services.disk = &playback_.DiskSource();
    services.hddDecoders = &playback_.HddDecoders();
    services.dvr = &dvr;
    services.folder = &playback_.FolderSource();
    services.dvrDecoders = &playback_.DvrDecoders();
    services.audio = &playback_.AudioDecoder();
    services.buffers = &playback_.Context().Buffers();
    services.aviFiles = aviFiles_.get();
    exports_ = std::make_unique<SegmentExportController>(services, this, folder_);
  }
  disk ? hdd.Pause() : dvr.Pause();
  // The cast gives both branches the common interface type, which the conditional operator needs.
  IVideoEngine& engine = disk ? static_cast<IVideoEngine&>(hdd) : dvr;
  // The disk engine gives the start as a system time, the folder engine as a file time that must
  // be converted.
  const storage::SystemTime a = disk ? hdd.GetSegmentStartTime() : storage::FileTimeToSystemTime(dvr.SegmentA());
  const std::string name = ExportFileName(a, engine.Layout() == LayoutKind::One, engine.Selected());
  framework::CFileDialog dialog(FALSE, "mpg", name.c_str(), 0, "MPEG Files (*.mpg)|*.mpg|AVI Files (*.avi)|*.avi||",
                                this);
  if (dialog.DoModal() != IDOK) return;
  ::RedrawWindow(hwnd_, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  const std::string path = dialog.GetPathName();
  const ExportFormat format = ExportFormatOf(path);
  if (format == ExportFormat::Unknown) {
    ShowLine(tooltip_line::kOutputExtension, kOutputExtensionText);
    return;
  }
  std::string reason;
  // On failure, Start explains itself in `reason`, which ShowLine puts under the message.
  if (!exports_->Start(source, path, format == ExportFormat::Avi ? ExportKind::kAvi : ExportKind::kMpeg1, &reason))
    ShowLine(tooltip_line::kExportNotStarted, {}, reason);
}

void CMainFrame::Launch(const std::string& relativePath, bool backupTool) {
  PauseAll();
  std::string reason;
  // The path is taken from the program folder. If the start fails, the window stays enabled, since
  // no tool would come back to enable it.
  if (!StartProgram(SkinImagePath(folder_, relativePath), &reason)) {
    ShowLine(tooltip_line::kProgramNotStarted, kProgramNotStartedText, reason);
    return;
  }
  // The backup tool reads the disk the player would read: the player waits
  // for it, and it posts WM_BACKUP_CLOSED when it goes.
  if (backupTool) EnableWindow(FALSE);
}

void CMainFrame::OnBackup() { Launch("Drovek.exe", true); }
void CMainFrame::OnLaunchEnhancer() { Launch("Lantrive\\Vessary.exe", false); }
void CMainFrame::OnLaunchGlemto() { Launch("Glemto\\Glemto.exe", false); }

void CMainFrame::OnAppAbout() {
  // Over the window that asked (the Exit dialog), else over the player.
  HWND popup = ::GetLastActivePopup(hwnd_);
  // Null when the popup does not belong to a framework window object; the player itself is the
  // owner then.
  framework::CWnd* owner = framework::CWnd::FromHandlePermanent(popup);
  CAboutDlg about(owner ? owner : this);
  about.DoModal();
}

void CMainFrame::OnLanguage(int id) {
  if (id == language_) return;
  // The playback timers draw the knob with the skin's images: they stop
  // while the images change and go on afterwards.
  CHddPlayer& hdd = playback_.Hdd();
  CDvrPlayer& dvr = playback_.Dvr();
  // Read before PauseAll, which would clear them, so that each engine can go on in its own
  // direction.
  const bool hddPlaying = hdd.IsPlaying(), hddReverse = hdd.IsReverse();
  const bool dvrPlaying = dvr.IsPlaying(), dvrReverse = dvr.IsReverse();
  PauseAll();
  skin_.Clear();
  language_ = id;
  // May set language_ back to English when the chosen language has no skin folder.
  LoadSkin();
  ::RedrawWindow(hwnd_, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  if (hddPlaying) hddReverse ? hdd.PlayReverse() : hdd.Play();
  if (dvrPlaying) dvrReverse ? dvr.PlayReverse() : dvr.Play();
}

// ---------------------------------------------------------------- close

void CMainFrame::OnClose() {
  // The export worker first: it uses the engines and the decoders.
  if (exports_) exports_->StopAndJoin();
  // The engines stop while the panel is still bound, and the panel is unbound before the window it
  // draws on goes.
  playback_.StopAll();
  playback_.Panel().Bind(nullptr);
  // Done while the window exists, because a missing setting file is reported in a message box that
  // it owns.
  SaveLanguage();
  display_.Restore();
  DestroyWindow();
}

// Reached through DestroyWindow in OnClose. The quit message ends the program's message loop.
void CMainFrame::OnDestroy() {
  ::UnregisterHotKey(hwnd_, kHotKeyId);
  ::PostQuitMessage(0);
}

}  // namespace player
