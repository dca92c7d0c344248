/*
 * Runs the adjustment panel's window: it places skinned sliders, buttons and the template's
 * controls by a layout file, turns clicks into changes of the settings and filter list kept by the
 * worker, and asks the worker for a new pass. Both threads reach those settings under
 * SettingsLock, and the click handlers release it before they redraw or ask for the pass. In the
 * other direction the worker reaches the controls by synchronous window messages. The worker
 * therefore starts last in OnInitDialog, when the controls are there, and is stopped before they
 * are destroyed.
 */
#include "imgproc/win32/adjust_panel_dlg.h"

#include <commctrl.h>

#include <atomic>

#include "enhancer/win32/lang_table_win32.h"
#include "enhancer/win32/skin_library.h"
#include "framework/message_box_seam.h"
#include "framework/module_info.h"
#include "imgproc/win32/pimora_resource.h"

namespace imgproc {

// The handlers look controls up by the kId numbers while the template creates them with the IDC
// ones. If the two drifted apart, GetDlgItem would find nothing and clicks would reach the wrong
// case, so the build stops instead.
static_assert(IDD_ADJUSTPANEL == kPanelDialogId && IDC_GRAY == kIdGray && IDC_NORMALIZE == kIdNormalize &&
                  IDC_EQUALIZE == kIdEqualize && IDC_DEINTERLACE == kIdDeinterlace && IDC_BOB == kIdBob &&
                  IDC_GREEDY == kIdGreedy && IDC_FILTERLIST == kIdFilterList &&
                  IDC_BRIGHTNESS_EDIT == kIdBrightnessEdit && IDC_GAMMA_EDIT == kIdGammaEdit,
              "the template's ids are the panel's");

namespace {

constexpr const char* kCaption = "Vessary";
constexpr const char* kLayoutFile = "QNlayout.bin";

// The worker's calls into the panel, carried to the user-interface thread.
constexpr UINT kMsgRefresh = WM_APP + 0x31;
// WPARAM carries the new state; the hook sends 1, and the handler takes any nonzero value as on.
constexpr UINT kMsgEnable = WM_APP + 0x32;
// WPARAM carries the box and LPARAM the two mode buttons, each as 0 or 1.
constexpr UINT kMsgDeinterlace = WM_APP + 0x33;

// One row describes one skin button; row i belongs to buttons_[i].
struct SkinButtonEntry {
  int id;
  const char* key;   // layout key in [Control]
  const char* stem;  // bitmap names stem + _UP, _DW, _ON, _UN
};

// LoadLayout and Button() walk buttons_ and this table with the same index, so a row added,
// removed or moved here changes which button gets which id, and the number of rows must match the
// size of buttons_.
const SkinButtonEntry kButtons[14] = {
    {kIdBrightnessMinus, "LArrowB", "IDB_ARROWLEFT"},
    {kIdBrightnessPlus, "RArrowB", "IDB_ARROWRIGHT"},
    {kIdContrastMinus, "LArrowC", "IDB_ARROWLEFT"},
    {kIdContrastPlus, "RArrowC", "IDB_ARROWRIGHT"},
    {kIdSaturationMinus, "LArrowS", "IDB_ARROWLEFT"},
    {kIdSaturationPlus, "RArrowS", "IDB_ARROWRIGHT"},
    {kIdHueMinus, "LArrowH", "IDB_ARROWLEFT"},
    {kIdHuePlus, "RArrowH", "IDB_ARROWRIGHT"},
    {kIdGammaMinus, "LArrowG", "IDB_ARROWLEFT"},
    {kIdGammaPlus, "RArrowG", "IDB_ARROWRIGHT"},
    {kIdSharpen, "Sharpen", "IDB_SHARPEN"},
    {kIdNoiseReduce, "Reduction", "IDB_NOISEREDUCED"},
    {kIdUndo, "Undo", "IDB_UNDO"},
    {kIdDefault, "Default", "IDB_DEFAULT"},
};

// Where the template's check boxes, mode buttons and list go.
const std::pair<int, const char*> kMoved[7] = {
    {kIdGray, "GrayScale"}, {kIdNormalize, "Normalize"}, {kIdEqualize, "Equalize"},     {kIdDeinterlace, "Deinterlace"},
    {kIdBob, "BOB"},        {kIdGreedy, "Greedy"},       {kIdFilterList, "FilterList"},
};

// Click regions, in the order they are tried.
const std::pair<int, const char*> kRegions[6] = {
    {kIdGray, "GrayRegion"},      {kIdNormalize, "NormalRegion"},
    {kIdEqualize, "EqualRegion"}, {kIdDeinterlace, "DeinterlaceRegion"},
    {kIdBob, "BOBRegion"},        {kIdGreedy, "GreedyRegion"},
};

// A tooltip area is a rectangle of the panel, not a window of its own. The id only tells the tools
// apart in the tooltip control.
struct ToolPlace {
  const char* key;  // layout key of the area (a skin button's key for the buttons)
  int id;
  const char* textKey;
  unsigned textId;
};

const ToolPlace kTools[15] = {
    {"EditB", kIdBrightnessEdit, "IDS_TIP_BRIGHTNESS", IDS_TIP_BRIGHTNESS},
    {"EditC", kIdContrastEdit, "IDS_TIP_CONTRAST", IDS_TIP_CONTRAST},
    {"EditS", kIdSaturationEdit, "IDS_TIP_SATURATION", IDS_TIP_SATURATION},
    {"EditH", kIdHueEdit, "IDS_TIP_HUE", IDS_TIP_HUE},
    {"EditG", kIdGammaEdit, "IDS_TIP_GAMMA", IDS_TIP_GAMMA},
    {"GrayRegion", kIdGray, "IDS_TIP_GRAY", IDS_TIP_GRAY},
    {"NormalRegion", kIdNormalize, "IDS_TIP_NORMALIZE", IDS_TIP_NORMALIZE},
    {"EqualRegion", kIdEqualize, "IDS_TIP_EQUALIZE", IDS_TIP_EQUALIZE},
    {"DeinterlaceRegion", kIdDeinterlace, "IDS_TIP_DEINTERLACE", IDS_TIP_DEINTERLACE},
    {"BOBRegion", kIdBob, "IDS_TIP_DEINTERLACE_BOB", IDS_TIP_DEINTERLACE_BOB},
    {"GreedyRegion", kIdGreedy, "IDS_TIP_DEINTERLACE_GREEDY", IDS_TIP_DEINTERLACE_GREEDY},
    {"Sharpen", kIdSharpen, "IDS_TIP_SHARPEN", IDS_TIP_SHARPEN},
    {"Reduction", kIdNoiseReduce, "IDS_TIP_NOISEREDUCE", IDS_TIP_NOISEREDUCE},
    {"Undo", kIdUndo, "IDS_TIP_UNDO", IDS_TIP_UNDO},
    {"Default", kIdDefault, "IDS_TIP_DEFAULT", IDS_TIP_DEFAULT},
};

// Each key the tables above look up through Place() must be listed here too, because LoadLayout
// reads only these and the two keys of [Main]. A key left out gives an empty rectangle, and its
// control gets no size.
const char* const kControlKeys[] = {
    "Brighness", "Contrast",     "Saturation", "Hue",        "Gamma",        "EditB",       "EditC",
    "EditS",     "EditH",        "EditG",      "GrayRegion", "NormalRegion", "EqualRegion", "DeinterlaceRegion",
    "BOBRegion", "GreedyRegion", "LArrowB",    "RArrowB",    "LArrowC",      "RArrowC",     "LArrowS",
    "RArrowS",   "LArrowH",      "RArrowH",    "LArrowG",    "RArrowG",      "Sharpen",     "Reduction",
    "Undo",      "Default",      "GrayScale",  "Normalize",  "Equalize",     "Deinterlace", "BOB",
    "Greedy",    "FilterList",
};
// The sum is 5 adjustment names, 5 value boxes, 6 click regions, 10 arrows, 4 other skin buttons
// and 7 moved controls.
static_assert(sizeof kControlKeys / sizeof kControlKeys[0] == 37, "37 keys of [Control]");

// Place() returns a reference, so its answer for an unknown key needs an object that outlives the
// call.
const RECT kNoRect{};

}  // namespace

// The worker's hooks: synchronous messages to the panel's window, handled on
// the user-interface thread (which keeps dispatching while it closes).
class CAdjustPanelDlg::WindowHooks : public PanelHooks {
 public:
  // A null window detaches the hooks: later calls from the worker then do nothing.
  void SetWindow(HWND window) { window_ = window; }
  void RefreshControls() override { Send(kMsgRefresh, 0, 0); }
  void EnableControls() override { Send(kMsgEnable, 1, 0); }
  void EnableDeinterlace(bool box, bool modes) override { Send(kMsgDeinterlace, box ? 1 : 0, modes ? 1 : 0); }

