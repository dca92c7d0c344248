// The stabiliser dialog: layout, controls, painting, commands and the file.
// The worker threads are in stabilizer_threads.cpp and
// stabilizer_exports.cpp.
#include "stabilizer/app/win32/stabilizer_dlg.h"

#include <commctrl.h>
#include <windowsx.h>

#include <algorithm>
#include <cstdio>

#include "enhancer/win32/avi_file_dialog.h"
#include "enhancer/win32/dialog_tooltip.h"
#include "enhancer/win32/enhancer_about_dlg.h"
#include "enhancer/win32/enhancer_dialogs_resource.h"
#include "enhancer/win32/skin_library.h"
#include "enhancer/win32/skin_paint.h"
#include "framework/file_dialog.h"
#include "framework/gdi.h"
#include "framework/message_box_seam.h"
#include "framework/win_app.h"
#include "stabilizer/analysis_cache.h"
#include "stabilizer/app/dialog_layout.h"
#include "stabilizer/app/export_rules.h"
#include "stabilizer/app/launch_params.h"
#include "stabilizer/app/win32/brolvin_resources.h"
#include "storage/yuy2_converter.h"

namespace stabilizer {

namespace {

// These carry requests to the window's thread: a message box (string id, icon), the enable state
// (controls, Open button) and a slider position in milliseconds. They are posted, so the sender
// does not wait for them to be handled. WM_APP + 14 is in use as well, in WindowProc.
constexpr UINT kMsgWorkerBox = WM_APP + 11;
constexpr UINT kMsgWorkerEnable = WM_APP + 12;
constexpr UINT kMsgWorkerSlider = WM_APP + 13;
// Pixels added on each side of the PlayTime place. Painting and invalidating must use the same
// value, or the ends of a long text would stay on screen.
constexpr int kTimeOverhang = 80;

// Ties a string resource id to the key under which the language table holds the same message.
struct MessageKey {
  int id;
  const char* key;
};
// The keys are written out because they are not always the id's own spelling: the resolution
// message has a lower-case x in its key. A new message needs a row here for Message to find its
// key.
const MessageKey kMessageKeys[] = {
    {IDS_MSG_DVRDETECTED, "IDS_MSG_DVRDETECTED"},
    {IDS_MSG_FILENOTFOUND, "IDS_MSG_FILENOTFOUND"},
    {IDS_MSG_INVALIDRECORDFILE, "IDS_MSG_INVALIDRECORDFILE"},
    {IDS_MSG_CREATEAVIFAILED, "IDS_MSG_CREATEAVIFAILED"},
    {IDS_MSG_TRANSAVICANCEL, "IDS_MSG_TRANSAVICANCEL"},
    {IDS_MSG_TRANSAVIFINISH, "IDS_MSG_TRANSAVIFINISH"},
    {IDS_MSG_BELOW1024X768, "IDS_MSG_BELOW1024x768"},
    {IDS_MSG_NOANALYZEDDATA, "IDS_MSG_NOANALYZEDDATA"},
    {IDS_MSG_MULTIFRAMESIZE, "IDS_MSG_MULTIFRAMESIZE"},
    {IDS_MSG_SEGMENTWARNING, "IDS_MSG_SEGMENTWARNING"},
    {IDS_MSG_TRANSDVRCANCEL, "IDS_MSG_TRANSDVRCANCEL"},
    {IDS_MSG_TRANSDVRFINISH, "IDS_MSG_TRANSDVRFINISH"},
};

// The ids the resource script gives the controls are the ones the dialog's
// tables name.
static_assert(IDC_EXIT == kIdExit && IDC_OPENFILE == kIdOpenFile && IDC_SAVEVIDEO == kIdSaveVideo &&
                  IDC_SEGMENT == kIdSegment && IDC_ABOUT == kIdAbout && IDC_MINIMIZE == kIdMinimize,
              "file and window buttons");
static_assert(IDC_PLAYFIRST == kIdPlayFirst && IDC_PLAYPREVIOUS == kIdPlayPrevious && IDC_PLAYPAUSE == kIdPlayPause &&
                  IDC_PLAYPLAY == kIdPlayPlay && IDC_PLAYNEXT == kIdPlayNext && IDC_PLAYLAST == kIdPlayLast,
              "play buttons");
static_assert(IDC_BEGINTIME == kIdBeginTime && IDC_PLAYTIME == kIdPlayTime && IDC_ENDTIME == kIdEndTime &&
                  IDC_DEINTERLACE == kIdDeinterlace && IDC_STATIC_MODE == kIdStaticMode &&
                  IDC_DYNAMIC_MODE == kIdDynamicMode,
              "time displays and deinterlace choices");

// The buttons that EnableControls switches together.
constexpr int kPlayButtonIds[] = {kIdPlayFirst, kIdPlayPrevious, kIdPlayPause, kIdPlayPlay, kIdPlayNext, kIdPlayLast};

LayoutRect ToLayoutRect(const RECT& r) { return LayoutRect{r.left, r.top, r.right, r.bottom}; }

// The right and bottom edges are outside, as usual for a RECT: with left 100 and right 200, x =
// 199 is inside and x = 200 is not.
bool Inside(const RECT& r, POINT p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

void DrawText(HDC dc, const std::string& text, const RECT& r, const char* face, int weight, COLORREF colour) {
  // The negative height asks for characters 16 units high rather than a 16-unit cell that includes
  // the leading.
  framework::GdiObject<HFONT> font(CreateFontA(-16, 0, 0, 0, weight, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, face));
  HGDIOBJ old = SelectObject(dc, font.Get());
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, colour);
  RECT box = r;
  ::DrawTextA(dc, text.c_str(), int(text.size()), &box, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  // The font has to leave the device context before its wrapper goes out of scope, since GDI
  // should not delete a selected object.
  SelectObject(dc, old);
}

}  // namespace

BEGIN_MESSAGE_MAP(CStabilizerDlg, framework::CDialog)
ON_WM_PAINT()
ON_WM_ERASEBKGND()
ON_WM_DRAWITEM()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_WM_MOUSEMOVE()
ON_WM_HSCROLL()
ON_COMMAND(IDC_OPENFILE, OnLoadFile)
ON_COMMAND(IDC_SAVEVIDEO, OnSaveVideo)
ON_COMMAND(IDC_SEGMENT, OnSegment)
ON_COMMAND(IDC_ABOUT, OnAbout)
ON_COMMAND(IDC_MINIMIZE, OnMinimize)
ON_COMMAND(IDC_EXIT, OnExit)
ON_COMMAND(IDC_PLAYFIRST, OnPlayFirst)
ON_COMMAND(IDC_PLAYPREVIOUS, OnPlayPrevious)
ON_COMMAND(IDC_PLAYPAUSE, OnPlayPause)
ON_COMMAND(IDC_PLAYPLAY, OnPlayPlay)
ON_COMMAND(IDC_PLAYNEXT, OnPlayNext)
ON_COMMAND(IDC_PLAYLAST, OnPlayLast)
ON_BN_CLICKED(IDC_DEINTERLACE, OnDeinterlace)
ON_BN_CLICKED(IDC_STATIC_MODE, OnDeinterlaceStatic)
ON_BN_CLICKED(IDC_DYNAMIC_MODE, OnDeinterlaceDynamic)
ON_CBN_SELCHANGE(IDC_SMOOTHNESS, OnSmoothnessChange)
ON_MESSAGE(kMsgWorkerBox, OnWorkerMessage)
ON_MESSAGE(kMsgWorkerEnable, OnWorkerEnable)
ON_MESSAGE(kMsgWorkerSlider, OnWorkerSlider)
END_MESSAGE_MAP()

CStabilizerDlg::CStabilizerDlg(framework::CWnd* parent, std::string programFolder, HMODULE skin,
                               enhancer::CLangTable& lang)
    : framework::CDialog(IDD_STABILIZER, parent),
      folder_(std::move(programFolder)),
      skin_(skin),
      lang_(lang),
      files_{storage::CDvrRecordFile(storage::DvrFileLimits::Stabilizer()),
             storage::CDvrRecordFile(storage::DvrFileLimits::Stabilizer())} {
  engine_ = std::make_unique<CStabilizerEngine>(CacheFolderForProgram(folder_));
  deinterlacer_ = std::make_unique<Deinterlacer>(folder_);
  for (int i = 0; i < 2; ++i) {
    // Each of the two files gets its own record header and payload buffer, so reading one does not
    // overwrite the other's record. The header points straight into the vector, so resizing
    // payloads_ later would leave that pointer dangling.
    payloads_[i].assign(1024000, 0);
    frames_[i].data = payloads_[i].data();
    frames_[i].capacity = uint32_t(payloads_[i].size());
  }
}

CStabilizerDlg::~CStabilizerDlg() {
  // This bitmap was loaded from a file by OnInitDialog, so the dialog has to delete it.
  if (brandLogo_ != nullptr) DeleteObject(brandLogo_);
}

// Has to run before DoModal, because OnInitDialog reads all these values. Mode 1 means a path was
// given; mode 2 means none was, and then the layout also supplies the window buttons' places and
// Open is managed.
void CStabilizerDlg::SetLaunchParams(HWND owner, const std::string& path, int branding) {
  owner_ = owner;
  path_ = path;
  branding_ = branding;
  launchMode_ = path.empty() ? 2 : 1;
}

std::string CStabilizerDlg::Message(int id) {
  const char* key = "";
  for (const MessageKey& k : kMessageKeys) {
    if (k.id == id) key = k.key;
  }
  return ExpandMessageText(lang_.GetText("Message", key, unsigned(id)), "Vessary", "Brolvin");
}

// ---------------------------------------------------------------- layout

bool CStabilizerDlg::ReadLayoutRect(const char* section, const char* key, RECT* rect) {
  // An entry is four numbers in the order left, top, right, bottom: "10,20,110,60" is a place 100
  // wide and 40 high.
  const std::string file = folder_ + "ZRlayout.bin";
  char value[64] = {};
  GetPrivateProfileStringA(section, key, "", value, sizeof value, file.c_str());
  int l, t, r, b;
  // Fewer than four numbers, which includes a missing file or key, gives an empty rectangle and a
  // message, and rects_ gets no entry.
  if (std::sscanf(value, "%d,%d,%d,%d", &l, &t, &r, &b) != 4) {
    *rect = RECT{};
    framework::ShowMessageBox(hwnd_, enhancer::FillPlaceholder(Message(IDS_MSG_FILENOTFOUND), "ZRlayout.bin"), "",
                              MB_ICONERROR);
    return false;
  }
  *rect = RECT{l, t, r, b};
  // Stored under the key alone, without the section, so a key must not be used in two sections.
  rects_[key] = *rect;
  return true;
}

// Reads every place first, then builds the skin buttons and the slider and moves the resource's
// controls. An unreadable place is reported but does not stop the loop; only a button or slider
// that cannot be created gives false.
bool CStabilizerDlg::LoadLayout() {
  static const std::pair<const char*, const char*> kKeys[] = {
      {"Logo", "LogoCompany"},       {"Logo", "LogoAP"},
      {"Main", "OriginalImageShow"}, {"Main", "StabilizedImageShow"},
      {"Main", "PlayTime"},          {"Main", "SliderCtrlBig"},
      {"Main", "SegmentBegin"},      {"Main", "SegmentEnd"},
      {"Main", "PlayBeginTime"},     {"Main", "PlayEndTime"},
      {"PlayTool", "PlayBar"},       {"Control", "DeinterlaceRegion"},
      {"Control", "BOBRegion"},      {"Control", "GreedyRegion"},
      {"PlayTool", "PlayFirst"},     {"PlayTool", "PlayPrevious"},
      {"PlayTool", "PlayPause"},     {"PlayTool", "PlayPaly"},
      {"PlayTool", "PlayNext"},      {"PlayTool", "PlayLast"},
      {"Control", "Deinterlace"},    {"Control", "BOB"},
      {"Control", "Greedy"},         {"Control", "Smoothness"},
      {"FileTool", "FileOpen"},      {"FileTool", "FileSaveVideo"},
      {"FileTool", "FileSegment"},
  };
  RECT r;
  for (const auto& k : kKeys) ReadLayoutRect(k.first, k.second, &r);
  if (launchMode_ == 2) {
    ReadLayoutRect("Main", "WindowExit", &r);
    ReadLayoutRect("Main", "WindowMin", &r);
    ReadLayoutRect("Main", "WindowAbout", &r);
  }
  beginMarker_ = rects_["SegmentBegin"];
  endMarker_ = rects_["SegmentEnd"];

  for (const SkinButtonPlace& b : SkinButtonsFor(LaunchMode(launchMode_))) {
    auto button = std::make_unique<enhancer::CSkinButton>();
    // A key that could not be read yields an empty rectangle here, because operator[] adds a
    // default entry.
    const RECT place = rects_[b.place.key];
    if (!button->Create(hwnd_, skin_, place, place, UINT(b.id)) || !button->SetBitmapStem(b.stem)) return false;
    buttons_[b.id] = std::move(button);
  }
  const RECT bar = rects_["PlayBar"];
  if (!slider_.Create(0x10018 | WS_CHILD | WS_VISIBLE, bar, this, IDC_SLIDER, FALSE)) return false;
  const RECT thumb = rects_["SliderCtrlBig"];
  slider_.SetBitmaps("IDB_SLIDERCTRLBIG_UP", "IDB_SLIDERCTRLBIG_DW", thumb, skin_);
  slider_.SetIgnorePressWhileDragging(TRUE);
  EnableControls(false, false);
  // The call above has just turned Open off, yet without a file it is the way to get one. Exit is
  // not handled by EnableControls, so it is switched on separately.
  if (launchMode_ == 2) buttons_[IDC_OPENFILE]->Enable(TRUE);
  buttons_[IDC_EXIT]->Enable(TRUE);
  auto place = [this](int id, const char* key) {
    const RECT r = rects_[key];
    ::MoveWindow(GetDlgItem(id), r.left, r.top, r.right - r.left, r.bottom - r.top, FALSE);
  };
  place(IDC_ORIGINAL, "OriginalImageShow");
  place(IDC_STABILIZED, "StabilizedImageShow");
  place(IDC_DEINTERLACE, "Deinterlace");
  place(IDC_STATIC_MODE, "BOB");
  place(IDC_DYNAMIC_MODE, "Greedy");
  place(IDC_SMOOTHNESS, "Smoothness");
  for (int id : {IDC_DEINTERLACE, IDC_STATIC_MODE, IDC_DYNAMIC_MODE, IDC_SMOOTHNESS})
    ::EnableWindow(GetDlgItem(id), FALSE);
  return true;
}

// Sets all controls that depend on a loaded file. Open has its own flag because it must stay
// usable after a file failed to load, when everything else is off.
void CStabilizerDlg::EnableControls(bool enable, bool enableOpen) {
  auto set = [this](int id, bool on) {
    // find is used because operator[] would add a null button for an id this launch mode lacks,
    // and OnPaint calls through every entry.
    auto it = buttons_.find(id);
    if (it != buttons_.end()) {
      it->second->Enable(on ? TRUE : FALSE);
      it->second->Invalidate();
    }
  };
  if (launchMode_ == 2) set(IDC_OPENFILE, enableOpen);
  set(IDC_SAVEVIDEO, enable);
  set(IDC_SEGMENT, enable);
  for (int id : kPlayButtonIds) set(id, enable);
  if (slider_.GetSafeHwnd()) slider_.EnableSlider(enable ? TRUE : FALSE);
  ::EnableWindow(GetDlgItem(IDC_SMOOTHNESS), enable);
  // Frames under 480 lines get no deinterlacing, whatever the caller asked: at 352 x 240 the
  // choices go grey and the tick is cleared, at 720 x 480 they follow enable.
  if (height_ < 480) {
    for (int id : {IDC_DEINTERLACE, IDC_STATIC_MODE, IDC_DYNAMIC_MODE}) ::EnableWindow(GetDlgItem(id), FALSE);
    deinterlaceOn_ = 0;
    CheckDlgButton(hwnd_, IDC_DEINTERLACE, BST_UNCHECKED);
  } else {
    ::EnableWindow(GetDlgItem(IDC_DEINTERLACE), enable);
    // The two modes can be chosen only while deinterlacing itself is ticked.
    const bool radios = enable && deinterlaceOn_;
    ::EnableWindow(GetDlgItem(IDC_STATIC_MODE), radios);
    ::EnableWindow(GetDlgItem(IDC_DYNAMIC_MODE), radios);
  }
}

void CStabilizerDlg::AddToolTips() {
  auto rectOf = [this](const LayoutKey& key) {
    auto it = rects_.find(key.key);
    return it == rects_.end() ? LayoutRect{} : ToLayoutRect(it->second);
  };
  for (const PlacedTool& p : PlaceTools(LaunchMode(launchMode_), rectOf)) {
    // The language file's text, else the program's string, else the
    // built-in one.
    std::string text = lang_.GetText("ToolTip", p.tool.textKey, unsigned(p.tool.tipId));
    if (text.empty()) text = p.tool.text;
    const RECT r{p.rect.left, p.rect.top, p.rect.right, p.rect.bottom};
    // The tools are registered as relayed, so WindowProc has to pass the mouse moves on to the
    // tooltip control.
    enhancer::AddRectTool(tooltip_, hwnd_, unsigned(p.tool.control), r, text, enhancer::ToolMouse::kRelayed);
  }
}

// ---------------------------------------------------------------- start

BOOL CStabilizerDlg::OnInitDialog() {
  // The order below matters. The layout must exist before a file is opened, since OpenSourceFile
  // uses the slider, the picture controls and the marker places; the codecs must be ready because
  // it decodes a frame; and the worker threads start last, when the state is set up.
  char title[64] = {};
  LoadStringA(GetModuleHandleA(nullptr), IDS_PROGRAM, title, sizeof title);
  SetWindowText(title);
  HMENU menu = GetSystemMenu(hwnd_, FALSE);
  char about[128] = {};
  if (menu != nullptr && LoadStringA(GetModuleHandleA(nullptr), IDS_ABOUTBOX, about, sizeof about) > 0) {
    AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
    // Windows uses the low four bits of a system command itself, so the id has to be a multiple of
    // 16. WindowProc recognises this one as About.
    AppendMenuA(menu, MF_STRING, 16, about);
  }
  const int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
  // Centres the 1024 x 768 window: a 1280 x 1024 screen gives x = 128 and y = 128. A smaller side
  // starts at 0.
  const int x = sw > 1024 ? (sw - 1024) / 2 : 0, y = sh > 768 ? (sh - 768) / 2 : 0;
  if (owner_ == nullptr) {
    const std::string layout = folder_ + "ZRlayout.bin";
    // Without an owner window the layout file decides the branding, with the launch value as
    // default. With an owner the launch value stands.
    branding_ = GetPrivateProfileIntA("Main", "OEM", branding_, layout.c_str()) > 0 ? 1 : 0;
  }
  SetWindowPos(hwnd_, owner_ != nullptr ? owner_ : HWND_TOP, x, y, 1024, 768,
               SWP_SHOWWINDOW | (owner_ != nullptr ? SWP_NOZORDER : 0));
  if (branding_) {
    const std::string logo = folder_ + "ZTlogo.bmp";
    brandLogo_ = static_cast<HBITMAP>(
        LoadImageA(nullptr, logo.c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE | LR_CREATEDIBSECTION));
  }
  LoadLayout();
  background_ = enhancer::SkinBitmap(skin_, "IDB_BACKGROUND");
  companyLogo_ = enhancer::SkinBitmap(skin_, "IDB_QUELMAR");
  productLogo_ = enhancer::SkinBitmap(skin_, branding_ ? "IDB_I_TAMSEL_HSK" : "IDB_I_TAMSEL");
  playBar_ = enhancer::SkinBitmap(skin_, "IDB_SLIDERPLAYING");
  beginMark_ = enhancer::SkinBitmap(skin_, "IDB_SEGMENTBEGIN_ON");
  endMark_ = enhancer::SkinBitmap(skin_, "IDB_SEGMENTEND_ON");
  codecs_.Init();
  playState_ = PLAY_PAUSE;
  resumeState_ = PLAY_PAUSE;
  analysisIdle_ = 1;
  loadFlag_ = 0;
  smoothing_ = 0;
  deinterlaceOn_ = 0;
  deinterlaceMode_ = kDeinterlaceStatic;
  if (!path_.empty() && OpenSourceFile(path_)) {
    EnableControls(true, true);
    SetWindowText(std::string(title) + " - " + path_);
  } else if (!path_.empty()) {
    EnableControls(false, true);
  }

  // Without a tooltip control the program works on without tooltips.
  tooltip_ = enhancer::CreateDialogTooltip(hwnd_);
  if (tooltip_ != nullptr) {
    ::SendMessageA(tooltip_, TTM_ACTIVATE, TRUE, 0);
    AddToolTips();
  }

  HWND combo = GetDlgItem(IDC_SMOOTHNESS);
  ::SendMessageA(combo, CB_RESETCONTENT, 0, 0);
  for (const char* entry : {"1 (Low)", "2", "3 (Default)", "4", "5 (High)"}) {
    ::SendMessageA(combo, CB_ADDSTRING, 0, LPARAM(entry));
  }
  // The smoothness is the zero-based list index, not the number shown: index 2 is the entry "3
  // (Default)".
  smoothness_ = kDefaultSmoothness;
  ::SendMessageA(combo, CB_SETCURSEL, WPARAM(smoothness_), 0);

  playback_ = std::thread([this] { PlaybackThreadProc(); });
  quit_ = 0;
  analysis_ = std::thread([this] { AnalysisThreadProc(); });
  return TRUE;
}

// ---------------------------------------------------------------- the file

bool CStabilizerDlg::OpenSourceFile(const std::string& path) {
  if (path.empty()) return false;
  // Held to the end of the function, early returns included. The mutex is not recursive, so
  // nothing called from here may take it; ScanFileTimes and ValidateRecordFile move files_[0]
  // without locking and rely on this.
  std::lock_guard<std::mutex> hold(file0Lock_);
  codecs_.ResetKeys();
  // The same path is opened twice, so that each channel has its own read position, record and
  // picture.
  for (int i = 0; i < 2; ++i) {
    storage::FrameInfo cleared;
    cleared.data = payloads_[i].data();
    cleared.capacity = uint32_t(payloads_[i].size());
    // Wipes the old record's fields but keeps the payload buffer attached for the next read.
    frames_[i] = cleared;
    files_[i].Close();
    if (!files_[i].OpenWithTailCheck(path)) {
      framework::ShowMessageBox(hwnd_, Message(IDS_MSG_INVALIDRECORDFILE), "", MB_ICONWARNING);
      return false;
    }
    // The first video record gives the frame size; the buffers follow it.
    bool found = false;
    while (files_[i].ReadNextRecord(&frames_[i], true)) {
      if (frames_[i].frameType != storage::kFrameTypeAudio) {
        found = true;
        break;
      }
    }
    const int w = frames_[i].width, h = frames_[i].height;
    // The width must be even because YUY2 stores the colour of two neighbouring pixels together;
    // 721 is refused, 720 passes. A file without any video record is refused too.
    if (!found || w < kMinFrameSide || h < kMinFrameSide || w > 1920 || h > 1200 || (w & 1) != 0) {
      framework::ShowMessageBox(hwnd_, Message(IDS_MSG_INVALIDRECORDFILE), "", MB_ICONWARNING);
      files_[i].Close();
      return false;
    }
    width_ = w;
    height_ = h;
    // Two bytes per pixel: 720 x 480 needs 691,200 bytes.
    pictures_[i].assign(size_t(w) * h * 2, 0);
    // width_ and height_ have to be set by now, since DecodeAndDeinterlace refuses a frame of any
    // other size.
    DecodeAndDeinterlace(i, &frames_[i], &files_[i], pictures_[i].data());
  }
  {
    // ShowFrames reads the pictures, renderers and RGB buffers under this lock, so they are
    // swapped as one step.
    std::lock_guard<std::mutex> draw(drawLock_);
    // Until a stabilised picture is made, both panes show the source frame.
    display_ = pictures_[0];
    ddraw_ = false;
    for (int i = 0; i < 2; ++i) {
      renderers_[i] = std::make_unique<enhancer::CDDrawFrameRenderer>();
      renderers_[i]->SetPixelType(enhancer::CDDrawFrameRenderer::kYuy2);
    }
    // DirectDraw is used for both panes or for neither. If either renderer fails, both are dropped
    // and ShowFrames draws through GDI from RGB buffers of three bytes per pixel.
    const bool made = renderers_[0]->Create(GetDlgItem(IDC_ORIGINAL), width_, height_) == 0 &&
                      renderers_[1]->Create(GetDlgItem(IDC_STABILIZED), width_, height_) == 0;
    if (made) {
      ddraw_ = true;
    } else {
      for (auto& r : renderers_) r.reset();
      for (auto& rgb : rgb_) rgb.assign(size_t(width_) * height_ * 3, 0);
    }
  }
  // Fills first_ and last_, which the engine's time range, the duration and the slider
  // calculations below depend on.
  ScanFileTimes();
  std::string reason;
  cacheFound_ = engine_->OpenAnalysisCache(path, &reason);
  engine_->SetTimeRange(first_, last_, true);
  if (!engine_->InitAnalysis(width_, height_, &reason)) {
    framework::ShowMessageBox(hwnd_, Message(IDS_MSG_INVALIDRECORDFILE) + "\n" + reason, "", MB_ICONWARNING);
    return false;
  }
  if (!ValidateRecordFile()) {
    EnableControls(false, true);
    return false;
  }
  path_ = path;
  durationMs_ = files_[0].GetDurationMs();
  ::EnableWindow(GetDlgItem(IDC_SMOOTHNESS), TRUE);
  // Slider positions are milliseconds from first_. The duration has to be set before
  // ShowFrameTime, which limits the position to it.
  slider_.SetRange(0, durationMs_, TRUE);
  slider_.SetPos(0);
  // Zero ticks means that a mark is not set.
  segBegin_ = 0;
  segEnd_ = 0;
  PlaceMarkers();
  ShowFrameTime(frames_[0], true);
  ShowFrames(false);
  RedrawAll();
  return true;
}

// Finds the time span by reading the file to its end, because the last video time comes from the
// final non-audio record. The caller must hold file0Lock_, as the read position and frames_[0]
// both change.
void CStabilizerDlg::ScanFileTimes() {
  first_ = last_ = storage::FileTime();
  storage::FrameInfo& f = frames_[0];
  files_[0].Rewind();
  while (files_[0].ReadNextRecord(&f, true)) {
    if (f.frameType != storage::kFrameTypeAudio) last_ = f.time;
  }
  // Also takes the file back to the start, leaving frames_[0] on the first record instead of the
  // last.
  files_[0].ReadFirstRecord(&f);
  first_ = f.time;
}

// Checks that the file starts with a usable group: it seeks 1 ms past the first time and steps
// back to a key frame, which must carry the first time again. For a start at 10:00:00.000 it seeks
// 10:00:00.001 and has to land on 10:00:00.000.
bool CStabilizerDlg::ValidateRecordFile() {
  storage::FrameInfo& f = frames_[0];
  files_[0].SeekToTime(storage::AddMs(first_, 1), &f);
  files_[0].ReadPrevKeyFrame(&f, true);
  if (f.time == first_) {
    // When the read position has the right time but is not on a key frame, it moves forward to the
    // next one, and the file is still accepted.
    if (f.frameType != storage::kFrameTypeKeyVideo) files_[0].ReadNextKeyFrame(&f, true);
    return true;
  }
  files_[0].ReadFirstRecord(&f);
  framework::ShowMessageBox(hwnd_, Message(IDS_MSG_INVALIDRECORDFILE), "", MB_ICONWARNING);
  return false;
}

// ---------------------------------------------------------------- shared steps

bool CStabilizerDlg::DecodeAndDeinterlace(int channel, storage::FrameInfo* frame, storage::CDvrRecordFile* file,
                                          uint8_t* buffer) {
  // The picture buffers were sized for the opened file, so a record of another size is refused
  // before anything is written to them.
  if (frame->width != width_ || frame->height != height_) return false;
  if (!codecs_.DecodeRecordOnChannel(channel, buffer, frame, file)) return false;
  // The setting is read for each frame, so a change by the user takes effect from the next one
  // decoded.
  if (deinterlaceOn_) deinterlacer_->Apply(buffer, width_, height_, deinterlaceMode_);
  return true;
}

void CStabilizerDlg::ShowFrameTime(const storage::FrameInfo& frame, bool moveSlider) {
  {
    // The lock covers only the change of text, because OnPaint takes it as well.
    std::lock_guard<std::mutex> hold(textLock_);
    timeText_ = FrameTimeText(frame.time);
  }
  RedrawPlayTime();
  if (moveSlider) {
    // Limited while still 64 bits wide, so the cast cannot overflow. In a file of 10,000 ms, a
    // frame at 12,500 ms puts the slider at 10,000.
    const int ms = int(std::clamp<int64_t>(storage::DiffMs(frame.time, first_), 0, durationMs_));
    // The position is stored at once, but the control is moved by OnWorkerSlider on the window's
    // thread, whichever thread calls this.
    sliderPos_ = ms;
    ::PostMessageA(hwnd_, kMsgWorkerSlider, WPARAM(ms), 0);
  }
}

// Keeps the status apart from the time text; OnPaint shows one or the other depending on
// analysisIdle_.
void CStabilizerDlg::ShowStatus(int step, int percent) {
  {
    std::lock_guard<std::mutex> hold(textLock_);
    statusText_ = StatusText(step, percent);
  }
  RedrawPlayTime();
}

void CStabilizerDlg::RedrawPlayTime() {
  RECT r = rects_["PlayTime"];
  // Widened exactly as in OnPaint: a place 100 pixels wide is redrawn over 260.
  InflateRect(&r, kTimeOverhang, 0);
  ::InvalidateRect(hwnd_, &r, FALSE);
}

// Only marks the window and its children as needing paint; the painting happens when WM_PAINT is
// handled.
void CStabilizerDlg::RedrawAll() { ::RedrawWindow(hwnd_, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN); }

// Either picture control asking to be drawn redraws both panes.
void CStabilizerDlg::OnDrawItem(int id, LPDRAWITEMSTRUCT) {
  if (id == IDC_ORIGINAL || id == IDC_STABILIZED) ShowFrames(false);
}

// Draws the source picture and display_ into their panes. With wait the call blocks until the
// drawing lock is free; without it, a busy lock means that this draw is skipped.
void CStabilizerDlg::ShowFrames(bool wait) {
  // The window's own thread never waits for a worker that is drawing: the
  // drawing may need this thread (DirectDraw's clipping asks the window).
  std::unique_lock<std::mutex> hold(drawLock_, std::defer_lock);
  if (wait) {
    hold.lock();
  } else if (!hold.try_lock()) {
    return;
  }
  if (pictures_[0].empty() || display_.empty()) return;
  if (ddraw_) {
    renderers_[0]->Render(pictures_[0].data(), width_, height_, nullptr, nullptr);
    renderers_[1]->Render(display_.data(), width_, height_, nullptr, nullptr);
    return;
  }
  // These buffers are filled only when OpenSourceFile fell back to GDI.
  if (rgb_[0].empty() || rgb_[1].empty()) return;
  const uint8_t* sources[2] = {pictures_[0].data(), display_.data()};
  const int ids[2] = {IDC_ORIGINAL, IDC_STABILIZED};
  for (int i = 0; i < 2; ++i) {
    storage::CYuy2Converter::Shared().ToRgb24(sources[i], rgb_[i].data(), width_, height_);
    HWND window = GetDlgItem(ids[i]);
    RECT client;
    ::GetClientRect(window, &client);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width_;
    // A positive height tells GDI that the picture is bottom-up, with the lowest line first in
    // memory.
    info.bmiHeader.biHeight = height_;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    HDC dc = ::GetDC(window);
    HDC memory = CreateCompatibleDC(dc);
    // The frame is stretched off-screen and copied in one step, so a half-drawn picture does not
    // show.
    HBITMAP bitmap = CreateCompatibleBitmap(dc, client.right, client.bottom);
    HGDIOBJ old = SelectObject(memory, bitmap);
    SetStretchBltMode(memory, COLORONCOLOR);
    StretchDIBits(memory, 0, 0, client.right, client.bottom, 0, 0, width_, height_, rgb_[i].data(), &info,
                  DIB_RGB_COLORS, SRCCOPY);
    BitBlt(dc, 0, 0, client.right, client.bottom, memory, 0, 0, SRCCOPY);
    // The old bitmap goes back first, because a bitmap cannot be deleted while it is selected into
    // a device context.
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ::ReleaseDC(window, dc);
  }
}

// Sends only the id; OnWorkerMessage looks the text up and shows the box on the window's thread,
// so the caller goes on without waiting for the user.
void CStabilizerDlg::PostMessageBox(int id, UINT icon) {
  ::PostMessageA(hwnd_, kMsgWorkerBox, WPARAM(id), LPARAM(icon));
}

void CStabilizerDlg::PostEnableControls(bool enable, bool enableOpen) {
  ::PostMessageA(hwnd_, kMsgWorkerEnable, enable ? 1 : 0, enableOpen ? 1 : 0);
}

LRESULT CStabilizerDlg::OnWorkerMessage(WPARAM wp, LPARAM lp) {
  framework::ShowMessageBox(hwnd_, Message(int(wp)), "", UINT(lp));
  return 0;
}

LRESULT CStabilizerDlg::OnWorkerEnable(WPARAM wp, LPARAM lp) {
  EnableControls(wp != 0, lp != 0);
  RedrawAll();
  return 0;
}

LRESULT CStabilizerDlg::OnWorkerSlider(WPARAM wp, LPARAM) {
  // Playback positions are ignored during a drag, or they would pull the thumb away from the
  // mouse.
  if (!slider_.IsDragging()) slider_.SetPos(int(wp));
  return 0;
}

storage::FileTime CStabilizerDlg::RangeBegin() const {
  // Copied once, so the test and the conversion use the same value even if the mark changes in
  // between. An unset mark gives the file's first time.
  const uint64_t b = segBegin_;
  return b != 0 ? storage::FileTime::FromTicks(b) : first_;
}

storage::FileTime CStabilizerDlg::RangeEnd() const {
  // As in RangeBegin, but an unset mark gives the file's last time.
  const uint64_t e = segEnd_;
  return e != 0 ? storage::FileTime::FromTicks(e) : last_;
}

// Also drops any playback remembered from a slider drag, so the new state is not followed by an
// old request to resume.
void CStabilizerDlg::SetPlay(int state) {
  playState_ = state;
  resumeState_ = PLAY_PAUSE;
}

// ---------------------------------------------------------------- paint and mouse

void CStabilizerDlg::OnPaint() {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd_, &ps);
  // BeginPaint and EndPaint still have to be paired when minimised; without them the area stays
  // invalid and WM_PAINT keeps coming.
  if (IsIconic(hwnd_)) {
    EndPaint(hwnd_, &ps);
    return;
  }
  HDC memory = CreateCompatibleDC(dc);
  // Everything is composed on this canvas and copied to the window once at the end, which avoids
  // flicker and fits with the invalidations that do not erase the background.
  HBITMAP canvas = CreateCompatibleBitmap(dc, 1024, 768);
  HGDIOBJ old = SelectObject(memory, canvas);
  const RECT all{0, 0, 1024, 768};
  if (!enhancer::DrawSkinBitmapOpaque(memory, all, background_))
    FillRect(memory, &all, (HBRUSH)GetStockObject(GRAY_BRUSH));
  if (durationMs_ > 0 || first_ != storage::FileTime()) {
    DrawText(memory, ClockText(first_), rects_["PlayBeginTime"], "Arial", FW_BOLD, RGB(10, 10, 10));
    DrawText(memory, ClockText(last_), rects_["PlayEndTime"], "Arial", FW_BOLD, RGB(10, 10, 10));
  }
  {
    // The time and status texts are wider than their place in the layout;
    // they take some room on either side.
    RECT timeBox = rects_["PlayTime"];
    InflateRect(&timeBox, kTimeOverhang, 0);
    // The enclosing braces end the lock before the logos and buttons are drawn, so a thread that
    // sets a text waits only briefly.
    std::lock_guard<std::mutex> hold(textLock_);
    if (analysisIdle_) {
      DrawText(memory, timeText_, timeBox, "Arial", FW_BOLD, RGB(255, 255, 255));
    } else {
      // The colour changes with each paint rather than by a timer, so the blinking keeps pace with
      // the redraws that ShowStatus asks for.
      statusBlink_ = !statusBlink_;
      DrawText(memory, statusText_, timeBox, "Arial Narrow", FW_SEMIBOLD,
               statusBlink_ ? RGB(0, 60, 0) : RGB(250, 80, 0));
    }
  }
  if (branding_ && brandLogo_ != nullptr) {
    HDC logo = CreateCompatibleDC(memory);
    HGDIOBJ was = SelectObject(logo, brandLogo_);
    BITMAP bm{};
    GetObject(brandLogo_, sizeof bm, &bm);
    const RECT r = rects_["LogoCompany"];
    StretchBlt(memory, r.left, r.top, r.right - r.left, r.bottom - r.top, logo, 0, 0, bm.bmWidth, bm.bmHeight, SRCCOPY);
    SelectObject(logo, was);
    DeleteDC(logo);
  } else {
    enhancer::DrawSkinBitmap(memory, rects_["LogoCompany"], companyLogo_);
  }
  enhancer::DrawSkinBitmap(memory, rects_["LogoAP"],
                           enhancer::SkinBitmap(skin_, branding_ ? "IDB_I_TAMSEL_HSK" : "IDB_I_TAMSEL"));
  enhancer::DrawSkinBitmap(memory, rects_["PlayBar"], enhancer::SkinBitmap(skin_, "IDB_SLIDERPLAYING"));
  if (segBegin_ != 0)
    enhancer::DrawSkinBitmap(memory, beginMarker_, enhancer::SkinBitmap(skin_, "IDB_SEGMENTBEGIN_ON"));
  if (segEnd_ != 0) enhancer::DrawSkinBitmap(memory, endMarker_, enhancer::SkinBitmap(skin_, "IDB_SEGMENTEND_ON"));
  // The buttons come after the background and logos, which would otherwise cover them.
  for (auto& b : buttons_) b.second->Paint(memory);
  BitBlt(dc, 0, 0, 1024, 768, memory, 0, 0, SRCCOPY);
  SelectObject(memory, old);
  DeleteObject(canvas);
  DeleteDC(memory);
  EndPaint(hwnd_, &ps);
}

void CStabilizerDlg::OnLButtonDown(UINT flags, POINT p) {
  // The skin buttons are painted as part of the dialog's canvas, so the dialog hands the mouse
  // events on to each of them.
  for (auto& b : buttons_) b.second->OnLButtonDown(flags, p.x, p.y);
}

void CStabilizerDlg::OnLButtonUp(UINT flags, POINT p) {
  for (auto& b : buttons_) b.second->OnLButtonUp(flags, p.x, p.y);
  // A click in the area around a control counts as a click on it. The click did not reach the
  // check box itself, so the tick is flipped here first, and OnDeinterlace then reads the new
  // state.
  if (Inside(rects_["DeinterlaceRegion"], p) && ::IsWindowEnabled(GetDlgItem(IDC_DEINTERLACE))) {
    CheckDlgButton(hwnd_, IDC_DEINTERLACE, IsDlgButtonChecked(hwnd_, IDC_DEINTERLACE) ? BST_UNCHECKED : BST_CHECKED);
    OnDeinterlace();
  } else if (Inside(rects_["BOBRegion"], p) && ::IsWindowEnabled(GetDlgItem(IDC_STATIC_MODE))) {
    OnDeinterlaceStatic();
  } else if (Inside(rects_["GreedyRegion"], p) && ::IsWindowEnabled(GetDlgItem(IDC_DYNAMIC_MODE))) {
    OnDeinterlaceDynamic();
  }
}

void CStabilizerDlg::OnMouseMove(UINT flags, POINT p) {
  for (auto& b : buttons_) b.second->OnMouseMove(flags, p.x, p.y);
  SetCursor(LoadCursor(nullptr, analysisIdle_ ? IDC_ARROW : IDC_WAIT));
}

BOOL CStabilizerDlg::PreTranslateMessage(MSG* msg) {
  if (msg->message == 0x4D) return TRUE;  // F1 help
  // A dialog normally turns Escape into Cancel and Enter into its default button; swallowed here,
  // Escape cannot reach OnCancel and end the program.
  if (msg->message == WM_KEYDOWN && (msg->wParam == VK_ESCAPE || msg->wParam == VK_RETURN)) return TRUE;
  return framework::CDialog::PreTranslateMessage(msg);
}

LRESULT CStabilizerDlg::WindowProc(UINT msg, WPARAM wp, LPARAM lp) {
  // lp carries a string allocated with new. It belongs to this block, which frees it after the box
  // closes, so the sender must not touch it again.
  if (msg == WM_APP + 14) {
    // An export's failure in its own words (the thread gave up the text).
    std::unique_ptr<std::string> text(reinterpret_cast<std::string*>(lp));
    framework::ShowMessageBox(hwnd_, *text, "", MB_ICONERROR);
    return 0;
  }
  if (msg == WM_MOUSEMOVE && tooltip_ != nullptr) {
    // Over the status text of a pending analysis no time tip is shown.
    const auto playTime = rects_.find("PlayTime");
    const LayoutRect status = playTime == rects_.end() ? LayoutRect{} : ToLayoutRect(playTime->second);
    if (RelaysMouseMove(analysisIdle_ == 0, status, GET_X_LPARAM(lp), GET_Y_LPARAM(lp))) {
      enhancer::RelayToTooltip(tooltip_, hwnd_, msg, wp, lp);
    }
  }
  if (msg == WM_SYSCOMMAND) {
    // Close from the system menu or Alt+F4 is ignored. The mask removes the low four bits, which
    // Windows uses itself.
    if ((wp & 0xFFF0) == SC_CLOSE) return 0;
    // After the mask only 16 can fall in this range, the id that OnInitDialog gave the About
    // entry.
    if ((wp & 0xFFF0) >= 16 && (wp & 0xFFF0) <= 31) {
      OnAbout();
      return 0;
    }
  }
  return framework::CDialog::WindowProc(msg, wp, lp);
}

void CStabilizerDlg::OnHScroll(UINT code, UINT, HWND bar) {
  if (bar != slider_.GetSafeHwnd()) return;
  sliderPos_ = slider_.GetPos();
  // Runs before playState_ is overwritten, so a drag remembers that playback was on. While
  // playing, the first track message stores PLAY_PLAY and sets PLAY_SLIDER_TRACK; later ones leave
  // the stored value alone, and it is still there at SB_ENDSCROLL.
  if (resumeState_ == PLAY_PAUSE && playState_ == PLAY_PLAY) resumeState_ = PLAY_PLAY;
  if (code == SB_THUMBTRACK) playState_ = PLAY_SLIDER_TRACK;
  if (code == SB_ENDSCROLL) playState_ = PLAY_SLIDER_END;
}

// ---------------------------------------------------------------- commands

void CStabilizerDlg::OnPlayPlay() {
  playState_ = PLAY_PLAY;
  // Play pressed by hand replaces whatever a slider drag had left to resume.
  resumeState_ = PLAY_PAUSE;
  engine_->RewindCache();
  LatchPlay();
}

void CStabilizerDlg::OnLoadFile() {
  playState_ = PLAY_PAUSE;
  framework::CWinApp* app = framework::AfxGetApp();
  const std::string initial = app ? app->GetProfileString("OpenFile", "Default", "") : "";
  const std::string ext = app ? app->GetProfileString("OpenFile", "Ext", "*.dvr") : "*.dvr";
  framework::CFileDialog dialog(TRUE, ext.c_str(), initial.c_str(), OFN_FILEMUSTEXIST | OFN_HIDEREADONLY,
                                "DVR Files (*.dvr)|*.dvr||", this);
  if (dialog.DoModal() != IDOK) return;
  codecs_.ResetKeys();
  const std::string path = dialog.GetPathName();
  // The filter does not stop a user from typing another name, so the extension is checked again.
  // The comparison expects it in lower case and without the dot.
  if (LowerExtension(path) != "dvr") return;
  // Choosing the file that is already open skips the reload, but the marks below are cleared all
  // the same.
  if (path != path_ || !files_[0].IsOpen()) {
    if (!OpenSourceFile(path)) return;
  }
  EnableControls(true, true);
  char title[64] = {};
  LoadStringA(GetModuleHandleA(nullptr), IDS_PROGRAM, title, sizeof title);
  SetWindowText(std::string(title) + " - " + path);
  segBegin_ = 0;
  segEnd_ = 0;
  PlaceMarkers();
  RedrawAll();
  if (app) {
    // Remembered only after a successful open, so a bad file does not become the next default.
    app->WriteProfileString("OpenFile", "Default", path);
    app->WriteProfileString("OpenFile", "Ext", "*." + LowerExtension(path));
  }
}

void CStabilizerDlg::PlaceMarkers() {
  // Starts again from the layout's places each time, so that repeated calls do not add up their
  // offsets.
  beginMarker_ = rects_["SegmentBegin"];
  endMarker_ = rects_["SegmentEnd"];
  const RECT bar = rects_["PlayBar"];
  const RECT thumb = rects_["SliderCtrlBig"];
  // The distance the thumb can travel: a bar of 800 pixels with a thumb of 20 leaves 780.
  const int length = (bar.right - bar.left) - (thumb.right - thumb.left);
  if (segBegin_ != 0) {
    const int offset = MarkerOffset(storage::FileTime::FromTicks(segBegin_), first_, durationMs_, length);
    OffsetRect(&beginMarker_, offset, 0);
  }
  if (segEnd_ != 0) {
    const int offset = MarkerOffset(storage::FileTime::FromTicks(segEnd_), first_, durationMs_, length);
    // The end marker's layout place belongs to the far end of the bar, so it moves left by what is
    // missing: with a length of 780, an offset of 390 shifts it by -390 and an offset of 780
    // leaves it there.
    OffsetRect(&endMarker_, offset - length, 0);
  }
}

void CStabilizerDlg::OnSegment() {
  if (!files_[0].IsOpen()) return;
  // One button steps through three states: the first press sets the begin mark, the second the end
  // mark, and the third clears both.
  if (segBegin_ == 0) {
    std::lock_guard<std::mutex> hold(file0Lock_);
    storage::FrameInfo probe;
    probe.data = nullptr;
    // The group's key frame gives the mark; the shown frame stays.
    const storage::FrameInfo& cur = frames_[0];
    // The current time stands if no earlier key frame can be read.
    storage::FileTime begin = cur.time;
    if (cur.frameType != storage::kFrameTypeKeyVideo) {
      // cur refers to frames_[0], which the next read overwrites, so the sequence number needed to
      // return is copied first.
      const uint32_t sequence = cur.sequence;
      if (files_[0].ReadPrevKeyFrame(&frames_[0], true)) begin = frames_[0].time;
      ReturnTo(sequence);
    }
    segBegin_ = begin.Ticks();
  } else if (segEnd_ == 0) {
    storage::FileTime now;
    {
      // The lock ends with this block, so it is not held while the warning box below is open.
      std::lock_guard<std::mutex> hold(file0Lock_);
      now = frames_[0].time;
    }
    const int64_t apart = storage::DiffMs(now, storage::FileTime::FromTicks(segBegin_));
    playState_ = PLAY_PAUSE;
    // The marks must be more than three seconds apart, in either direction: 3001 ms is accepted,
    // 3000 ms is not. After a refusal the begin mark stays, and the next press tries the end
    // again.
    if (apart > 3000 || apart < -3000) {
      if (now.Ticks() < segBegin_) {
        // An end chosen before the begin swaps the two: with a begin at 10 s and a press at 4 s,
        // the segment runs from 4 s to 10 s. The old begin has to be copied before it is
        // overwritten.
        segEnd_ = segBegin_.load();
        segBegin_ = now.Ticks();
      } else {
        segEnd_ = now.Ticks();
      }
    } else {
      framework::ShowMessageBox(hwnd_, Message(IDS_MSG_SEGMENTWARNING), "", MB_ICONWARNING);
    }
  } else {
    segBegin_ = 0;
    segEnd_ = 0;
    // Running playback is paused, with PLAY_PLAY left in resumeState_ just as a slider drag leaves
    // it.
    if (playState_ == PLAY_PLAY) {
      playState_ = PLAY_PAUSE;
      resumeState_ = PLAY_PLAY;
    }
  }
  PlaceMarkers();
  RedrawAll();
}

void CStabilizerDlg::OnAbout() {
  enhancer::CEnhancerAboutDlg about(enhancer::AboutDlgForm::Stabilizer(IDD_TAMSEL_ABOUTBOX), lang_, branding_ != 0,
                                    folder_, this);
  about.DoModal();
}

void CStabilizerDlg::OnMinimize() { ShowWindow(SW_MINIMIZE); }

void CStabilizerDlg::OnDeinterlace() {
  deinterlaceOn_ = IsDlgButtonChecked(hwnd_, IDC_DEINTERLACE) == BST_CHECKED ? 1 : 0;
  ::EnableWindow(GetDlgItem(IDC_STATIC_MODE), deinterlaceOn_ != 0);
  ::EnableWindow(GetDlgItem(IDC_DYNAMIC_MODE), deinterlaceOn_ != 0);
  // Ticking again keeps the choice made before; the first time, Dynamic.
  const bool staticOn = IsDlgButtonChecked(hwnd_, IDC_STATIC_MODE) == BST_CHECKED;
  const bool dynamicOn = IsDlgButtonChecked(hwnd_, IDC_DYNAMIC_MODE) == BST_CHECKED;
  if (!staticOn && !dynamicOn) CheckRadioButton(hwnd_, IDC_STATIC_MODE, IDC_DYNAMIC_MODE, IDC_DYNAMIC_MODE);
  // Read after the default choice above has been applied, so the mode agrees with the buttons
  // shown.
  deinterlaceMode_ =
      IsDlgButtonChecked(hwnd_, IDC_DYNAMIC_MODE) == BST_CHECKED ? kDeinterlaceDynamic : kDeinterlaceStatic;
}

void CStabilizerDlg::OnDeinterlaceStatic() {
  // The buttons are set here as well, because the call may come from OnLButtonUp for a click
  // beside the button.
  CheckRadioButton(hwnd_, IDC_STATIC_MODE, IDC_DYNAMIC_MODE, IDC_STATIC_MODE);
  deinterlaceMode_ = kDeinterlaceStatic;
}

void CStabilizerDlg::OnDeinterlaceDynamic() {
  CheckRadioButton(hwnd_, IDC_STATIC_MODE, IDC_DYNAMIC_MODE, IDC_DYNAMIC_MODE);
  deinterlaceMode_ = kDeinterlaceDynamic;
}

void CStabilizerDlg::OnSmoothnessChange() {
  const int index = int(::SendMessageA(GetDlgItem(IDC_SMOOTHNESS), CB_GETCURSEL, 0, 0));
  // CB_GETCURSEL gives -1 when nothing is selected.
  if (index < 0) return;
  smoothness_ = index;
  // The cache is rewound only when the engine reports 0 for the new value.
  if (engine_->SetSmoothness(index) == 0) engine_->RewindCache();
}

// ---------------------------------------------------------------- exit

void CStabilizerDlg::OnCancel() {
  auto exitButton = buttons_.find(IDC_EXIT);
  // Messages are still dispatched during the wait below, so the button is disabled to keep a
  // second click from starting the exit again.
  if (exitButton != buttons_.end()) exitButton->second->Enable(FALSE);
  quit_ = 1;
  analysisIdle_ = 1;
  playState_ = PLAY_QUIT;
  resumeState_ = PLAY_PLAY;
  // Both threads look at their flags at least every 50 ms or after one
  // frame; the wait is bounded all the same, and threads that are still
  // running after it keep what they use until the process ends.
  const DWORD start = GetTickCount();
  // Messages are pumped while waiting, since a thread that is drawing may need this one to answer.
  // The unsigned subtraction stays right when the tick count wraps: from 0xFFFFFF00 to 0x100 it
  // gives 512 ms.
  while ((playbackAlive_ || analysisAlive_ || exporting_) && GetTickCount() - start < kThreadExitWaitMs) {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
    Sleep(10);
  }
  const bool ended = !playbackAlive_ && !analysisAlive_ && !exporting_;
  // The application reads this after DoModal to choose between a normal return and ending the
  // process.
  threadsEnded_ = ended;
  // Destroying a std::thread that is still joinable terminates the program, so each one is either
  // joined or detached.
  for (std::thread* t : {&playback_, &analysis_, &export_}) {
    if (!t->joinable()) continue;
    if (ended) {
      t->join();
    } else {
      t->detach();
    }
  }
  if (ended) {
    // Done only after the joins, when no worker can be using these objects.
    for (auto& r : renderers_) r.reset();
    engine_.reset();
    codecs_.Release();
  } else {
    // Left to the process's end: the threads may still use them.
    engine_.release();
    deinterlacer_.release();
  }
  PostQuitMessage(0);
  EndDialog(IDCANCEL);
}

}  // namespace stabilizer
