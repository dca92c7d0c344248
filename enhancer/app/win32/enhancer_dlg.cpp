/*
 * Drives the player's main window: it builds the controls from a layout file, paints them into one
 * skinned picture and turns button presses into calls on the player, the request queues and the
 * list of enhancement settings. Opening a file starts frames on their way through the player and
 * queues to the plug-in. Results come back on other threads, which post messages to the dialog,
 * and the dialog thread then updates the view, slider and thumbnails. A setting, its list item and
 * its thumbnail image share one index, so code that changes one has to change the others. Text and
 * pictures written by other threads are guarded by textLock_. On the way out the threads and the
 * plug-in are stopped in a fixed order before the dialog ends.
 */
#include "enhancer/app/win32/enhancer_dlg.h"

#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "enhancer/app/output_rules.h"
#include "enhancer/app/win32/enhancer_app.h"
#include "enhancer/win32/codec_bridge_win32.h"
#include "enhancer/app/win32/vessary_resource.h"
#include "enhancer/win32/dialog_tooltip.h"
#include "enhancer/win32/enhancer_about_dlg.h"
#include "enhancer/win32/lang_table_win32.h"
#include "enhancer/win32/skin_library.h"
#include "enhancer/win32/skin_paint.h"
#include "framework/file_dialog.h"