 private:
  // A window that is gone by then makes the call fail harmlessly.
  void Send(UINT msg, WPARAM wp, LPARAM lp) {
    // Read once, so the handle tested is the handle used even if StopWorker clears window_ in
    // between.
    HWND window = window_;
    // The worker waits here until the panel's thread has handled the message. The handlers for
    // refresh and enable take SettingsLock themselves, so the worker must not hold it while it
    // calls a hook.
    if (window != nullptr) ::SendMessageA(window, msg, wp, lp);
  }
  // Written by the panel's thread and read by the worker's, hence atomic.
  std::atomic<HWND> window_{nullptr};
};

// Button clicks are not in this map: WindowProc sorts WM_COMMAND out itself before the base class
// sees it.
BEGIN_MESSAGE_MAP(CAdjustPanelDlg, framework::CDialog)
ON_WM_PAINT()
ON_WM_ERASEBKGND()
ON_WM_CLOSE()
ON_WM_DESTROY()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_WM_MOUSEMOVE()
ON_WM_HSCROLL()
ON_WM_CTLCOLOR()
ON_MESSAGE(kMsgRefresh, OnWorkerRefresh)
ON_MESSAGE(kMsgEnable, OnWorkerEnable)
ON_MESSAGE(kMsgDeinterlace, OnWorkerDeinterlace)
ON_NOTIFY(NM_SETFOCUS, kIdFilterList, OnListSetFocus)
END_MESSAGE_MAP()

CAdjustPanelDlg::CAdjustPanelDlg(ResultSink sink)
    : framework::CDialog(kPanelDialogId),
      hooks_(std::make_unique<WindowHooks>()),
      worker_(std::move(sink), hooks_.get()),
      hostFolder_(enhancer::RunningProgramFolder()) {
  // worker_ was given the raw pointer of hooks_, so the hooks have to be constructed before it and
  // must live as long as the worker can call them.
  std::string message;
  skin_ = enhancer::LoadSkinLibrary(enhancer::kEnhancerSkinLibrary, enhancer::ProgramLangTable(), IDS_MSG_FILENOTFOUND,
                                    &message, hostFolder_);
  // The panel goes on without a skin: LoadLayout then skips the background and track bitmaps, and
  // OnPaint falls back to the plain button colour.
  if (skin_ == nullptr) ShowMessage(message, MB_ICONERROR);
}

// The worker is stopped before the window goes. Destroying the window runs OnDestroy, which frees
// the skin library and clears skin_, so the last line frees it only if OnDestroy has not.
CAdjustPanelDlg::~CAdjustPanelDlg() {
  StopWorker();
  if (hwnd_ != nullptr && ::IsWindow(hwnd_)) ::DestroyWindow(hwnd_);
  if (skin_ != nullptr) ::FreeLibrary(skin_);
}

std::string CAdjustPanelDlg::Text(const char* section, const char* key, unsigned id) const {
  return enhancer::ProgramLangTable().GetText(section, key, id);
}

// hwnd_ can still be null here, since the constructor reports a skin that did not load before
// there is a window.
void CAdjustPanelDlg::ShowMessage(const std::string& text, UINT icon) {
  framework::ShowMessageBox(hwnd_, text, kCaption, MB_OK | icon);
}

// Creates the window on the first call only. Later calls ignore rect and parent and just make a
// hidden panel visible.
void CAdjustPanelDlg::Show(const RECT& rect, HWND parent) {
  if (hwnd_ == nullptr) {
    // The list view's class must be registered before the template that uses it is created, or the
    // creation fails.
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_WIN95_CLASSES | ICC_LISTVIEW_CLASSES};
    ::InitCommonControlsEx(&controls);
    if (!CreateChild(kPanelDialogId, parent)) return;
    ::MoveWindow(hwnd_, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, TRUE);
  }
  if (!::IsWindowVisible(hwnd_)) ::ShowWindow(hwnd_, SW_SHOW);
}

