#include "enhancer/app/win32/enhancer_dlg.h"

#include <shellapi.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "enhancer/app/win32/enhancer_app.h"
#include "enhancer/app/win32/vessary_resource.h"
#include "enhancer/win32/enhancer_about_dlg.h"
#include "enhancer/win32/lang_table_win32.h"
#include "enhancer/win32/skin_library.h"
#include "enhancer/win32/skin_paint.h"
#include "framework/file_dialog.h"

namespace enhancer {

namespace {

constexpr COLORREF kDimText = RGB(0x0A, 0x0A, 0x0A);

size_t KeyIndex(const char* section, const char* key) {
  for (size_t i = 0; i < kLayoutRectKeyCount; ++i) {
    if (std::string(kLayoutRectKeys[i].section) == section && std::string(kLayoutRectKeys[i].key) == key) return i;
  }
  return kLayoutRectKeyCount;
}

std::string LayoutPath() { return EnhancerApp().ProgramFolder() + kLayoutFileName; }

bool ReadWholeFile(const std::string& path, size_t limit, std::vector<uint8_t>* out, bool* opened) {
  std::ifstream file(path, std::ios::binary);
  *opened = static_cast<bool>(file);
  if (!file) return false;
  out->assign(limit, 0);
  file.read(reinterpret_cast<char*>(out->data()), static_cast<std::streamsize>(limit));
  out->resize(static_cast<size_t>(file.gcount()));
  return true;
}

}  // namespace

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
  if (::GetClassInfoA(::GetModuleHandleA(nullptr), VESSARY_WINDOW_CLASS, &cls)) return true;
  cls.style = CS_DBLCLKS;
  cls.lpfnWndProc = ::DefDlgProcA;
  cls.cbWndExtra = DLGWINDOWEXTRA;
  cls.hInstance = ::GetModuleHandleA(nullptr);
  cls.hCursor = ::LoadCursor(nullptr, IDC_ARROW);
  cls.lpszClassName = VESSARY_WINDOW_CLASS;
  return ::RegisterClassA(&cls) != 0;
}

CEnhancerDlg::CEnhancerDlg() : framework::CDialog(IDD_VESSARY_DIALOG) {
  RegisterDialogClass();
  icon_ = ::LoadIconA(::GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDR_MAINFRAME));
}

CEnhancerDlg::~CEnhancerDlg() = default;

RECT CEnhancerDlg::LayoutRect(const char* section, const char* key) const {
  const size_t i = KeyIndex(section, key);
  return i < kLayoutRectKeyCount ? rects_[i] : RECT{};
}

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

CSkinButton* CEnhancerDlg::Button(unsigned id) {
  for (size_t i = 0; i < kSkinButtonCount; ++i) {
    if (kSkinButtons[i].id == id) return &buttons_[i];
  }
  return nullptr;
}

void CEnhancerDlg::EnableButton(unsigned id, bool enable) {
  if (CSkinButton* b = Button(id)) b->Enable(enable);
}

bool CEnhancerDlg::LoadLayout() {
  for (size_t i = 0; i < kLayoutRectKeyCount; ++i) {
    ReadLayoutRect(kLayoutRectKeys[i].section, kLayoutRectKeys[i].key, &rects_[i]);
  }
  const HMODULE skin = EnhancerApp().SkinModule();
  for (size_t i = 0; i < kSkinButtonCount; ++i) {
    if (i == kButtonsBeforeSlider) {
      const RECT bar = LayoutRect("PlayTool", "PlayBar");
      if (!slider_.Create(0x10018, bar, this, kIdPositionSlider, TRUE)) return false;
    }
    const SkinButtonSpec& spec = kSkinButtons[i];
    const RECT r = LayoutRect(spec.place.section, spec.place.key);
    if (!buttons_[i].Create(hwnd_, skin, r, r, spec.id) || !buttons_[i].SetBitmapStem(spec.stem)) return false;
  }
  slider_.SetBitmaps("IDB_SLIDERCTRLBIG_UP", "IDB_SLIDERCTRLBIG_DW", LayoutRect("Main", "SliderCtrlBig"), skin);
  EnableFileControls(false);
  EnableButton(kCommandDelete, false);
  EnableButton(kCommandRename, false);
  EnableButton(kCommandSaveSetting, false);
  return true;
}