namespace enhancer {

namespace {

constexpr COLORREF kDimText = RGB(0x0A, 0x0A, 0x0A);

// Posted to the dialog by the player and reply threads.
constexpr UINT kMsgTimeLabel = WM_APP + 1;      // wp: move the slider, lp: position (ms)
constexpr UINT kMsgButtonRelease = WM_APP + 2;  // wp: 1 Speed Play, 0 Play
constexpr UINT kMsgProcessed = WM_APP + 3;      // the current result is new
constexpr UINT kMsgThumbnail = WM_APP + 4;      // lp: a PluginResult* the dialog deletes
constexpr UINT kMsgOriginal = WM_APP + 5;       // the unadjusted thumbnail is new

// Longest wait for the plug-in's answer to a save or print request.
constexpr DWORD kFetchWaitMs = 10000;

// Eight characters and the terminator fit the 16-byte buffer with room to spare, and snprintf
// would cut a longer text instead of overrunning it.
std::string ClockText(const storage::FileTime& time) {
  const storage::SystemTime st = storage::FileTimeToSystemTime(time);
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", st.wHour, st.wMinute, st.wSecond);
  return text;
}

// The bytes are copied as they stand, so the two structures must agree field by field; the
// assertion checks only their size.
BITMAPINFOHEADER ToWin32Header(const imgproc::BitmapInfoHeader& h) {
  BITMAPINFOHEADER out{};
  static_assert(sizeof out == sizeof h, "both are the 40-byte header");
  std::memcpy(&out, &h, sizeof out);
  return out;
}

// A 24-bit DIB section of the picture scaled into w x h (colour on colour).
HBITMAP ScaledBitmap(HDC reference, const PluginResult& picture, int w, int h) {
  // Only 24-bit pictures are handled, and an empty target is refused. A null return means there is
  // nothing to draw; otherwise the caller owns the bitmap and must delete it.
  if (picture.header.bitCount != 24 || picture.header.width <= 0 || w <= 0 || h <= 0) return nullptr;
  BITMAPINFO info{};
  info.bmiHeader = ToWin32Header(imgproc::BitmapInfoHeader::ForResult(w, h, 24));
  void* bits = nullptr;
  HBITMAP bitmap = ::CreateDIBSection(reference, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (bitmap == nullptr) return nullptr;
  std::vector<uint8_t> padded;
  // A negative height marks a top-down DIB. The magnitude is used for sizes here, while the header
  // given to GDI keeps its sign so that the picture is not turned upside down.
  const PictureSize source{picture.header.width,
                           picture.header.height < 0 ? -picture.header.height : picture.header.height};
  // Result rows are packed tightly, but GDI expects each DIB row to start on a four-byte boundary.
  // A width of 101 gives row = 303 and stride = 304.
  const size_t row = size_t(source.width) * 3, stride = (row + 3) & ~size_t{3};
  // A buffer shorter than its header promises is refused here, before the row copies below could
  // read past its end.
  if (picture.pixels.size() < row * size_t(source.height)) {
    ::DeleteObject(bitmap);
    return nullptr;
  }
  padded.assign(stride * size_t(source.height), 0);
  for (int y = 0; y < source.height; ++y) std::memcpy(&padded[stride * y], &picture.pixels[row * y], row);
  BITMAPINFO sourceInfo{};
  sourceInfo.bmiHeader = ToWin32Header(picture.header);
  // The selection is declared after the memory DC and so is destroyed before it.
  framework::MemoryDc memory(reference);
  framework::SelectedObject select(memory, bitmap);
  ::SetStretchBltMode(memory, COLORONCOLOR);
  ::StretchDIBits(memory, 0, 0, w, h, 0, 0, source.width, source.height, padded.data(), &sourceInfo, DIB_RGB_COLORS,
                  SRCCOPY);
  return bitmap;
}

// Returns the key's place in kLayoutRectKeys, which is also its place in rects_. An unknown pair
// yields kLayoutRectKeyCount, one past the last valid index, so callers must test for it.
size_t KeyIndex(const char* section, const char* key) {
  for (size_t i = 0; i < kLayoutRectKeyCount; ++i) {
    if (std::string(kLayoutRectKeys[i].section) == section && std::string(kLayoutRectKeys[i].key) == key) return i;
  }
  return kLayoutRectKeyCount;
}

// The two parts are joined as they are, so ProgramFolder has to end with a path separator.
std::string LayoutPath() { return EnhancerApp().ProgramFolder() + kLayoutFileName; }

// False means that the file could not be opened. An empty file still returns true with an empty
// vector, so a caller that needs content must check for it; reading stops after limit bytes.
bool ReadWholeFile(const std::string& path, size_t limit, std::vector<uint8_t>* out, bool* opened) {
  std::ifstream file(path, std::ios::binary);
  *opened = static_cast<bool>(file);
  if (!file) return false;
  // The buffer is made as large as the limit first and cut afterwards to the count really read.
  // Reaching the end early sets the stream's fail state, so gcount is used and not the stream's
  // state.
  out->assign(limit, 0);
  file.read(reinterpret_cast<char*>(out->data()), static_cast<std::streamsize>(limit));
  out->resize(static_cast<size_t>(file.gcount()));
  return true;
}

}  // namespace

// Button presses arrive as WM_COMMAND with the ids below. The close requests, plug-in
// notifications and the kMsg messages are not listed because WindowProc takes them itself.
BEGIN_MESSAGE_MAP(CEnhancerDlg, framework::CDialog)
ON_WM_PAINT()
ON_WM_DESTROY()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_WM_MOUSEMOVE()
ON_WM_HSCROLL()
ON_COMMAND(kCommandOpen, OnOpen)
ON_COMMAND(kCommandSaveImage, OnSaveImage)
ON_COMMAND(kCommandSaveVideo, OnSaveVideo)
ON_COMMAND(kCommandPrint, OnPrintImage)
ON_COMMAND(kCommandExit, OnExit)
ON_COMMAND(kCommandMinimize, OnMinimize)
ON_COMMAND(kCommandSegment, OnSegment)
ON_COMMAND(kCommandAbout, OnAbout)
ON_COMMAND(kCommandFirst, OnFirst)
ON_COMMAND(kCommandPrevious, OnPrevious)
ON_COMMAND(kCommandPause, OnPause)
ON_COMMAND(kCommandPlay, OnPlay)
ON_COMMAND(kCommandNext, OnNext)
ON_COMMAND(kCommandSpeedPlay, OnSpeedPlay)
ON_COMMAND(kCommandLast, OnLast)
ON_COMMAND(kCommandAddSetting, OnAddSetting)
ON_COMMAND(kCommandDelete, OnDeleteSetting)
ON_COMMAND(kCommandRename, OnRenameSetting)
ON_COMMAND(kCommandLoadSetting, OnLoadSetting)
ON_COMMAND(kCommandSaveSetting, OnSaveSetting)
ON_COMMAND(kCommandZoomIn, OnZoomIn)
ON_COMMAND(kCommandZoomOut, OnZoomOut)
ON_COMMAND(kCommandZoomReset, OnZoomReset)
ON_COMMAND(kCommandFullScreen, OnFullScreen)
ON_COMMAND(kCommandStabilizer, OnStabilizer)
ON_NOTIFY(LVN_ENDLABELEDITA, kIdThumbList, OnEndLabelEdit)
ON_NOTIFY(LVN_GETINFOTIPA, kIdThumbList, OnGetInfoTip)
ON_NOTIFY(NM_CLICK, kIdThumbList, OnListClick)
END_MESSAGE_MAP()

bool CEnhancerDlg::RegisterDialogClass() {
  WNDCLASSA cls{};
  // A class registered earlier counts as success, so creating the dialog object a second time in
  // one process does no harm.
  if (::GetClassInfoA(::GetModuleHandleA(nullptr), VESSARY_WINDOW_CLASS, &cls)) return true;
  cls.style = CS_DBLCLKS;
  cls.lpfnWndProc = ::DefDlgProcA;
  // DefDlgProc keeps its own state in the window's extra bytes, so a private dialog class must
  // reserve DLGWINDOWEXTRA of them.
  cls.cbWndExtra = DLGWINDOWEXTRA;
  cls.hInstance = ::GetModuleHandleA(nullptr);
  cls.hCursor = ::LoadCursor(nullptr, IDC_ARROW);
  cls.lpszClassName = VESSARY_WINDOW_CLASS;
  return ::RegisterClassA(&cls) != 0;
}

// The queues receive the addresses of gate_ and target_, and the player that of the queues, so
// those members have to outlive their users. The lock state is passed as a function and is
// therefore asked for at the time of use, not fixed here.
CEnhancerDlg::CEnhancerDlg()
    : framework::CDialog(IDD_VESSARY_DIALOG),
      queues_(&gate_, &target_, this, [] { return ProgramCodecBridge().LockState(); }),
      player_(&ProgramCodecBridge(), &queues_, this) {
  RegisterDialogClass();
  icon_ = ::LoadIconA(::GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDR_MAINFRAME));
}

CEnhancerDlg::~CEnhancerDlg() {
  // A dialog that never ran its stop sequence (it failed to open) still ends
  // its threads before its members go.
  player_.RequestQuit();
  // The order matches OnCancel, but without pumping messages. After a normal exit these calls run
  // a second time, so each of them must tolerate being repeated.
  player_.Join();
  queues_.StopRequests();
  loader_.Destroy();
  queues_.StopReplies();
}

// An unknown key gives an empty rectangle, so callers need no error path. The values come from
// rects_, which LoadLayout fills; a call before that sees only the initial contents.
RECT CEnhancerDlg::LayoutRect(const char* section, const char* key) const {
  const size_t i = KeyIndex(section, key);
  return i < kLayoutRectKeyCount ? rects_[i] : RECT{};
}

// On failure *rect is left untouched, so the rectangle the caller already holds stays in force.
bool CEnhancerDlg::ReadLayoutRect(const char* section, const char* key, RECT* rect) {
  char value[64] = {};
  ::GetPrivateProfileStringA(section, key, "", value, sizeof value, LayoutPath().c_str());
  ViewRect parsed;
  if (ParseLayoutRect(value, &parsed)) {
    *rect = RECT{parsed.left, parsed.top, parsed.right, parsed.bottom};
    return true;
  }
  // One message for the file, not one per missing key: a missing file would
  // otherwise raise some forty boxes in a row.
  if (!layoutMessageShown_) {
    layoutMessageShown_ = true;
    ShowEnhancerMessage(
        hwnd_, FillPlaceholder(LangText("Message", "IDS_MSG_FILENOTFOUND", IDS_MSG_FILENOTFOUND), kLayoutFileName),
        MB_ICONERROR);
  }
  return false;
}

// Works because buttons_ and kSkinButtons are parallel arrays: entry i of the table describes
// button i. The result is null for an id that has no skin button.
CSkinButton* CEnhancerDlg::Button(unsigned id) {
  for (size_t i = 0; i < kSkinButtonCount; ++i) {
    if (kSkinButtons[i].id == id) return &buttons_[i];
  }
  return nullptr;
}

// An id without a skin button is ignored, which lets callers pass command ids without checking
// them first.
void CEnhancerDlg::EnableButton(unsigned id, bool enable) {
  if (CSkinButton* b = Button(id)) b->Enable(enable);
}

// The rectangles are read first because the slider and the buttons are placed from them. An
// unreadable rectangle does not stop the loop, but the first control that cannot be created ends
// the setup with false.
bool CEnhancerDlg::LoadLayout() {
  for (size_t i = 0; i < kLayoutRectKeyCount; ++i) {
    ReadLayoutRect(kLayoutRectKeys[i].section, kLayoutRectKeys[i].key, &rects_[i]);
  }
  const HMODULE skin = EnhancerApp().SkinModule();
  for (size_t i = 0; i < kSkinButtonCount; ++i) {
    // The slider is created in passing, just before button number kButtonsBeforeSlider, which
    // fixes its place in the creation order. That constant must stay below kSkinButtonCount, or
    // the loop ends without making a slider.
    if (i == kButtonsBeforeSlider) {
      const RECT bar = LayoutRect("PlayTool", "PlayBar");
      if (!slider_.Create(0x10018, bar, this, kIdPositionSlider, TRUE)) return false;
    }
    const SkinButtonEntry& button = kSkinButtons[i];
    const RECT r = LayoutRect(button.place.section, button.place.key);
    if (!buttons_[i].Create(hwnd_, skin, r, r, button.id) || !buttons_[i].SetBitmapStem(button.stem)) return false;
  }
  // Bitmaps can be set only once the loop has created the slider.
  slider_.SetBitmaps("IDB_SLIDERCTRLBIG_UP", "IDB_SLIDERCTRLBIG_DW", LayoutRect("Main", "SliderCtrlBig"), skin);
  // At this point no file is open, no setting is selected and the list is empty, so the commands
  // that need one of these start disabled. OnOpen and the settings handlers enable them later.
  EnableFileControls(false);
  EnableButton(kCommandDelete, false);
  EnableButton(kCommandRename, false);
  EnableButton(kCommandSaveSetting, false);
  return true;
}

// IsFileControl decides which table entries depend on an open file, so a new button of that kind
// needs no change here. The slider is tested for a window because LoadLayout can end before
// creating it.
void CEnhancerDlg::EnableFileControls(bool enable) {
  for (const SkinButtonEntry& button : kSkinButtons) {
    if (IsFileControl(button.id)) EnableButton(button.id, enable);
  }
  if (slider_.GetSafeHwnd()) slider_.EnableSlider(enable);
}

void CEnhancerDlg::AddTooltips() {
  // Each tool is a rectangle of the dialog and not a child window, so it has to use the same
  // layout entry that the painting code uses.
  auto addTool = [this](unsigned id, const RECT& rect, const std::string& text) {
    AddRectTool(tooltip_, hwnd_, id, rect, text, ToolMouse::kSubclass);
  };
  for (const SkinButtonEntry& button : kSkinButtons) {
    addTool(button.id, LayoutRect(button.place.section, button.place.key),
            LangText("ToolTip", button.tooltipKey, button.tooltipId));
  }
  // The original thumbnail and the three time fields are not in the button table and get their
  // tips one by one.
  addTool(kIdOriginalThumb, LayoutRect("Main", "OriginalThumb"), LangText("ToolTip", "IDS_TIP_ORIGINAL", 8025));
  addTool(kIdPlayBeginTime, LayoutRect("Main", "PlayBeginTime"), LangText("ToolTip", "IDS_TIP_FILEBEGINTIME", 8026));
  addTool(kIdPlayEndTime, LayoutRect("Main", "PlayEndTime"), LangText("ToolTip", "IDS_TIP_FILEENDTIME", 8027));
  addTool(kIdPlayTime, LayoutRect("Main", "PlayTime"), LangText("ToolTip", "IDS_TIP_PLAYTIME", 8028));
}

BOOL CEnhancerDlg::OnInitDialog() {
  // The plug-in is loaded as the window comes to life (its notifications come here).
  if (!loader_.Create(hwnd_)) ShowEnhancerMessage(hwnd_, kPluginLoadFailedText, MB_ICONWARNING);
  ::SendMessageA(hwnd_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon_));
  ::SendMessageA(hwnd_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon_));
  char title[64] = "Vessary";
  ::LoadStringA(::GetModuleHandleA(nullptr), IDS_VESSARY_TITLE, title, sizeof title);
  SetWindowText(title);

  // The member's present value is passed as the default, so a layout file without the key leaves
  // oem_ as it was.
  oem_ = static_cast<int>(::GetPrivateProfileIntA("Main", "OEM", oem_, LayoutPath().c_str()));
  // The logo comes from a file beside the program, and the zero sizes make LoadImage keep its own
  // dimensions. If it cannot be loaded, brandLogo_ stays empty and OnPaint leaves its place as
  // background.
  if (oem_ != 0) {
    const std::string logo = EnhancerApp().ProgramFolder() + "QNlogo.bmp";
    brandLogo_.Reset(static_cast<HBITMAP>(
        ::LoadImageA(nullptr, logo.c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE | LR_CREATEDIBSECTION)));
  }

  // 1024 x 768 at the centre of the screen.
  const int sx = ::GetSystemMetrics(SM_CXSCREEN), sy = ::GetSystemMetrics(SM_CYSCREEN);
  ::SetWindowPos(hwnd_, nullptr, (sx - 1024) / 2, (sy - 768) / 2, 1024, 768, SWP_NOZORDER);

  // Must come before the tooltips, the view and the list, since all of them ask LayoutRect for
  // their places.
  LoadLayout();

  // Without a tooltip control the program works on without tooltips.
  tooltip_ = CreateDialogTooltip(hwnd_);
  if (tooltip_ != nullptr) {
    ::SendMessageA(tooltip_, TTM_ACTIVATE, TRUE, 0);
    AddTooltips();
  }

  // The view shows the bridge's lock state as its lock icon and hands the
  // password dialog's key words to the bridge.
  VideoViewHooks hooks;
  hooks.lockState = [] { return ProgramCodecBridge().LockState(); };
  // The casts only change the type from unsigned to signed; the 32 bits of each word are kept.
  hooks.setKeyWords = [](uint32_t word1, uint32_t word2) {
    ProgramCodecBridge().SetKeyWords(static_cast<int32_t>(word1), static_cast<int32_t>(word2));
  };
  hooks.languageId = [] { return ProgramLangTable().LanguageId(); };
  view_.Create(this, LayoutRect("Main", "ImageShow"), EnhancerApp().SkinModule(), EnhancerApp().ProgramFolder(), hooks);

  const RECT original = LayoutRect("Main", "OriginalThumb");
  ::MoveWindow(GetDlgItem(kIdOriginalThumb), original.left, original.top, original.right - original.left,
               original.bottom - original.top, FALSE);

  const RECT thumb = LayoutRect("Main", "Thumbnail");
  // The images must have exactly the size that ScaledBitmap is asked for later, as both use the
  // Thumbnail rectangle. The list starts empty and grows by sixteen images at a time.
  images_ = ImageList_Create(thumb.right - thumb.left, thumb.bottom - thumb.top, ILC_COLOR24 | ILC_MASK, 0, 16);
  list_ = GetDlgItem(kIdThumbList);
  const RECT listRect = LayoutRect("Main", "ThumbList");
  ::MoveWindow(list_, listRect.left, listRect.top, listRect.right - listRect.left, listRect.bottom - listRect.top,
               FALSE);
  ListView_SetImageList(list_, images_, LVSIL_NORMAL);
  ListView_SetExtendedListViewStyle(list_, LVS_EX_BORDERSELECT | LVS_EX_INFOTIP | LVS_EX_ONECLICKACTIVATE);
  ResetSegmentMarkers();

  // The queues are started ahead of the player because the player works through them.
  queues_.Start();
  player_.Start();
  // Tells OnCancel that there are threads to stop. If the dialog ends before this point, OnCancel
  // skips the stop sequence and the destructor does the work.
  pipelineStarted_ = true;
  // The bus call carries the addresses of two locals, so its receiver has to use them before the
  // call returns.
  RECT panel = LayoutRect("Main", "PXControl");
  HWND self = hwnd_;
  BusSend(kBusIdPluginHost, imgproc::kPnlShow, reinterpret_cast<intptr_t>(&panel), reinterpret_cast<intptr_t>(&self));
  return TRUE;
}