// Disabling the panel's window keeps mouse and keyboard input from its child controls without
// changing their own enabled state.
void CAdjustPanelDlg::EnablePanel(bool enable) {
  if (hwnd_ != nullptr) ::EnableWindow(hwnd_, enable ? TRUE : FALSE);
}

// OnClose stops the worker but leaves the window standing, so the window is destroyed in a second
// step, after the worker can no longer be waiting for it.
void CAdjustPanelDlg::CloseWindow() {
  if (hwnd_ == nullptr) return;
  ::SendMessageA(hwnd_, WM_CLOSE, 0, 0);
  ::DestroyWindow(hwnd_);
}

// ---------------------------------------------------------------- start-up

BOOL CAdjustPanelDlg::OnInitDialog() {
  created_ = true;
  // Has to come first: it fills places_, which AddToolTips reads, creates the sliders that get
  // their ranges below, and sets list_.
  LoadLayout();

  // Tooltips are a help, not a condition: without them the panel still gets
  // its list column, slider ranges and worker, so frames keep coming back.
  tooltip_ =
      ::CreateWindowExA(WS_EX_TOPMOST, TOOLTIPS_CLASSA, nullptr, WS_POPUP | TTS_ALWAYSTIP, CW_USEDEFAULT, CW_USEDEFAULT,
                        CW_USEDEFAULT, CW_USEDEFAULT, hwnd_, nullptr, framework::CurrentModule(), nullptr);
  if (tooltip_ != nullptr) {
    AddToolTips();
    ::SendMessageA(tooltip_, TTM_ACTIVATE, TRUE, 0);
  }

  // list_ stays null if LoadLayout returned early, before it looked the list up.
  if (list_ != nullptr) {
    RECT window{};
    ::GetWindowRect(list_, &window);
    LVCOLUMNA column{};
    column.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT;
    column.fmt = LVCFMT_LEFT;
    // A list 200 pixels wide gets a column of 160.
    column.cx = (window.right - window.left) * 4 / 5;
    // pszText points to non-const char, so an array is used instead of a literal.
    char empty[1] = "";
    column.pszText = empty;
    ::SendMessageA(list_, LVM_INSERTCOLUMNA, 0, reinterpret_cast<LPARAM>(&column));
  }

  // The index doubles as the Adjustment value, so sliders_[i], ControlsOf and ValueOf all mean the
  // same adjustment.
  for (int i = 0; i < kAdjustmentCount; ++i) {
    const AdjustmentControls& c = ControlsOf(static_cast<Adjustment>(i));
    sliders_[i].SetRange(c.minimum, c.maximum);
    sliders_[i].SetPos(c.neutral);
  }
  // Last, because the worker may send messages to the controls as soon as it runs.
  StartWorker();
  return TRUE;
}

void CAdjustPanelDlg::StartWorker() {
  // Before Start, so that even the worker's first call finds the window.
  hooks_->SetWindow(hwnd_);
  worker_.Start();
}

// Callers that pass no pump wait without dispatching messages; OnClose passes one.
void CAdjustPanelDlg::StopWorker(const std::function<void()>& pump) {
  if (!worker_.Stop(pump)) {
    // The worker is stuck in a call to the host and ends on its own later; it
    // still holds the hooks, so they stay (their window is gone by then).
    hooks_->SetWindow(nullptr);
    // Gives the hooks up without deleting them. Otherwise the unique_ptr would free an object that
    // the worker's thread can still call.
    hooks_.release();
  }
}