void CEnhancerDlg::EnableFileControls(bool enable) {
  for (const SkinButtonSpec& spec : kSkinButtons) {
    if (IsFileControl(spec.id)) EnableButton(spec.id, enable);
  }
  if (slider_.GetSafeHwnd()) slider_.EnableSlider(enable);
}

void CEnhancerDlg::AddTooltips() {
  auto addTool = [this](unsigned id, const RECT& rect, const std::string& text) {
    TOOLINFOA tool{};
    tool.cbSize = sizeof tool;
    tool.uFlags = TTF_SUBCLASS;
    tool.hwnd = hwnd_;
    tool.uId = id;
    tool.rect = rect;
    tool.lpszText = const_cast<char*>(text.c_str());
    ::SendMessageA(tooltip_, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&tool));
  };
  for (const SkinButtonSpec& spec : kSkinButtons) {
    addTool(spec.id, LayoutRect(spec.place.section, spec.place.key),
            LangText("ToolTip", spec.tooltipKey, spec.tooltipId));
  }
  addTool(kIdOriginalThumb, LayoutRect("Main", "OriginalThumb"), LangText("ToolTip", "IDS_TIP_ORIGINAL", 8025));
  addTool(kIdPlayBeginTime, LayoutRect("Main", "PlayBeginTime"), LangText("ToolTip", "IDS_TIP_FILEBEGINTIME", 8026));
  addTool(kIdPlayEndTime, LayoutRect("Main", "PlayEndTime"), LangText("ToolTip", "IDS_TIP_FILEENDTIME", 8027));
  addTool(kIdPlayTime, LayoutRect("Main", "PlayTime"), LangText("ToolTip", "IDS_TIP_PLAYTIME", 8028));
}

BOOL CEnhancerDlg::OnInitDialog() {
  ::SendMessageA(hwnd_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon_));
  ::SendMessageA(hwnd_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon_));
  char title[64] = "Vessary";
  ::LoadStringA(::GetModuleHandleA(nullptr), IDS_VESSARY_TITLE, title, sizeof title);
  SetWindowText(title);

  oem_ = static_cast<int>(::GetPrivateProfileIntA("Main", "OEM", oem_, LayoutPath().c_str()));
  if (oem_ != 0) {
    const std::string logo = EnhancerApp().ProgramFolder() + "QNlogo.bmp";
    brandLogo_.Reset(static_cast<HBITMAP>(
        ::LoadImageA(nullptr, logo.c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE | LR_CREATEDIBSECTION)));
  }

  // 1024 x 768 at the centre of the screen.
  const int sx = ::GetSystemMetrics(SM_CXSCREEN), sy = ::GetSystemMetrics(SM_CYSCREEN);
  ::SetWindowPos(hwnd_, nullptr, (sx - 1024) / 2, (sy - 768) / 2, 1024, 768, SWP_NOZORDER);

  LoadLayout();

  // Without a tooltip control the program works on without tooltips.
  tooltip_ = ::CreateWindowExA(WS_EX_TOPMOST, TOOLTIPS_CLASSA, nullptr, WS_POPUP | TTS_ALWAYSTIP, CW_USEDEFAULT,
                               CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, hwnd_, nullptr, nullptr, nullptr);
  if (tooltip_ != nullptr) {
    ::SendMessageA(tooltip_, TTM_ACTIVATE, TRUE, 0);
    AddTooltips();
  }

  VideoViewHooks hooks;
  hooks.languageId = [] { return ProgramLangTable().LanguageId(); };
  view_.Create(this, LayoutRect("Main", "ImageShow"), EnhancerApp().SkinModule(), EnhancerApp().ProgramFolder(), hooks);

  const RECT original = LayoutRect("Main", "OriginalThumb");
  ::MoveWindow(GetDlgItem(kIdOriginalThumb), original.left, original.top, original.right - original.left,
               original.bottom - original.top, FALSE);

  const RECT thumb = LayoutRect("Main", "Thumbnail");
  images_ = ImageList_Create(thumb.right - thumb.left, thumb.bottom - thumb.top, ILC_COLOR24 | ILC_MASK, 0, 16);
  list_ = GetDlgItem(kIdThumbList);
  const RECT listRect = LayoutRect("Main", "ThumbList");
  ::MoveWindow(list_, listRect.left, listRect.top, listRect.right - listRect.left, listRect.bottom - listRect.top,
               FALSE);
  ListView_SetImageList(list_, images_, LVSIL_NORMAL);
  ListView_SetExtendedListViewStyle(list_, LVS_EX_BORDERSELECT | LVS_EX_INFOTIP | LVS_EX_ONECLICKACTIVATE);
  return TRUE;
}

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

  framework::GdiObject<HFONT> font(::CreateFontA(16, 0, 0, 0, 600, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                                                 OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, PROOF_QUALITY, FF_SWISS,
                                                 "Arial"));
  framework::SelectedObject selectFont(memory, font);
  ::SetBkMode(memory, TRANSPARENT);
  auto text = [&](const std::string& s, const char* key, COLORREF colour) {
    RECT r = LayoutRect("Main", key);
    ::SetTextColor(memory, colour);
    ::DrawTextA(memory, s.c_str(), -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  };
  text(timeLabel_, "PlayTime", RGB(255, 255, 255));
  text(beginTime_, "PlayBeginTime", kDimText);
  text(endTime_, "PlayEndTime", kDimText);

  const RECT company = LayoutRect("Logo", "LogoCompany");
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
  for (CSkinButton& b : buttons_) b.Paint(memory);
  ::BitBlt(dc, 0, 0, 1024, 768, memory, 0, 0, SRCCOPY);
}