// The whole window is composed in a 1024 x 768 memory bitmap and copied to the screen in one step,
// which avoids flicker. Later drawing covers earlier drawing, so the background comes first and
// buttons come after the track and markers.
void CEnhancerDlg::OnPaint() {
  if (::IsIconic(hwnd_)) {
    framework::PaintDc dc(hwnd_);
    RECT r;
    GetClientRect(&r);
    ::DrawIcon(dc, (r.right - ::GetSystemMetrics(SM_CXICON) + 1) / 2,
               (r.bottom - ::GetSystemMetrics(SM_CYICON) + 1) / 2, icon_);
    return;
  }
  framework::PaintDc dc(hwnd_);
  if (!dc) return;
  const HMODULE skin = EnhancerApp().SkinModule();
  framework::MemoryDc memory(dc, framework::Bitmap::Compatible(dc, 1024, 768));
  if (!memory.HasBitmap()) return;
  DrawSkinBitmapOpaque(memory, RECT{0, 0, 1024, 768}, SkinBitmap(skin, "IDB_BACKGROUND"));

  // The font is declared before its selection, so on leaving the function it is deselected first
  // and deleted afterwards.
  framework::GdiObject<HFONT> font(::CreateFontA(16, 0, 0, 0, 600, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                                                 OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, PROOF_QUALITY, FF_SWISS,
                                                 "Arial"));
  framework::SelectedObject selectFont(memory, font);
  ::SetBkMode(memory, TRANSPARENT);
  std::string label;
  {
    // The label is written by OnTimeLabel on another thread. It is copied under the lock and drawn
    // from the copy, so the lock is not held during painting. The begin and end times are set in
    // OnOpen on this thread and need no lock.
    std::lock_guard<std::mutex> lock(textLock_);
    label = timeLabel_;
  }
  auto text = [&](const std::string& s, const char* key, COLORREF colour) {
    RECT r = LayoutRect("Main", key);
    ::SetTextColor(memory, colour);
    ::DrawTextA(memory, s.c_str(), -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  };
  text(label, "PlayTime", RGB(255, 255, 255));
  text(beginTime_, "PlayBeginTime", kDimText);
  text(endTime_, "PlayEndTime", kDimText);

  const RECT company = LayoutRect("Logo", "LogoCompany");
  // Only the value 1 draws the logo file, while any nonzero value picks the other product bitmap
  // below. With oem_ = 2 the skin's company bitmap therefore appears beside IDB_LANTRIVE_HSK.
  if (oem_ == 1) {
    if (brandLogo_) {
      framework::MemoryDc logo(memory.Get());
      framework::SelectedObject select(logo, brandLogo_);
      ::BitBlt(memory, company.left, company.top, company.right - company.left, company.bottom - company.top, logo, 0,
               0, SRCCOPY);
    }
  } else {
    DrawSkinBitmapOpaque(memory, company, SkinBitmap(skin, "IDB_QUELMAR"));
  }
  DrawSkinBitmapOpaque(memory, LayoutRect("Logo", "LogoAP"),
                       SkinBitmap(skin, oem_ != 0 ? "IDB_LANTRIVE_HSK" : "IDB_LANTRIVE"));
  DrawSkinBitmapOpaque(memory, LayoutRect("PlayTool", "PlayBar"), SkinBitmap(skin, "IDB_SLIDERPLAYING"));
  // The two rectangles have already been shifted along the track by OnSegment, so they are drawn
  // as stored.
  if (beginSet_) DrawSkinBitmap(memory, segmentBegin_, SkinBitmap(skin, "IDB_SEGMENTBEGIN_ON"));
  if (endSet_) DrawSkinBitmap(memory, segmentEnd_, SkinBitmap(skin, "IDB_SEGMENTEND_ON"));
  for (CSkinButton& b : buttons_) b.Paint(memory);
  PaintOriginalThumbnail(memory);
  // The dialog clips its children itself, all but the slider: the slider's
  // thumb is drawn over the track painted here, and the track must be
  // repainted under a thumb that moved.
  for (const char* key : {"ImageShow", "ThumbList", "PXControl"}) {
    const RECT r = LayoutRect("Main", key);
    // In full screen the view's usual rectangle is not excluded, so the dialog paints its
    // background there.
    if (key == std::string("ImageShow") && view_.Model().FullScreen()) continue;
    ::ExcludeClipRect(dc, r.left, r.top, r.right, r.bottom);
  }
  ::BitBlt(dc, 0, 0, 1024, 768, memory, 0, 0, SRCCOPY);
  if (slider_.GetSafeHwnd()) ::InvalidateRect(slider_.GetSafeHwnd(), nullptr, FALSE);
}

// Copying the shared pointer under the lock keeps this picture alive even if a newer one replaces
// original_ while it is being drawn.
void CEnhancerDlg::PaintOriginalThumbnail(HDC dc) {
  std::shared_ptr<PluginResult> original;
  {
    std::lock_guard<std::mutex> lock(textLock_);
    original = original_;
  }
  if (!original) return;
  const RECT r = LayoutRect("Main", "OriginalThumb");
  HBITMAP bitmap = ScaledBitmap(dc, *original, r.right - r.left, r.bottom - r.top);
  if (bitmap == nullptr) return;
  framework::MemoryDc memory(dc);
  framework::SelectedObject select(memory, bitmap);
  ::BitBlt(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, memory, 0, 0, SRCCOPY);
  // GDI does not delete a bitmap that is still selected into a DC. The selection's own destructor
  // would run only after DeleteObject, so it is undone by hand.
  select.Restore();
  ::DeleteObject(bitmap);
}

void CEnhancerDlg::OnDestroy() {
  if (images_ != nullptr) ImageList_Destroy(images_);
  images_ = nullptr;
}

// Every skin button is given the press and the position and works out for itself whether it was
// hit; the release and move handlers below do the same.
void CEnhancerDlg::OnLButtonDown(UINT flags, POINT point) {
  for (CSkinButton& b : buttons_) b.OnLButtonDown(flags, point.x, point.y);
  const RECT original = LayoutRect("Main", "OriginalThumb");
  // A click on the original thumbnail asks for the unadjusted picture in the main view. No setting
  // is in force then, so the list loses its selection, and Delete and Rename, which act on the
  // selection, are disabled.
  if (queues_.CurrentResult() && ::PtInRect(&original, point)) {
    ::SetCursor(::LoadCursor(nullptr, IDC_HAND));
    queues_.PostOriginal(imgproc::kWantMain);
    // Index -1 addresses all the items at once.
    ListView_SetItemState(list_, -1, 0, LVIS_SELECTED);
    EnableButton(kCommandDelete, false);
    EnableButton(kCommandRename, false);
  }
  Default();
}

void CEnhancerDlg::OnLButtonUp(UINT flags, POINT point) {
  for (CSkinButton& b : buttons_) b.OnLButtonUp(flags, point.x, point.y);
  Default();
}

void CEnhancerDlg::OnMouseMove(UINT flags, POINT point) {
  for (CSkinButton& b : buttons_) b.OnMouseMove(flags, point.x, point.y);
  Default();
}

// The position in the message has only 16 bits, but the slider counts milliseconds: a two-minute
// recording reaches 120000, beyond 65535. The handler therefore reads the full position from the
// control.
void CEnhancerDlg::OnHScroll(UINT code, UINT /*position*/, HWND scrollBar) {
  if (scrollBar != slider_.GetSafeHwnd()) return;
  player_.OnHScroll(static_cast<int>(code), CXSliderCtrl::PositionOf(scrollBar));
}

BOOL CEnhancerDlg::PreTranslateMessage(MSG* msg) {
  // Returning TRUE consumes the message, so the F1 key does nothing here.
  if (msg->message == WM_HELP) return TRUE;
  // Standard dialog key handling would turn Escape and Return into IDCANCEL and IDOK. Dispatching
  // the message directly goes round that step and still delivers the key to the focused window.
  if (msg->message == WM_KEYDOWN && (msg->wParam == VK_ESCAPE || msg->wParam == VK_RETURN)) {
    // Neither closes the dialog; the full-screen view and label editing still get them.
    ::TranslateMessage(msg);
    ::DispatchMessageA(msg);
    return TRUE;
  }
  // The coordinates are read as signed values because a monitor left of or above the primary one
  // gives negative ones. Away from the thumbnail list the wheel goes to the view whatever window
  // has the focus; over the list it takes the normal route.
  if (msg->message == WM_MOUSEWHEEL && hwnd_ != nullptr) {
    // The wheel's point is in screen coordinates: compared in the dialog's.
    POINT p{static_cast<short>(LOWORD(msg->lParam)), static_cast<short>(HIWORD(msg->lParam))};
    ::ScreenToClient(hwnd_, &p);
    const RECT list = LayoutRect("Main", "ThumbList");
    if (!::PtInRect(&list, p) && view_.GetSafeHwnd()) {
      ::SendMessageA(view_.GetSafeHwnd(), WM_MOUSEWHEEL, msg->wParam, msg->lParam);
      return TRUE;
    }
  }
  return framework::CDialog::PreTranslateMessage(msg);
}

// The order of the tests matters: close requests are swallowed first, then plug-in notifications
// and pipeline messages are taken out. Mouse messages are only shown to the tooltip and still
// reach the base class.
LRESULT CEnhancerDlg::WindowProc(UINT msg, WPARAM wp, LPARAM lp) {
  // Windows uses the low four bits of this value internally, so they are masked off before the
  // comparison: 0xF063 also counts as SC_CLOSE, 0xF060.
  if (msg == WM_SYSCOMMAND && (wp & 0xFFF0) == SC_CLOSE) return 0;
  if (msg == WM_CLOSE) return 0;  // only the Exit button closes the dialog
  if (msg == WM_QUERYDRAGICON) return reinterpret_cast<LRESULT>(icon_);
  if (RoutePluginNotification(queues_, msg, wp, lp)) return 0;
  // The range test depends on the five kMsg ids being consecutive, with kMsgTimeLabel the lowest
  // and kMsgOriginal the highest. A new message has to be added inside the range or the test
  // widened.
  if (msg >= kMsgTimeLabel && msg <= kMsgOriginal) return OnPipelineMessage(msg, wp, lp);
  if (tooltip_ != nullptr && msg >= WM_MOUSEFIRST && msg <= WM_MOUSELAST) {
    RelayToTooltip(tooltip_, hwnd_, msg, wp, lp);
  }
  return framework::CDialog::WindowProc(msg, wp, lp);
}

void CEnhancerDlg::OnCancel() {
  // Player, request thread, plug-in, reply thread; messages keep flowing
  // meanwhile so that a notification on its way here can complete.
  if (pipelineStarted_) {
    player_.RequestQuit();
    // Joining at once could deadlock, because the player may be waiting for this window to handle
    // a message. The loop serves messages every 10 ms until the thread has ended, and Join then
    // has nothing left to wait for.
    while (player_.IsAlive()) {
      PumpWaitingMessages();
      ::Sleep(10);
    }
    player_.Join();
    queues_.StopRequests(PumpWaitingMessages);
    loader_.Destroy();
    queues_.StopReplies(PumpWaitingMessages);
    // Cleared so that another call does not run the stop sequence again.
    pipelineStarted_ = false;
  }
  EndDialog(IDCANCEL);
}

// ---------------------------------------------------------------- pipeline

void CEnhancerDlg::OnTimeLabel(const storage::FrameInfo& frame, const std::string& text, bool moveSlider,
                               int positionMs) {
  {
    // The text and channel are stored under the lock and only the position travels in the message.
    // If several messages queue up, each repaint shows the newest label. The channel is kept for
    // the printed page.
    std::lock_guard<std::mutex> lock(textLock_);
    timeLabel_ = text;
    channel_ = frame.channel;
  }
  PostMessage(kMsgTimeLabel, moveSlider ? 1 : 0, positionMs);
}

void CEnhancerDlg::OnPlayButtonReleased(bool speedPlay) { PostMessage(kMsgButtonRelease, speedPlay ? 1 : 0, 0); }

void CEnhancerDlg::OnThumbnail(const PluginResult& result) {
  // Each thumbnail belongs to a different setting, so each message needs its own copy. Ownership
  // goes with the message to OnPipelineMessage; if posting fails nobody will receive it, and the
  // copy is deleted here.
  auto* copy = new PluginResult(result);
  if (!PostMessage(kMsgThumbnail, 0, reinterpret_cast<LPARAM>(copy))) delete copy;
}

void CEnhancerDlg::OnOriginalThumbnail(const PluginResult& result) {
  {
    std::lock_guard<std::mutex> lock(textLock_);
    // A new object is made each time instead of overwriting the old one, because the painting code
    // may still hold the old one.
    original_ = std::make_shared<PluginResult>(result);
  }
  PostMessage(kMsgOriginal);
}

// The result is ignored on purpose: the handler asks the queues for the current one, so a late
// message shows the newest frame and not an outdated copy.
void CEnhancerDlg::OnProcessedFrame(const PluginResult& /*result*/) { PostMessage(kMsgProcessed); }

// Runs on the dialog thread, which makes it the place where work announced by the other threads
// may touch windows and the settings list.
LRESULT CEnhancerDlg::OnPipelineMessage(UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case kMsgTimeLabel: {
      // While the user drags the thumb, playback must not pull it away. The label is still
      // refreshed.
      if (wp != 0 && !slider_.IsDragging()) slider_.SetPos(static_cast<int>(lp));
      RECT r = LayoutRect("Main", "PlayTime");
      ::InvalidateRect(hwnd_, &r, FALSE);
      break;
    }
    case kMsgButtonRelease:
      // Undoes the latch that PlayCommand set when the command was accepted.
      if (CSkinButton* b = Button(wp ? kCommandSpeedPlay : kCommandPlay)) {
        b->SetLatched(FALSE);
        b->Invalidate();
      }
      break;
    case kMsgProcessed: {
      std::shared_ptr<const PluginResult> result = queues_.CurrentResult();
      if (!result || result->pixels.empty()) break;
      // The view is given plain pointers to the pixels and the header. Holding the result in
      // shown_ and the header in a member keeps both valid after this handler returns and after
      // the queues move on to another frame.
      shown_ = result;
      shownHeader_ = ToWin32Header(result->header);
      view_.SetImage(shown_->pixels.data(), &shownHeader_);
      break;
    }
    case kMsgThumbnail: {
      // Takes ownership at once, so the picture is freed on every way out of this case, the early
      // break included.
      std::unique_ptr<PluginResult> picture(reinterpret_cast<PluginResult*>(lp));
      // Thumbnails carry no index: the n-th one to arrive is taken as that of setting n. With
      // three settings the counter runs 0, 1, 2 and then starts again. A picture with no setting
      // left to receive it is dropped.
      if (thumbnailCounter_ >= settings_.Count()) {
        thumbnailCounter_ = 0;
        break;
      }
      const RECT thumb = LayoutRect("Main", "Thumbnail");
      framework::ClientDc dc(hwnd_);
      HBITMAP bitmap = ScaledBitmap(dc, *picture, thumb.right - thumb.left, thumb.bottom - thumb.top);
      if (bitmap != nullptr) {
        // ImageList_Replace works only on an existing image, so the handlers that add or load
        // settings enlarge the image list before they ask for thumbnails.
        ImageList_Replace(images_, static_cast<int>(thumbnailCounter_), bitmap, nullptr);
        ::DeleteObject(bitmap);
      }
      // The list lacks an item only when its length equals the counter, as after adding or
      // loading. On a re-render the items exist and only their images change.
      if (static_cast<size_t>(ListView_GetItemCount(list_)) == thumbnailCounter_) InsertListItem(thumbnailCounter_);
      RepositionItems();
      // The last picture of the round has arrived, so the controls locked by RenderAllThumbnails
      // can be released.
      if (thumbnailCounter_ + 1 >= settings_.Count()) {
        thumbnailCounter_ = 0;
        // A newly added setting is the last item; it is selected and its name opened for editing.
        // The command is posted, not called, so that it runs after the list has been enabled again
        // below.
        if (selectNewItem_) {
          const int last = ListView_GetItemCount(list_) - 1;
          ListView_SetItemState(list_, last, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
          PostMessage(WM_COMMAND, kCommandRename, 0);
        }
        SetSettingControlsEnabled(true);
        // SetSettingControlsEnabled(true) does not touch these two buttons, and they make sense
        // only if the new item has just been selected.
        EnableButton(kCommandRename, selectNewItem_);
        EnableButton(kCommandDelete, selectNewItem_);
        selectNewItem_ = false;
      } else {
        ++thumbnailCounter_;
      }
      ListView_EnsureVisible(list_, ListView_GetItemCount(list_) - 1, FALSE);
      break;
    }
    case kMsgOriginal: {
      RECT r = LayoutRect("Main", "OriginalThumb");
      ::InvalidateRect(hwnd_, &r, FALSE);
      break;
    }
    default:
      break;
  }
  return 0;
}

// Returns both markers to their unshifted layout places and hides them. OnSegment moves them from
// there, so offsets do not add up from one press to the next.
void CEnhancerDlg::ResetSegmentMarkers() {
  segmentBegin_ = LayoutRect("Main", "SegmentBegin");
  segmentEnd_ = LayoutRect("Main", "SegmentEnd");
  beginSet_ = endSet_ = false;
}

void CEnhancerDlg::OnOpen() {
  // Playback is paused before the file dialog appears, so it does not run on behind it.
  PlayCommand(kCommandPause);
  framework::CWinApp& app = EnhancerApp();
  const std::string initial = app.GetProfileString("OpenFile", "Default", "");
  const std::string ext = app.GetProfileString("OpenFile", "Ext", "*.dvr");
  framework::CFileDialog dialog(TRUE, ext.c_str(), initial.c_str(), OFN_FILEMUSTEXIST | OFN_HIDEREADONLY,
                                "DVR Files (*.dvr)|*.dvr||", this);
  if (dialog.DoModal() != IDOK) return;
  const std::string path = dialog.GetPathName();
  const size_t dot = path.rfind('.');
  const std::string chosenExt = dot == std::string::npos ? std::string() : path.substr(dot + 1);
  const OpenResult opened = player_.OpenFile(path);
  if (opened.isDvr) {
    filePath_ = path;
    if (opened.opened) {
      beginTime_ = ClockText(player_.FileFirstTime());
      endTime_ = ClockText(player_.FileLastTime());
      // The slider's range is the duration in milliseconds, so slider positions can be exchanged
      // with the player without conversion.
      slider_.SetRange(0, player_.DurationMs(), TRUE);
      slider_.SetPos(0);
    }
  }
  EnableFileControls(true);
  ResetSegmentMarkers();
  // The existing settings are kept when another file is opened, and new thumbnails are asked for.
  // RenderAllThumbnails needs at least one setting, hence the test.
  if (settings_.Count() > 0) RenderAllThumbnails(false);
  Invalidate(FALSE);
  app.WriteProfileString("OpenFile", "Default", path);
  app.WriteProfileString("OpenFile", "Ext", chosenExt);
}

// The button stays latched only if the player accepts the command. Play and Speed Play are
// released later through kMsgButtonRelease.
void CEnhancerDlg::PlayCommand(unsigned id) {
  if (player_.Command(static_cast<int>(id))) {
    if (CSkinButton* b = Button(id)) {
      b->SetLatched(TRUE);
      b->Invalidate();
    }
  }
}

void CEnhancerDlg::OnSegment() {
  const RECT bar = LayoutRect("PlayTool", "PlayBar"), thumb = LayoutRect("Main", "SliderCtrlBig");
  // The thumb's left edge can travel only the bar's width less its own. For example, a bar of 600
  // pixels and a thumb of 20 give 580, and the player returns its offsets on that scale.
  const int barLength = (bar.right - bar.left) - (thumb.right - thumb.left);
  const SegmentPress press = player_.OnSegment(barLength);
  switch (press.kind) {
    case SegmentPress::kBeginSet:
      // A new begin point starts a new segment, so an end marker from an earlier one is removed
      // before the begin marker is moved.
      ResetSegmentMarkers();
      ::OffsetRect(&segmentBegin_, press.beginOffset, 0);
      beginSet_ = true;
      break;
    case SegmentPress::kTooShort: {
      // If the language table has no such text, a built-in sentence is shown in place of an empty
      // box. The markers stay as they are.
      std::string text = LangText("Message", "IDS_MSG_SEGMENTWARNING", 0);
      if (text.empty()) text = "Time segment must be more than 3 second!";
      ShowEnhancerMessage(hwnd_, text, MB_ICONWARNING);
      break;
    }
    case SegmentPress::kEndSet:
      segmentBegin_ = LayoutRect("Main", "SegmentBegin");
      // The end marker's layout place stands for the far end of the travel, so it is moved back
      // from there. With a travel of 580, an end offset of 580 gives a shift of 0 and one of 290
      // gives -290.
      segmentEnd_ = LayoutRect("Main", "SegmentEnd");
      ::OffsetRect(&segmentBegin_, press.beginOffset, 0);
      ::OffsetRect(&segmentEnd_, press.endOffset - barLength, 0);
      beginSet_ = endSet_ = true;
      break;
    case SegmentPress::kCleared:
    case SegmentPress::kNone:
      ResetSegmentMarkers();
      break;
  }
  Invalidate(FALSE);
}

std::shared_ptr<const PluginResult> CEnhancerDlg::FetchCurrentPicture() {
  // Bounded: without a plug-in (or one that never answers) nothing comes back.
  const DWORD start = ::GetTickCount();
  // Unsigned subtraction stays correct when the tick count wraps after about 49 days: a start of
  // 0xFFFFFF00 and a present value of 0x100 give 512 ms. Callers must expect a null result.
  return queues_.FetchCurrent([start] { return ::GetTickCount() - start > kFetchWaitMs; });
}

void CEnhancerDlg::OnSaveImage() {
  // Without any processed frame there is nothing to save, so the dialog is not even shown.
  if (!queues_.CurrentResult()) return;
  framework::CWinApp& app = EnhancerApp();
  const std::string initial = app.GetProfileString("Save", "Image", "");
  PlayCommand(kCommandPause);
  framework::CFileDialog dialog(FALSE, "bmp", initial.c_str(),
                                OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_PATHMUSTEXIST,
                                "Bitmap Files (*.bmp)|*.bmp||", this);
  if (dialog.DoModal() != IDOK) return;
  const std::string path = dialog.GetPathName();
  app.WriteProfileString("Save", "Image", path);
  // The picture is requested only after the user has confirmed a file name, so cancelling costs
  // the plug-in no work.
  std::shared_ptr<const PluginResult> picture = FetchCurrentPicture();
  BmpSnapshot bmp;
  // The height may be negative for a top-down picture. The pointer can still be null here, which
  // is why the value is chosen conditionally before the full check below.
  const int height = picture ? std::abs(picture->header.height) : 0;
  // The buffer must hold three bytes for each pixel of the stated size, since BuildSnapshotBmp
  // receives only a pointer and the dimensions.
  if (!picture || picture->header.bitCount != 24 ||
      picture->pixels.size() < size_t(picture->header.width) * 3 * size_t(height) ||
      !BuildSnapshotBmp(picture->pixels.data(), picture->header.width, height, &bmp)) {
    ShowEnhancerMessage(hwnd_, "No picture came back from the plug-in; nothing was saved.", MB_ICONERROR);
    return;
  }
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  if (file) file.write(reinterpret_cast<const char*>(bmp.bytes.data()), static_cast<std::streamsize>(bmp.bytes.size()));
  // One test covers both a file that could not be opened and a write that failed.
  if (!file) {
    ShowEnhancerMessage(hwnd_, path + " could not be written.", MB_ICONERROR);
    return;
  }
}

void CEnhancerDlg::OnPrintImage() {
  PlayCommand(kCommandPause);
  // Above a zoom of 10 the user is asked first, and answering No ends the command before any
  // picture is requested.
  if (view_.Model().Zoom() > 10.0f &&
      ShowEnhancerMessage(hwnd_, LangText("Message", "IDS_MSG_PRINTWARNING", IDS_MSG_PRINTWARNING),
                          MB_ICONERROR | MB_YESNO) == IDNO) {
    return;
  }
  std::shared_ptr<const PluginResult> picture = FetchCurrentPicture();
  if (!picture || picture->header.bitCount != 24) return;
  const int width = picture->header.width, height = std::abs(picture->header.height);
  if (picture->pixels.size() < size_t(width) * 3 * size_t(height)) return;
  // The page shows the part of the picture now visible in the view. When the view has no picture
  // or reports an empty area, the whole picture is printed instead.
  ViewRect crop = view_.Model().Source();
  if (!view_.Model().HasPicture() || crop.Width() <= 0) crop = {0, 0, width, height};
  std::vector<uint8_t> rows;
  PictureSize size;
  if (!BuildPrintCrop(picture->pixels.data(), width, height, crop, &rows, &size)) return;
  PrintPage(rows.data(), size.width, size.height);
}

bool CEnhancerDlg::PrintPage(const uint8_t* pixels, int width, int height) {
  PRINTDLGA print{};
  print.lStructSize = sizeof print;
  print.hwndOwner = hwnd_;
  // PD_RETURNDC makes the print dialog supply the device context used for all the drawing below.
  print.Flags = PD_ALLPAGES | PD_NOPAGENUMS | PD_NOSELECTION | PD_HIDEPRINTTOFILE | PD_USEDEVMODECOPIES | PD_RETURNDC;
  // A cancelled dialog ends here too, and is reported in the same way as a failure.
  if (!::PrintDlgA(&print) || print.hDC == nullptr) return false;
  framework::Dc dc(print.hDC);
  // The dialog leaves these two memory blocks to its caller. The device context already exists and
  // no longer needs them.
  if (print.hDevMode) ::GlobalFree(print.hDevMode);
  if (print.hDevNames) ::GlobalFree(print.hDevNames);
  DOCINFOA doc{sizeof doc, "Vessary"};
  if (::StartDocA(dc, &doc) <= 0) {
    ::AbortDoc(dc);
    return false;
  }
  // Half an inch in printer units, across and down: 300 at 600 dpi. The vertical value places the
  // text and also limits the picture's height on a landscape page.
  const int m = ::GetDeviceCaps(dc, LOGPIXELSX) / 2, t = ::GetDeviceCaps(dc, LOGPIXELSY) / 2;
  const int pageW = ::GetDeviceCaps(dc, HORZRES), pageH = ::GetDeviceCaps(dc, VERTRES);
  int x, pictureW, pictureH;
  // On a landscape page the height is the limit. A page of 6600 x 5100 at 600 dpi leaves 5100 -
  // 900 = 4200 for the height, so a 704 x 576 picture becomes 5133 wide and starts at x = 733. The
  // 64-bit product avoids overflow.
  if (pageH < pageW) {
    pictureH = pageH - 3 * t;
    pictureW = static_cast<int>(int64_t{pictureH} * width / height);
    x = (pageW - pictureW) / 2;
  } else {
    // On a portrait page the width is the limit, with 1/32 of it as margin on each side. A page
    // 4800 wide gives x = 150 and a width of 4500, and a 704 x 576 picture becomes 3681 high.
    x = pageW / 32;
    pictureW = pageW - 2 * x;
    pictureH = static_cast<int>(int64_t{height} * pictureW / width);
  }
  ::StartPage(dc);
  ::SetMapMode(dc, MM_TEXT);
  // Ten points in printer units: 10 * 600 / 72 gives 83. The minus sign below asks for that
  // character height, not the height of the whole line cell.
  const int c = ::MulDiv(10, ::GetDeviceCaps(dc, LOGPIXELSY), 72);
  framework::GdiObject<HFONT> font(::CreateFontA(-c, 0, 0, 0, FW_MEDIUM, FALSE, FALSE, FALSE, ANSI_CHARSET,
                                                 OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                                                 DEFAULT_PITCH, "Tahoma"));
  framework::SelectedObject selectFont(dc, font);
  // The text needs an open file's name, so without one the job is aborted, which also discards the
  // page begun above.
  if (filePath_.empty() || !player_.IsFileOpen()) {
    ::AbortDoc(dc);
    return false;
  }
  char line[1200];
  // snprintf cuts a very long path to the buffer, so the strlen below stays within it.
  std::snprintf(line, sizeof line, "%s: %s", LangText("Lantrive", "IDS_FILENAME", IDS_FILENAME).c_str(),
                filePath_.c_str());
  std::string camera, time;
  {
    // The channel and the label are written together by OnTimeLabel, so both are read under one
    // lock to get a matching pair. Channels count from zero and are printed from one: channel 0
    // appears as [1].
    std::lock_guard<std::mutex> lock(textLock_);
    camera = LangText("Lantrive", "IDS_CAMERA", IDS_CAMERA) + "[" + std::to_string(channel_ + 1) + "]:";
    // The label without its milliseconds.
    const size_t dot = timeLabel_.rfind('.');
    // A label such as 12:34:56.789 is printed as 12:34:56; one without a dot is printed whole.
    time = LangText("Lantrive", "IDS_TIME", IDS_TIME) + ": " +
           (dot == std::string::npos ? timeLabel_ : timeLabel_.substr(0, dot));
  }
  ::TextOutA(dc, x + 40, t, camera.c_str(), static_cast<int>(camera.size()));
  ::TextOutA(dc, x + 40, t + 2 * c, line, static_cast<int>(std::strlen(line)));
  ::TextOutA(dc, x + 40, t + 4 * c, time.c_str(), static_cast<int>(time.size()));
  // Six units wide at 600 dpi. Below 100 dpi the division gives 0, which GDI draws as a line one
  // pixel wide.
  framework::GdiObject<HPEN> pen(::CreatePen(PS_SOLID, m / 50, RGB(255, 0, 0)));
  framework::SelectedObject selectPen(dc, pen);
  // The frame encloses three text lines set two line heights apart. With t = 300 and c = 83 it
  // runs from 280 to 735, and the picture starts below it at 798.
  const int top = t - 20, bottom = t + 5 * c + 20;
  ::MoveToEx(dc, x, top, nullptr);
  ::LineTo(dc, x + pictureW, top);
  ::LineTo(dc, x + pictureW, bottom);
  ::LineTo(dc, x, bottom);
  ::LineTo(dc, x, top);
  BITMAPINFO info{};
  info.bmiHeader = ToWin32Header(imgproc::BitmapInfoHeader::ForResult(width, height, 24));
  // Rows are counted with their padding to four bytes, so a width of 101 takes 304 bytes a row.
  // StretchDIBits reads the pixels in that form, and the caller has to supply them padded.
  info.bmiHeader.biSizeImage = static_cast<DWORD>(((3 * width + 3) & ~3) * height);
  ::StretchDIBits(dc, x, t + 6 * c, pictureW, pictureH, 0, 0, width, height, pixels, &info, DIB_RGB_COLORS, SRCCOPY);
  if (::EndPage(dc) > 0) {
    ::EndDoc(dc);
    return true;
  }
  ::AbortDoc(dc);
  return false;
}

void CEnhancerDlg::OnAbout() {
  CEnhancerAboutDlg about(AboutDlgForm::Enhancer(), ProgramLangTable(), oem_ != 0, EnhancerApp().ProgramFolder(), this);
  about.DoModal();
}

void CEnhancerDlg::OnStabilizer() {
  const std::string file = EnhancerApp().ProgramFolder() + "Brolvin.exe";
  char parameters[1024];
  // The window handle is passed as a decimal int. Windows handles have only 32 significant bits,
  // so the cast loses nothing in a 64-bit build either.
  std::snprintf(parameters, sizeof parameters, "/h%d /OEM%d /f%s", static_cast<int>(reinterpret_cast<INT_PTR>(hwnd_)),
                oem_, filePath_.c_str());
  SHELLEXECUTEINFOA info{};
  info.cbSize = sizeof info;
  info.fMask = SEE_MASK_FLAG_NO_UI;  // the failure is told below, in the program's words
  info.lpFile = file.c_str();
  info.lpParameters = parameters;
  info.nShow = SW_SHOWNORMAL;
  if (::ShellExecuteExA(&info)) return;
  // Read at once, because a later system call could replace the error code.
  const DWORD error = ::GetLastError();
  if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
    ShowEnhancerMessage(hwnd_, FillPlaceholder(LangText("Message", "IDS_MSG_FILENOTFOUND", IDS_MSG_FILENOTFOUND), file),
                        MB_ICONERROR);
  } else {
    ShowEnhancerMessage(hwnd_, file + " could not be started (error " + std::to_string(error) + ").", MB_ICONERROR);
  }
}