// Returns whether the text could be parsed, but writes *rect in both cases. LoadLayout ignores the
// result, so one unreadable entry does not keep the others from being read.
bool CAdjustPanelDlg::ReadLayoutRect(const char* section, const char* key, RECT* rect) {
  // Holds 63 characters and the terminator; Windows cuts a longer entry to that.
  char value[64] = {};
  // The full path matters: given a bare file name, the profile functions look in the Windows
  // folder. The two parts are joined as they are, so hostFolder_ has to end with a separator.
  const std::string path = hostFolder_ + kLayoutFile;
  ::GetPrivateProfileStringA(section, key, "", value, sizeof value, path.c_str());
  PanelRect parsed;
  const bool ok = ParseLayoutRect(value, &parsed);
  *rect = RECT{parsed.left, parsed.top, parsed.right, parsed.bottom};
  // LoadLayout reads 2 + 37 = 39 keys, so an unreadable layout could otherwise bring up 39 boxes
  // in a row.
  if (!ok && !layoutMessageShown_) {
    // One message for the whole layout, not one per key.
    layoutMessageShown_ = true;
    ShowMessage(enhancer::FillPlaceholder(Text("Message", "IDS_MSG_FILENOTFOUND", IDS_MSG_FILENOTFOUND), kLayoutFile),
                MB_ICONERROR);
  }
  return ok;
}

const RECT& CAdjustPanelDlg::Place(const char* key) const {
  // find() leaves the map unchanged for an unknown key, where operator[] would add an entry.
  const auto found = places_.find(key);
  return found == places_.end() ? kNoRect : found->second;
}

// Reads all rectangles first, since each later step places something by them. It returns false at
// the first slider or button that cannot be created and leaves the steps after that undone;
// OnInitDialog carries on in either case.
bool CAdjustPanelDlg::LoadLayout() {
  for (const char* key : {"PXControl", "SliderCtrlSmall"}) ReadLayoutRect("Main", key, &places_[key]);
  for (const char* key : kControlKeys) ReadLayoutRect("Control", key, &places_[key]);

  for (int i = 0; i < kAdjustmentCount; ++i) {
    const AdjustmentControls& c = ControlsOf(static_cast<Adjustment>(i));
    if (!sliders_[i].Create(WS_TABSTOP | 0x18, Place(c.track), this, c.slider, TRUE)) return false;
  }
  for (size_t i = 0; i < buttons_.size(); ++i) {
    const RECT& r = Place(kButtons[i].key);
    if (!buttons_[i].Create(hwnd_, skin_, r, r, kButtons[i].id)) return false;
    // The minus and plus arrows of all five adjustments share two stems; only their ids and places
    // differ.
    buttons_[i].SetBitmapStem(kButtons[i].stem);
  }
  for (auto& slider : sliders_) {
    // One rectangle serves all sliders, so their thumbs are alike.
    slider.SetBitmaps("IDB_SLIDERCTRLSMALL_UP", "IDB_SLIDERCTRLSMALL_DW", Place("SliderCtrlSmall"), skin_);
  }
  for (const auto& moved : kMoved) {
    HWND control = GetDlgItem(moved.first);
    const RECT& r = Place(moved.second);
    // The layout stores edges while MoveWindow wants a size: 10, 20, 110, 40 becomes 100 x 20 at
    // 10, 20. Nothing is repainted yet.
    if (control != nullptr) ::MoveWindow(control, r.left, r.top, r.right - r.left, r.bottom - r.top, FALSE);
  }
  list_ = GetDlgItem(kIdFilterList);

  if (skin_ != nullptr) {
    background_ = enhancer::SkinBitmap(skin_, "IDB_CONTROLBACKGROUND");
    for (int i = 0; i < kAdjustmentCount; ++i) {
      tracks_[i] = enhancer::SkinBitmap(skin_, ControlsOf(static_cast<Adjustment>(i)).trackBitmap);
    }
    // OnCtlColor hands this brush to the check boxes so that they show the panel's picture behind
    // them. Without a background it stays empty, and the controls keep their usual colours.
    if (background_.IsLoaded()) backgroundBrush_ = framework::Brush(::CreatePatternBrush(background_.Get()));
  }
  // A positive height is that of the whole character cell, 12 units including the space above the
  // letters; a negative one would measure the letters alone.
  valueFont_ = framework::GdiObject<HFONT>(::CreateFontA(12, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                                                         OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                                                         DEFAULT_PITCH | FF_DONTCARE, "Arial"));

  ::EnableWindow(GetDlgItem(kIdDeinterlace), FALSE);
  // EnableControls leaves the deinterlace box alone, which is why the box is disabled separately
  // just before. Both stay off until the worker's messages turn them on.
  EnableControls(false);
  return true;
}

void CAdjustPanelDlg::AddToolTips() {
  for (const ToolPlace& tool : kTools) {
    const std::string text = Text("ToolTip", tool.textKey, tool.textId);
    TOOLINFOA info{};
    // The smallest form of the structure. Older versions of the common controls refuse a larger
    // size, and the fields added later are not used here.
    info.cbSize = TTTOOLINFOA_V1_SIZE;
    // Without TTF_IDISHWND, uId is a plain number and the rectangle decides where the tip appears.
    // Without TTF_SUBCLASS, the tooltip sees no mouse messages by itself, so OnMouseMove relays
    // them.
    info.uFlags = 0;
    info.hwnd = hwnd_;
    info.uId = static_cast<UINT_PTR>(tool.id);
    info.rect = Place(tool.key);
    info.hinst = nullptr;
    info.lpszText = const_cast<char*>(text.c_str());  // the control keeps a copy
    ::SendMessageA(tooltip_, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&info));
  }
}