void CEnhancerDlg::OnDestroy() {
  if (images_ != nullptr) ImageList_Destroy(images_);
  images_ = nullptr;
}

void CEnhancerDlg::OnLButtonDown(UINT flags, POINT point) {
  for (CSkinButton& b : buttons_) b.OnLButtonDown(flags, point.x, point.y);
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

void CEnhancerDlg::OnHScroll(UINT /*code*/, UINT /*position*/, HWND /*scrollBar*/) {}

BOOL CEnhancerDlg::PreTranslateMessage(MSG* msg) {
  if (msg->message == WM_HELP) return TRUE;
  if (msg->message == WM_KEYDOWN && (msg->wParam == VK_ESCAPE || msg->wParam == VK_RETURN)) {
    // Neither closes the dialog; the full-screen view and label editing still get them.
    ::TranslateMessage(msg);
    ::DispatchMessageA(msg);
    return TRUE;
  }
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

LRESULT CEnhancerDlg::WindowProc(UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_SYSCOMMAND && (wp & 0xFFF0) == SC_CLOSE) return 0;
  if (msg == WM_CLOSE) return 0;  // only the Exit button closes the dialog
  if (msg == WM_QUERYDRAGICON) return reinterpret_cast<LRESULT>(icon_);
  if (tooltip_ != nullptr && msg >= WM_MOUSEFIRST && msg <= WM_MOUSELAST) {
    MSG relay{hwnd_, msg, wp, lp, 0, {}};
    ::SendMessageA(tooltip_, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&relay));
  }
  return framework::CDialog::WindowProc(msg, wp, lp);
}

void CEnhancerDlg::OnCancel() { EndDialog(IDCANCEL); }

void CEnhancerDlg::OnOpen() {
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
  if (_stricmp(chosenExt.c_str(), "dvr") == 0) filePath_ = path;
  EnableFileControls(true);
  Invalidate(FALSE);
  app.WriteProfileString("OpenFile", "Default", path);
  app.WriteProfileString("OpenFile", "Ext", chosenExt);
}

void CEnhancerDlg::OnSaveImage() {}
void CEnhancerDlg::OnSaveVideo() {}
void CEnhancerDlg::OnPrintImage() {}
void CEnhancerDlg::OnSegment() {}
void CEnhancerDlg::PlayCommand(unsigned /*id*/) {}

void CEnhancerDlg::OnAbout() {
  CEnhancerAboutDlg about(AboutDlgForm::Enhancer(), ProgramLangTable(), oem_ != 0, EnhancerApp().ProgramFolder(), this);
  about.DoModal();
}