// ---------------------------------------------------------------- settings list

void CEnhancerDlg::InsertListItem(size_t index) {
  // The text shown comes from ShownSettingName and may differ from the stored name, so the list's
  // text must not be taken as the setting's name.
  const std::string shown = ShownSettingName(settings_.At(index).Name());
  LVITEMA item{};
  item.mask = LVIF_TEXT | LVIF_IMAGE;
  item.iItem = static_cast<int>(index);
  item.iImage = static_cast<int>(index);
  // The cast only satisfies the structure's type. The list keeps its own copy of the text, so the
  // local string need live only until the insertion.
  item.pszText = const_cast<char*>(shown.c_str());
  ListView_InsertItem(list_, &item);
}

void CEnhancerDlg::RepositionItems() {
  const RECT thumb = LayoutRect("Main", "Thumbnail");
  // Each item takes the thumbnail's height plus 36 pixels. With a height of 90 the step is 126 and
  // the items stand at 2, 128 and 254.
  const int step = (thumb.bottom - thumb.top) + 36;
  const int count = ListView_GetItemCount(list_);
  for (int i = 0; i < count; ++i) {
    LVITEMA item{};
    item.mask = LVIF_IMAGE;
    item.iItem = i;
    // The image index is written again for each item because a deletion moves the later images
    // down by one.
    item.iImage = i;
    ListView_SetItem(list_, &item);
    ListView_SetItemPosition(list_, i, 2, 2 + i * step);
  }
  ::InvalidateRect(list_, nullptr, TRUE);
}