// ---------------------------------------------------------------- state shown by the controls

enhancer::CSkinButton& CAdjustPanelDlg::Button(int id) {
  for (size_t i = 0; i < buttons_.size(); ++i) {
    if (kButtons[i].id == id) return buttons_[i];
  }
  // An id that is not in kButtons yields the first button, brightness minus, so callers must pass
  // only ids from the table.
  return buttons_[0];
}

bool CAdjustPanelDlg::Checked(int id) const { return ::SendMessageA(GetDlgItem(id), BM_GETCHECK, 0, 0) == BST_CHECKED; }

// BM_SETCHECK sends no BN_CLICKED, so handlers can set boxes from here without starting another
// command.
void CAdjustPanelDlg::SetChecked(int id, bool on) {
  ::SendMessageA(GetDlgItem(id), BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED, 0);
}

void CAdjustPanelDlg::ResetSettings() {
  // One lock covers both changes, so the worker cannot see neutral settings together with the old
  // filter list. The controls are left as they are; the caller refreshes them.
  auto lock = worker_.SettingsLock();
  *worker_.Settings() = FilterSettings::Neutral();
  worker_.Filters()->Nodes().clear();
}

void CAdjustPanelDlg::EnableControls(bool on) {
  // This loop includes the undo button, which the last line then sets again.
  for (auto& button : buttons_) button.Enable(on ? TRUE : FALSE);
  for (int id : {kIdGray, kIdNormalize, kIdEqualize}) ::EnableWindow(GetDlgItem(id), on ? TRUE : FALSE);
  for (auto& slider : sliders_) slider.EnableSlider(on ? TRUE : FALSE);
  bool any;
  {
    // Held only for the count and released before the button is touched.
    auto lock = worker_.SettingsLock();
    any = worker_.Filters()->Size() != 0;
  }
  // Undo follows the filter list, whatever `on` says.
  Button(kIdUndo).Enable(any ? TRUE : FALSE);
}

// Copies settings and list under one lock, so they belong together, then updates the controls from
// the copies. The worker is not kept waiting for the lock while the list is rebuilt and the values
// are redrawn.
void CAdjustPanelDlg::RefreshControls() {
  FilterSettings s;
  std::vector<FilterNode> nodes;
  {
    auto lock = worker_.SettingsLock();
    s = *worker_.Settings();
    nodes = worker_.Filters()->Nodes();
  }
  for (int i = 0; i < kAdjustmentCount; ++i) sliders_[i].SetPos(ValueOf(s, static_cast<Adjustment>(i)));
  SetChecked(kIdGray, s.gray != 0);
  SetChecked(kIdNormalize, s.normalize != 0);
  SetChecked(kIdEqualize, s.equalize != 0);
  // Sets the mark only. Whether the box can be used is decided by OnWorkerDeinterlace.
  SetChecked(kIdDeinterlace, s.deinterlaceOn != 0);
  ::EnableWindow(GetDlgItem(kIdBob), s.deinterlaceOn != 0);
  ::EnableWindow(GetDlgItem(kIdGreedy), s.deinterlaceOn != 0);
  // Modes 1 and 2 are the numbers WindowProc passes to OnMode; with another mode neither button is
  // marked.
  SetChecked(kIdBob, s.deinterlaceMode == 1);
  SetChecked(kIdGreedy, s.deinterlaceMode == 2);
  Button(kIdUndo).Enable(nodes.empty() ? FALSE : TRUE);
  RebuildFilterRows(nodes);
  RedrawValues();
}

// Takes a copy of the list, so it needs no lock, and builds all rows anew instead of looking for
// what changed.
void CAdjustPanelDlg::RebuildFilterRows(const std::vector<FilterNode>& nodes) {
  if (list_ == nullptr) return;
  ::SendMessageA(list_, LVM_DELETEALLITEMS, 0, 0);
  // At most 31 bytes of the text are kept; a shorter one stays whole.
  const std::string sharpen = Text("Pimora", "IDS_SHARPEN", IDS_SHARPEN).substr(0, 31);
  const std::string noise = Text("Pimora", "IDS_NOISEREDUCE", IDS_NOISEREDUCE).substr(0, 31);
  int row = 0;
  for (const FilterNode& node : nodes) {
    // Rows show what the list holds; an element of another type gets no row.
    if (node.type != kFilterSharpen && node.type != kFilterNoiseReduce) continue;
    std::string text = node.type == kFilterSharpen ? sharpen : noise;
    LVITEMA item{};
    item.mask = LVIF_TEXT;
    // Counts rows, not nodes: for sharpen, another type, noise reduction the rows are 0 and 1,
    // with no gap.
    item.iItem = row++;
    // The list view copies the text on insertion, so a string that lives for one turn of the loop
    // is enough.
    item.pszText = &text[0];
    ::SendMessageA(list_, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item));
  }
}

void CAdjustPanelDlg::RedrawValue(Adjustment adjustment) {
  // The rectangle is invalidated without erasing, as OnPaint draws the background and the value
  // together.
  const RECT& r = Place(ControlsOf(adjustment).text);
  ::InvalidateRect(hwnd_, &r, FALSE);
}