void CEnhancerDlg::OnStabilizer() {
  const std::string file = EnhancerApp().ProgramFolder() + "Brolvin.exe";
  char parameters[1024];
  std::snprintf(parameters, sizeof parameters, "/h%d /OEM%d /f%s", static_cast<int>(reinterpret_cast<INT_PTR>(hwnd_)),
                oem_, filePath_.c_str());
  SHELLEXECUTEINFOA info{};
  info.cbSize = sizeof info;
  info.fMask = SEE_MASK_FLAG_NO_UI;  // the failure is told below, in the program's words
  info.lpFile = file.c_str();
  info.lpParameters = parameters;
  info.nShow = SW_SHOWNORMAL;
  if (::ShellExecuteExA(&info)) return;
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
  const std::string shown = ShownSettingName(settings_.At(index).Name());
  LVITEMA item{};
  item.mask = LVIF_TEXT | LVIF_IMAGE;
  item.iItem = static_cast<int>(index);
  item.iImage = static_cast<int>(index);
  item.pszText = const_cast<char*>(shown.c_str());
  ListView_InsertItem(list_, &item);
}

void CEnhancerDlg::RepositionItems() {
  const RECT thumb = LayoutRect("Main", "Thumbnail");
  const int step = (thumb.bottom - thumb.top) + 36;
  const int count = ListView_GetItemCount(list_);
  for (int i = 0; i < count; ++i) {
    LVITEMA item{};
    item.mask = LVIF_IMAGE;
    item.iItem = i;
    item.iImage = i;
    ListView_SetItem(list_, &item);
    ListView_SetItemPosition(list_, i, 2, 2 + i * step);
  }
  ::InvalidateRect(list_, nullptr, TRUE);
}

void CEnhancerDlg::SetSettingButtonsAfterChange() {
  const bool selected = ListView_GetNextItem(list_, -1, LVNI_SELECTED) >= 0;
  EnableButton(kCommandDelete, selected);
  EnableButton(kCommandRename, selected);
  EnableButton(kCommandSaveSetting, settings_.Count() > 0);
  Invalidate(FALSE);
}

void CEnhancerDlg::OnAddSetting() {
  if (settings_.IsFull()) {
    ShowEnhancerMessage(hwnd_, LangText("Message", "IDS_MSG_SETTINGFULL", IDS_MSG_SETTINGFULL), MB_ICONWARNING);
    return;
  }
}

void CEnhancerDlg::OnDeleteSetting() {
  const int selected = ListView_GetNextItem(list_, -1, LVNI_SELECTED);
  if (selected < 0) return;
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
  if (info->item.pszText == nullptr || info->item.iItem < 0) return;
  const size_t index = static_cast<size_t>(info->item.iItem);
  if (!settings_.Rename(index, info->item.pszText)) return;
  const std::string shown = ShownSettingName(settings_.At(index).Name());
  ListView_SetItemText(list_, info->item.iItem, 0, const_cast<char*>(shown.c_str()));
  ::InvalidateRect(list_, nullptr, TRUE);
}

void CEnhancerDlg::OnGetInfoTip(NMHDR* header, LRESULT* result) {
  *result = 0;
  auto* tip = reinterpret_cast<NMLVGETINFOTIPA*>(header);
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
    const unsigned at = id - kTipBrightness;
    return at < 13 ? LangText("ToolTip", keys[at], id) : std::string();
  });
  const size_t room = static_cast<size_t>(tip->cchTextMax) - 1;
  const size_t n = text.size() < room ? text.size() : room;
  std::memcpy(tip->pszText, text.data(), n);
  tip->pszText[n] = 0;
}

void CEnhancerDlg::OnListClick(NMHDR* /*header*/, LRESULT* result) {
  *result = 0;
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
  ListView_DeleteAllItems(list_);
  if (images_ != nullptr) ImageList_SetImageCount(images_, 0);
  settings_.ReplaceAll(std::move(contents.records));
  for (size_t i = 0; i < settings_.Count(); ++i) {
    if (images_ != nullptr) ImageList_SetImageCount(images_, static_cast<UINT>(i + 1));
    InsertListItem(i);
  }
  RepositionItems();
  SetSettingButtonsAfterChange();
}

void CEnhancerDlg::OnSaveSetting() {
  framework::CWinApp& app = EnhancerApp();
  std::string initial = app.GetProfileString("Setting", "Default", "");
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
  if (!EncodeSettingsFile(settings_.Records(), &bytes, &reason)) {
    ShowEnhancerMessage(hwnd_, reason, MB_ICONERROR);
    return;
  }
  std::ofstream file(dialog.GetPathName(), std::ios::binary | std::ios::trunc);
  if (!file) return;
  file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  file.close();
  app.WriteProfileString("Setting", "Default", dialog.GetPathName());
}

}  // namespace enhancer