// Works out the button states from the list's real selection and the number of settings, so it can
// be called after any change without knowing what changed.
void CEnhancerDlg::SetSettingButtonsAfterChange() {
  const bool selected = ListView_GetNextItem(list_, -1, LVNI_SELECTED) >= 0;
  EnableButton(kCommandDelete, selected);
  EnableButton(kCommandRename, selected);
  EnableButton(kCommandSaveSetting, settings_.Count() > 0);
  Invalidate(FALSE);
}

void CEnhancerDlg::SetSettingControlsEnabled(bool enable) {
  // Exit is locked along with the others, so the dialog cannot be closed from its button while
  // thumbnails are still due.
  for (unsigned id : {kCommandExit, kCommandAddSetting, kCommandLoadSetting, kCommandSaveSetting}) {
    EnableButton(id, enable);
  }
  // Disabling covers Rename and Delete, but enabling leaves them alone because they depend on the
  // selection, which the caller has to judge.
  if (!enable) {
    EnableButton(kCommandRename, false);
    EnableButton(kCommandDelete, false);
  }
  ::EnableWindow(list_, enable);
  int on = enable ? 1 : 0;
  BusSend(kBusIdPluginHost, imgproc::kPnlEnable, reinterpret_cast<intptr_t>(&on), 0);
  Invalidate(FALSE);
}