void CAdjustPanelDlg::RedrawValues() {
  const RECT& first = Place("EditB");
  const RECT& last = Place("EditG");
  // Spans from the top left of the first value box to the bottom right of the last: 10, 10, 40, 22
  // and 10, 90, 40, 102 give 10, 10, 40, 102. The three boxes between are covered only if the
  // layout puts them inside that area.
  const RECT area{first.left, first.top, last.right, last.bottom};
  ::InvalidateRect(hwnd_, &area, FALSE);
}

LRESULT CAdjustPanelDlg::OnWorkerRefresh(WPARAM, LPARAM) {
  // The worker's SendMessage returns after this, so by then the controls show the new settings.
  RefreshControls();
  return 0;
}

LRESULT CAdjustPanelDlg::OnWorkerEnable(WPARAM on, LPARAM) {
  EnableControls(on != 0);
  return 0;
}

LRESULT CAdjustPanelDlg::OnWorkerDeinterlace(WPARAM box, LPARAM modes) {
  ::EnableWindow(GetDlgItem(kIdDeinterlace), box != 0);
  ::EnableWindow(GetDlgItem(kIdBob), modes != 0);
  ::EnableWindow(GetDlgItem(kIdGreedy), modes != 0);
  return 0;
}

// ---------------------------------------------------------------- commands

LRESULT CAdjustPanelDlg::WindowProc(UINT msg, WPARAM wp, LPARAM lp) {
  // Notifications with another code, such as those of the value boxes, go to the base class.
  if (msg == WM_COMMAND && HIWORD(wp) == BN_CLICKED) {
    const int id = LOWORD(wp);
    Adjustment adjustment;
    int step;
    // adjustment and step are read only after a match. A match with step 0 has nothing to step and
    // goes on to the switch.
    if (AdjustmentOfControl(id, &adjustment, &step) && step != 0) {
      OnStep(adjustment, step);
      return 0;
    }
    switch (id) {
      case kIdGray:
      case kIdNormalize:
      case kIdEqualize:
        // One handler serves the three boxes, because it reads all of them each time.
        OnCheckBoxes();
        return 0;
      case kIdDeinterlace:
        OnDeinterlaceBox();
        return 0;
      case kIdBob:
        OnMode(1);
        return 0;
      case kIdGreedy:
        OnMode(2);
        return 0;
      case kIdSharpen:
        OnAddFilter(kFilterSharpen);
        return 0;
      case kIdNoiseReduce:
        OnAddFilter(kFilterNoiseReduce);
        return 0;
      case kIdUndo:
        OnUndo();
        return 0;
      case kIdDefault:
        OnDefault();
        return 0;
      default:
        break;
    }
  }
  return framework::CDialog::WindowProc(msg, wp, lp);
}

void CAdjustPanelDlg::OnHScroll(UINT code, UINT, HWND slider) {
  // Follows the thumb while it is dragged and once more when the scroll ends. The value comes from
  // the slider, not from the message, so both codes are handled alike.
  if (code != SB_THUMBTRACK && code != SB_ENDSCROLL) return;
  for (int i = 0; i < kAdjustmentCount; ++i) {
    // The message names the slider only by its window; one from a window that is not among the
    // sliders changes nothing.
    if (sliders_[i].GetSafeHwnd() != slider) continue;
    const Adjustment adjustment = static_cast<Adjustment>(i);
    {
      auto lock = worker_.SettingsLock();
      SetValue(worker_.Settings(), adjustment, sliders_[i].GetPos());
    }
    RedrawValue(adjustment);
    AskForPass();
    return;
  }
}

void CAdjustPanelDlg::OnStep(Adjustment adjustment, int step) {
  int value;
  {
    auto lock = worker_.SettingsLock();
    // Returning from here releases the lock through its destructor, and no pass is asked for.
    if (!StepValue(worker_.Settings(), adjustment, step)) return;  // at the bound: nothing to do
    // Read back under the same lock, so the slider shows the value this step produced and not one
    // the host set a moment later.
    value = ValueOf(*worker_.Settings(), adjustment);
  }
  sliders_[static_cast<int>(adjustment)].SetPos(value);
  RedrawValue(adjustment);
  AskForPass();
}

void CAdjustPanelDlg::OnCheckBoxes() {
  // The boxes are asked by window messages, so this is done before the lock is taken.
  const bool gray = Checked(kIdGray), normalize = Checked(kIdNormalize), equalize = Checked(kIdEqualize);
  {
    auto lock = worker_.SettingsLock();
    FilterSettings* s = worker_.Settings();
    s->gray = gray ? 1 : 0;
    s->normalize = normalize ? 1 : 0;
    s->equalize = equalize ? 1 : 0;
  }
  AskForPass();
}

void CAdjustPanelDlg::OnDeinterlaceBox() {
  // The box and both mode buttons are read together, because the helper may change the modes as
  // well as the settings.
  DeinterlaceButtons buttons{Checked(kIdDeinterlace), Checked(kIdBob), Checked(kIdGreedy)};
  {
    auto lock = worker_.SettingsLock();
    // Updates the button states and the settings in one call, so what is shown below matches what
    // the worker will use.
    DeinterlaceBoxClicked(&buttons, worker_.Settings());
  }
  ::EnableWindow(GetDlgItem(kIdBob), buttons.box);
  ::EnableWindow(GetDlgItem(kIdGreedy), buttons.box);
  SetChecked(kIdBob, buttons.bob);
  SetChecked(kIdGreedy, buttons.greedy);
  AskForPass();
}