// The flags tell where the result is wanted: in the main view or as a list thumbnail. The record
// keeps ownership of its filters; only a plain pointer is passed.
void CEnhancerDlg::ApplySetting(const SettingRecord& record, uint32_t flags) {
  queues_.PostRequest(imgproc::kPnlReqSettings, flags, record.filters.get(), &record.settings);
}

void CEnhancerDlg::RenderAllThumbnails(bool selectNew) {
  // Without a processed frame the plug-in sends no thumbnails: the controls
  // stay usable instead of waiting for pictures that never come.
  if (!queues_.CurrentResult()) {
    // Starts at the present length of the list, so only settings that have no item yet are added.
    for (size_t i = static_cast<size_t>(ListView_GetItemCount(list_)); i < settings_.Count(); ++i) InsertListItem(i);
    RepositionItems();
    SetSettingButtonsAfterChange();
    return;
  }
  // Locked until the last thumbnail arrives in OnPipelineMessage. The settings list must therefore
  // not be empty, or no picture would come to unlock the controls; callers make sure of this.
  SetSettingControlsEnabled(false);
  ListView_SetItemState(list_, -1, 0, LVIS_SELECTED);
  selectNewItem_ = selectNew;
  // Must be reset before the first request is posted, since the replies are matched to settings by
  // counting.
  thumbnailCounter_ = 0;
  // The requests go out in list order, and the reply handler relies on the answers coming back in
  // that order.
  for (const SettingRecord& record : settings_.Records()) ApplySetting(record, imgproc::kWantThumbnail);
}

void CEnhancerDlg::OnAddSetting() {
  if (settings_.IsFull()) {
    ShowEnhancerMessage(hwnd_, LangText("Message", "IDS_MSG_SETTINGFULL", IDS_MSG_SETTINGFULL), MB_ICONWARNING);
    return;
  }
  // The panel fills in these pointers through their addresses. If they stay null, the setting is
  // stored without a filter list and with neutral values.
  imgproc::CFilterList* panelList = nullptr;
  imgproc::FilterSettings* panelSettings = nullptr;
  BusSend(kBusIdPluginHost, imgproc::kPnlGetSettings, reinterpret_cast<intptr_t>(&panelList),
          reinterpret_cast<intptr_t>(&panelSettings));
  const imgproc::FilterSettings values = panelSettings ? *panelSettings : imgproc::FilterSettings::Neutral();
  // The number is the present count plus one, so the third setting gets 3. It is only a label:
  // settings are addressed by index, not by name.
  const std::string name =
      LangText("Lantrive", "IDS_SETTINGNAME", IDS_SETTINGNAME) + std::to_string(settings_.Count() + 1);
  settings_.Add(name, panelList, values);
  // Makes room for the new image before its thumbnail arrives, because the reply handler only
  // replaces existing images.
  if (images_ != nullptr) ImageList_SetImageCount(images_, static_cast<UINT>(settings_.Count()));
  queues_.PostOriginal(imgproc::kWantOriginal);
  RenderAllThumbnails(true);
  // Posted after the thumbnail requests, so that the main view also shows the setting just added.
  ApplySetting(settings_.At(settings_.Count() - 1), imgproc::kWantMain);
  EnableButton(kCommandSaveSetting, true);
}