void CAdjustPanelDlg::OnMode(int mode) {
  DeinterlaceButtons buttons{Checked(kIdDeinterlace), Checked(kIdBob), Checked(kIdGreedy)};
  {
    auto lock = worker_.SettingsLock();
    // The box is not written back and the buttons' enabled state stays as it is: choosing a mode
    // only moves the marks.
    DeinterlaceModeClicked(mode, &buttons, worker_.Settings());
  }
  SetChecked(kIdBob, buttons.bob);
  SetChecked(kIdGreedy, buttons.greedy);
  AskForPass();
}

void CAdjustPanelDlg::OnAddFilter(int type) {
  // Also serves as the result: after a successful push the copy holds at least one node, so an
  // empty copy means that the list was full.
  std::vector<FilterNode> nodes;
  {
    auto lock = worker_.SettingsLock();
    // The list itself is counted: its rows are not rebuilt for every change
    // the host makes (a settings request with flags other than 1).
    if (FilterListHasRoom(worker_.Filters()->Size())) {
      worker_.Filters()->Nodes().push_back(FilterNode{type, 0, 0});
      nodes = worker_.Filters()->Nodes();
    }
  }
  if (nodes.empty()) {
    // Shown after the lock is released; a message box waits for the user, and the worker would
    // wait with it.
    ShowMessage(Text("Message", "IDS_MSG_FILTERFULL", IDS_MSG_FILTERFULL), MB_ICONWARNING);
    return;
  }
  // No test needed here, as the list has just gained an element.
  Button(kIdUndo).Enable(TRUE);
  RebuildFilterRows(nodes);
  AskForPass();
}

void CAdjustPanelDlg::OnUndo() {
  std::vector<FilterNode> nodes;
  {
    auto lock = worker_.SettingsLock();
    std::vector<FilterNode>& list = worker_.Filters()->Nodes();
    // The host can clear the list with a settings request after the button was enabled, so it is
    // checked again under the lock.
    if (list.empty()) return;
    // Filters are appended, so the last one is the newest.
    list.pop_back();
    nodes = list;
  }
  Button(kIdUndo).Enable(nodes.empty() ? FALSE : TRUE);
  RebuildFilterRows(nodes);
  AskForPass();
}

void CAdjustPanelDlg::OnDefault() {
  ResetSettings();
  // Must follow the reset, since it reads the settings back to place the sliders and marks.
  RefreshControls();
  AskForPass();
}

// Hands the keyboard focus back to the panel, so the list does not keep it.
void CAdjustPanelDlg::OnListSetFocus(NMHDR*, LRESULT*) { ::SetFocus(hwnd_); }

// ---------------------------------------------------------------- mouse

void CAdjustPanelDlg::OnLButtonDown(UINT flags, POINT point) {
  for (const auto& region : kRegions) {
    const RECT& r = Place(region.second);
    if (!::PtInRect(&r, point)) continue;
    HWND control = GetDlgItem(region.first);
    // A region whose control is disabled does nothing, but still ends the search.
    if (control != nullptr && ::IsWindowEnabled(control)) {
      // The press did not reach the control itself, so a check box is toggled here before its
      // handler reads it. The mode buttons are left out because OnMode sets their marks.
      if (region.first != kIdBob && region.first != kIdGreedy) SetChecked(region.first, !Checked(region.first));
      ::SendMessageA(hwnd_, WM_COMMAND, MAKEWPARAM(region.first, BN_CLICKED), reinterpret_cast<LPARAM>(control));
    }
    break;  // only the first region that holds the point
  }
  // The skin buttons are told of the press even when a region has taken it.
  for (auto& button : buttons_) button.OnLButtonDown(flags, point.x, point.y);
}

void CAdjustPanelDlg::OnLButtonUp(UINT flags, POINT point) {
  for (auto& button : buttons_) button.OnLButtonUp(flags, point.x, point.y);
}

void CAdjustPanelDlg::OnMouseMove(UINT flags, POINT point) {
  if (tooltip_ != nullptr) {
    // The message is rebuilt for the tooltip control, which compares lParam, in client
    // coordinates, with the rectangles from AddToolTips; pt is the cursor in screen coordinates.
    MSG msg{hwnd_, WM_MOUSEMOVE, flags, MAKELPARAM(point.x, point.y), ::GetMessageTime(), {}};
    ::GetCursorPos(&msg.pt);
    ::SendMessageA(tooltip_, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&msg));
  }
  for (auto& button : buttons_) button.OnMouseMove(flags, point.x, point.y);
}

// ---------------------------------------------------------------- painting

BOOL CAdjustPanelDlg::OnEraseBkgnd(HDC) { return TRUE; }

HBRUSH CAdjustPanelDlg::OnCtlColor(HDC dc, HWND control, UINT) {
  // Check boxes and mode buttons sit on the panel's background bitmap.
  if (!backgroundBrush_ || control == nullptr || control == hwnd_) return nullptr;
  // Turned into client coordinates below, to shift the brush. For a control at 40, 60 the origin
  // becomes -40, -60, so its top left pixel shows the bitmap's pixel 40, 60 and the picture runs
  // on without a seam.
  RECT r{};
  ::GetWindowRect(control, &r);
  ::MapWindowPoints(nullptr, hwnd_, reinterpret_cast<POINT*>(&r), 2);
  ::SetBrushOrgEx(dc, -r.left, -r.top, nullptr);
  ::SetBkMode(dc, TRANSPARENT);
  ::SetTextColor(dc, ::IsWindowEnabled(control) ? RGB(236, 240, 246) : RGB(128, 138, 154));
  // The panel keeps ownership of the brush; the control only borrows it to paint.
  return backgroundBrush_.Get();
}

void CAdjustPanelDlg::OnPaint() {
  // Constructed before the early returns, so the paint is begun and ended even if nothing is
  // drawn. Windows would otherwise keep sending WM_PAINT.
  const framework::PaintDc dc(hwnd_);
  RECT client{};
  GetClientRect(&client);
  const RECT& panel = Place("PXControl");
  // An empty rectangle from the layout falls back to the size of the client area.
  const int width = panel.right > panel.left ? panel.right - panel.left : client.right;
  const int height = panel.bottom > panel.top ? panel.bottom - panel.top : client.bottom;
  if (width <= 0 || height <= 0) return;

  // The check boxes, mode buttons and list draw themselves: leave them out.
  for (const auto& moved : kMoved) {
    HWND control = GetDlgItem(moved.first);
    // A hidden control is not cut out, so the panel's picture fills its place.
    if (control == nullptr || !::IsWindowVisible(control)) continue;
    RECT r{};
    ::GetWindowRect(control, &r);
    ::MapWindowPoints(nullptr, hwnd_, reinterpret_cast<POINT*>(&r), 2);
    ::ExcludeClipRect(dc, r.left, r.top, r.right, r.bottom);
  }

  // Everything is drawn off screen and copied once at the end, which avoids flicker. The areas cut
  // out above belong to dc, so they limit that final copy and not the drawing on the canvas.
  framework::MemoryDc canvas(dc, framework::Bitmap::Compatible(dc, width, height));
  if (!canvas.HasBitmap()) return;
  const RECT all{0, 0, width, height};
  ::FillRect(canvas, &all, ::GetSysColorBrush(COLOR_BTNFACE));
  if (background_.IsLoaded()) enhancer::DrawSkinBitmapOpaque(canvas, all, background_);
  for (int i = 0; i < kAdjustmentCount; ++i) {
    if (tracks_[i].IsLoaded()) enhancer::DrawSkinBitmap(canvas, Place(ControlsOf(Adjustment(i)).track), tracks_[i]);
  }

  FilterSettings s;
  {
    // The settings are copied so that the worker is not held up while the text is drawn.
    auto lock = worker_.SettingsLock();
    s = *worker_.Settings();
  }
  {
    // The block ends the selection, so the old font is back in the canvas before the buttons
    // paint.
    const framework::SelectedObject font(canvas, valueFont_.Get());
    ::SetTextColor(canvas, RGB(0, 0, 0));
    ::SetBkMode(canvas, TRANSPARENT);
    for (int i = 0; i < kAdjustmentCount; ++i) {
      const Adjustment adjustment = static_cast<Adjustment>(i);
      // A copy, since it is narrowed next and the stored rectangle must stay as it was read.
      RECT r = Place(ControlsOf(adjustment).text);
      ::InflateRect(&r, -2, 0);  // the last digit clear of the box's edge
      const std::string text = ValueText(adjustment, ValueOf(s, adjustment));
      ::DrawTextA(canvas, text.c_str(), -1, &r, DT_RIGHT | DT_VCENTER | DT_SINGLELINE);
    }
  }
  // After background, tracks and values, so the buttons lie on top of them.
  for (auto& button : buttons_) button.Paint(canvas);
  ::BitBlt(dc, 0, 0, width, height, canvas, 0, 0, SRCCOPY);
}

// ---------------------------------------------------------------- closing

void CAdjustPanelDlg::OnClose() {
  // The worker may be inside a result the host forwards to this thread with a
  // synchronous message (or inside a call to these controls), so this thread's
  // messages are dispatched while it waits.
  StopWorker([] {
    MSG msg;
    // PeekMessage also delivers messages sent from other threads, and this is what lets a
    // SendMessage from the worker complete. The loop ends once the queue is empty, so Stop gets
    // control back and can look at the worker again.
    while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      ::TranslateMessage(&msg);
      ::DispatchMessageA(&msg);
    }
  });
}

void CAdjustPanelDlg::OnDestroy() {
  // Comes first, because the worker's messages use the controls that are taken down below.
  StopWorker();
  if (tooltip_ != nullptr) ::DestroyWindow(tooltip_);
  // Cleared so that a late mouse move is not relayed to a destroyed window.
  tooltip_ = nullptr;
  // Replaced by empty bitmaps, so what came from the skin is released while its library is still
  // loaded.
  background_ = enhancer::SkinBitmap();
  for (auto& track : tracks_) track = enhancer::SkinBitmap();
  backgroundBrush_.Reset();
  // Windows does not unregister a class while one of its windows exists, and child windows
  // normally go only after the parent's WM_DESTROY. The sliders are therefore destroyed by hand
  // before the next step.
  for (auto& slider : sliders_) slider.DestroyWindow();
  // This library may be unloaded and loaded again: its slider class goes with it.
  ::UnregisterClassA(enhancer::CXSliderCtrl::kClassName, framework::CurrentModule());
  if (skin_ != nullptr) ::FreeLibrary(skin_);
  // Tells the destructor that the library has already been freed.
  skin_ = nullptr;
}

}  // namespace imgproc