void CEnhancerDlg::OnDeleteSetting() {
  const int selected = ListView_GetNextItem(list_, -1, LVNI_SELECTED);
  if (selected < 0) return;
  // The item, the setting and the image are removed at the same index, which keeps the three lists
  // in step.
  ListView_DeleteItem(list_, selected);
  settings_.RemoveAt(static_cast<size_t>(selected));
  if (images_ != nullptr) ImageList_Remove(images_, selected);
  RepositionItems();
  SetSettingButtonsAfterChange();
}

void CEnhancerDlg::OnRenameSetting() {
  const int selected = ListView_GetNextItem(list_, -1, LVNI_SELECTED);
  if (selected < 0) return;
  ::SetFocus(list_);
  // The edit box is filled with the stored name, because the item's text may be a changed form of
  // it. Typing is limited to 18 characters and the whole name is selected for overwriting.
  HWND edit = ListView_EditLabel(list_, selected);
  if (edit == nullptr) return;
  ::SendMessageA(edit, EM_LIMITTEXT, 18, 0);
  ::SetWindowTextA(edit, settings_.At(static_cast<size_t>(selected)).name);
  ::SendMessageA(edit, EM_SETSEL, 0, -1);
  ::SendMessageA(edit, EM_SCROLLCARET, 0, 0);
}

void CEnhancerDlg::OnEndLabelEdit(NMHDR* header, LRESULT* result) {
  *result = 0;
  auto* info = reinterpret_cast<NMLVDISPINFOA*>(header);
  // The text is null when the user cancelled the edit, and the old name then stays.
  if (info->item.pszText == nullptr || info->item.iItem < 0) return;
  const size_t index = static_cast<size_t>(info->item.iItem);
  // The result is left at 0, so the list does not take over the typed text itself. After a
  // successful rename the item is given the form that ShownSettingName makes of it.
  if (!settings_.Rename(index, info->item.pszText)) return;
  const std::string shown = ShownSettingName(settings_.At(index).Name());
  ListView_SetItemText(list_, info->item.iItem, 0, const_cast<char*>(shown.c_str()));
  ::InvalidateRect(list_, nullptr, TRUE);
}

void CEnhancerDlg::OnGetInfoTip(NMHDR* header, LRESULT* result) {
  *result = 0;
  auto* tip = reinterpret_cast<NMLVGETINFOTIPA*>(header);
  // The list can ask about an index with no setting behind it, or supply no buffer, and then no
  // tip is written.
  if (tip->iItem < 0 || static_cast<size_t>(tip->iItem) >= settings_.Count() || tip->pszText == nullptr ||
      tip->cchTextMax <= 0) {
    return;
  }
  const std::string text = BuildSettingInfoTip(settings_.At(static_cast<size_t>(tip->iItem)), [](unsigned id) {
    static const char* const keys[] = {"IDS_TIP_BRIGHTNESS",
                                       "IDS_TIP_CONTRAST",
                                       "IDS_TIP_SATURATION",
                                       "IDS_TIP_HUE",
                                       "IDS_TIP_GAMMA",
                                       "IDS_TIP_GRAY",
                                       "IDS_TIP_NORMALIZE",
                                       "IDS_TIP_EQUALIZE",
                                       "IDS_TIP_SHARPEN",
                                       "IDS_TIP_NOISEREDUCE",
                                       "",
                                       "IDS_TIP_DEINTERLACE_BOB",
                                       "IDS_TIP_DEINTERLACE_GREEDY"};
    // The table follows the order of the ids from kTipBrightness on, and its empty entry keeps the
    // two after it in place. An id below the first one wraps to a huge unsigned number and fails
    // the same test as one that is too high.
    const unsigned at = id - kTipBrightness;
    return at < 13 ? LangText("ToolTip", keys[at], id) : std::string();
  });
  // One character is kept for the terminator, so a buffer of one yields an empty tip and a longer
  // text is cut to fit.
  const size_t room = static_cast<size_t>(tip->cchTextMax) - 1;
  const size_t n = text.size() < room ? text.size() : room;
  std::memcpy(tip->pszText, text.data(), n);
  tip->pszText[n] = 0;
}

void CEnhancerDlg::OnListClick(NMHDR* /*header*/, LRESULT* result) {
  *result = 0;
  // A click on the empty part of the list leaves nothing selected. No setting is applied then, but
  // the buttons are still brought up to date.
  const int selected = ListView_GetNextItem(list_, -1, LVNI_SELECTED);
  if (selected >= 0 && static_cast<size_t>(selected) < settings_.Count()) {
    ApplySetting(settings_.At(static_cast<size_t>(selected)), imgproc::kWantMain);
  }
  SetSettingButtonsAfterChange();
}

void CEnhancerDlg::OnLoadSetting() {
  framework::CWinApp& app = EnhancerApp();
  const std::string initial = app.GetProfileString("Setting", "Default", "");
  framework::CFileDialog dialog(TRUE, "sav", initial.c_str(), OFN_FILEMUSTEXIST | OFN_HIDEREADONLY,
                                "SAV Files (*.sav)|*.sav||", this);
  if (dialog.DoModal() != IDOK) return;
  // The file is read before anything of the list is given up: a file that
  // cannot be read, or holds no complete setting, leaves the list as it was.
  std::vector<uint8_t> bytes;
  bool opened = false;
  if (!ReadWholeFile(dialog.GetPathName(), kMaxSettingsFileBytes, &bytes, &opened) || bytes.empty()) return;
  SettingsFileContents contents = ParseSettingsFile(bytes.data(), bytes.size());
  if (contents.records.empty()) return;
  // The items go before the settings are replaced, so the reply handler finds an empty list and
  // adds one item for each thumbnail that arrives.
  ListView_DeleteAllItems(list_);
  if (images_ != nullptr) ImageList_SetImageCount(images_, 0);
  settings_.ReplaceAll(std::move(contents.records));
  // The new count gives each loaded setting an image slot to be filled by its thumbnail.
  if (images_ != nullptr) ImageList_SetImageCount(images_, static_cast<UINT>(settings_.Count()));
  RenderAllThumbnails(false);
  // No loaded setting is selected yet, so the main view is asked to show the unadjusted picture.
  queues_.PostOriginal(imgproc::kWantMain);
}

void CEnhancerDlg::OnSaveSetting() {
  framework::CWinApp& app = EnhancerApp();
  std::string initial = app.GetProfileString("Setting", "Default", "");
  // With no path remembered, a Data folder beside the program is suggested. The result of creating
  // it is not checked, since the folder may already exist.
  if (initial.empty()) {
    const std::string folder = EnhancerApp().ProgramFolder() + "Data";
    ::CreateDirectoryA(folder.c_str(), nullptr);
    initial = folder + "\\Setting1.sav";
  }
  framework::CFileDialog dialog(FALSE, "sav", initial.c_str(),
                                OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_PATHMUSTEXIST, "SAV Files (*.sav)|*.sav||",
                                this);
  if (dialog.DoModal() != IDOK) return;
  std::vector<uint8_t> bytes;
  std::string reason;
  // Encoding comes before the file is opened, because opening empties it: settings that cannot be
  // encoded leave an existing file untouched.
  if (!EncodeSettingsFile(settings_.Records(), &bytes, &reason)) {
    ShowEnhancerMessage(hwnd_, reason, MB_ICONERROR);
    return;
  }
  std::ofstream file(dialog.GetPathName(), std::ios::binary | std::ios::trunc);
  if (!file) return;
  file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // Closing writes out buffered data before the path is stored as the next default for loading and
  // saving.
  file.close();
  app.WriteProfileString("Setting", "Default", dialog.GetPathName());
}

}  // namespace enhancer
