/*
 * Runs the main window: the user opens a source disk, picks events by day, page, hour or tick box,
 * previews them and copies the ticked ones to a folder. LoadDisk fills events_ from database_, and
 * FillPage and UpdateGrid redraw the list and the hour grid from it. OnStartBackup checks the
 * space and hands a copy of the selection to a worker thread, which reports back through window
 * messages. That thread shares database_ with the preview, so handlers test running_ first, and
 * OnDestroy ends the thread before it closes the disk.
 */
#include "backup/win32/backup_dlg.h"

#include <commctrl.h>

#include <algorithm>
#include <cstdio>

#include "backup/space_check.h"
#include "backup/win32/backup_resources.h"
#include "backup/win32/progress_msg_dlg.h"
#include "framework/gdi.h"
#include "framework/message_box_seam.h"
#include "framework/module_info.h"
#include "framework/win_app.h"
#include "player/shared/win32/disk_select_dlg.h"
#include "player/shared/win32/list_columns.h"
#include "player/shared/win32/folder_browser.h"
#include "storage/language_text.h"

namespace backup {

namespace {

const char kSection[] = "IDD_DROVEK_DIALOG";
const char kCheckSection[] = "IDC_CHECKSTORAGE_DIALOG";
const char kRefusal[] = "Please stop backup first !";
const char kCaption[] = "Drovek";
const char kVersion[] = "Version 7.1.0.19";
// WM_SYSCOMMAND is compared with its low four bits masked off, so this id has to be a multiple of
// 16 and stay below the system's own commands at 0xF000.
constexpr UINT kAboutCommand = 16;
constexpr int kHotKey = 999;
constexpr UINT_PTR kProcessingTimer = 1;
const COLORREF kPreviewIdle = RGB(30, 0, 0);

std::string DateText(const storage::SystemTime& t) {
  char text[32];
  std::snprintf(text, sizeof text, "%d/%02d/%02d %02d:%02d:%02d", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute,
                t.wSecond);
  return text;
}

storage::SystemTime FromWin(const SYSTEMTIME& s) {
  return storage::MakeSystemTime(s.wYear, s.wMonth, s.wDay, s.wHour, s.wMinute, s.wSecond);
}

// Carries the date alone; the time fields stay zero, which is enough for setting the calendar's
// day.
SYSTEMTIME ToWin(const storage::SystemTime& s) {
  SYSTEMTIME w{};
  w.wYear = s.wYear;
  w.wMonth = s.wMonth;
  w.wDay = s.wDay;
  return w;
}

bool SameDay(const storage::SystemTime& a, const storage::SystemTime& b) {
  return a.wYear == b.wYear && a.wMonth == b.wMonth && a.wDay == b.wDay;
}

}  // namespace

BEGIN_MESSAGE_MAP(CPaintedArea, framework::CWnd)
ON_WM_PAINT()
ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

BEGIN_MESSAGE_MAP(CBackupDlg, framework::CDialog)
ON_WM_PAINT()
ON_WM_DESTROY()
ON_WM_HSCROLL()
ON_WM_TIMER()
ON_WM_HOTKEY()
ON_MESSAGE(WM_SYSCOMMAND, OnSysCommand)
ON_MESSAGE(WM_QUERYDRAGICON, OnQueryDragIcon)
ON_BN_CLICKED(IDC_DISK_BUTTON, OnSourceDiskBrowse)
ON_BN_CLICKED(IDC_BROWSE_BUTTON, OnTargetBrowse)
ON_BN_CLICKED(IDC_START_BUTTON, OnStartBackup)
ON_BN_CLICKED(IDC_STOP_BUTTON, OnStopBackup)
ON_BN_CLICKED(IDC_ALL_CHECK, OnSelectAll)
ON_BN_CLICKED(IDC_SELECT_FILE, OnSetMarked)
ON_BN_CLICKED(IDC_PAGE_PRE, OnPagePrevious)
ON_BN_CLICKED(IDC_PAGE_NEXT, OnPageNext)
ON_BN_CLICKED(IDC_GO_PAGE, OnPageGo)
ON_NOTIFY(NM_CLICK, IDC_EVENT_LIST, OnListClick)
ON_NOTIFY(NM_DBLCLK, IDC_EVENT_LIST, OnListDoubleClick)
ON_NOTIFY(LVN_ITEMCHANGED, IDC_EVENT_LIST, OnListItemChanged)
ON_NOTIFY(MCN_GETDAYSTATE, IDC_CALENDAR, OnCalendarNotify)
ON_NOTIFY(MCN_SELECT, IDC_CALENDAR, OnCalendarNotify)
ON_NOTIFY(MCN_SELCHANGE, IDC_CALENDAR, OnCalendarNotify)
ON_MESSAGE(WM_BACKUP_DONE, OnBackupDone)
ON_MESSAGE(WM_BACKUP_PROGRESS, OnBackupProgress)
ON_MESSAGE(WM_BACKUP_ASK_OVERWRITE, OnAskOverwrite)
END_MESSAGE_MAP()

CBackupDlg::CBackupDlg() : framework::CDialog(IDD_DROVEK_DIALOG), database_(storage::DiskDatabaseOptions::Backup()) {
  HINSTANCE instance = ::GetModuleHandleA(nullptr);
  icon_ = static_cast<HICON>(::LoadImageA(instance, MAKEINTRESOURCEA(IDR_MAINFRAME), IMAGE_ICON, 32, 32, 0));
  smallIcon_ = static_cast<HICON>(::LoadImageA(instance, MAKEINTRESOURCEA(IDR_MAINFRAME), IMAGE_ICON, 16, 16, 0));
  // The worker reads through the same database object as the preview and the list, which is why
  // the two must not be active together.
  worker_ = std::make_unique<CBackupWorker>(database_);
}

CBackupDlg::~CBackupDlg() {
  // The thread uses members of this object, so it has to be over before they are destroyed, also
  // when OnDestroy has not already ended it.
  thread_.StopAndJoin(INFINITE);
  if (icon_) ::DestroyIcon(icon_);
  if (smallIcon_) ::DestroyIcon(smallIcon_);
}

std::string CBackupDlg::Text(const char* section, const char* key, const std::string& fallback) const {
  char text[storage::kLanguageTextSize];
  // The buffer holds the fallback before the language file is consulted. lstrcpynA cuts a text
  // that is too long and still ends it with a zero.
  lstrcpynA(text, fallback.c_str(), sizeof text);
  storage::LoadLanguageText(section, key, text, sizeof text, programFolder_, storage::kBackupLanguageFile);
  return text;
}

int CBackupDlg::Ask(const std::string& text, const std::string& caption, UINT type) {
  return framework::ShowMessageBox(hwnd_, text, caption, type);
}

void CBackupDlg::ApplyLanguage() {
  SetWindowText(Text(kSection, kSection, GetWindowText()));
  const std::pair<int, const char*> controls[] = {
      {IDC_DISK_BUTTON, "IDC_DISK_BUTTON"},
      {IDC_BROWSE_BUTTON, "IDC_BROWSE_BUTTON"},
      {IDC_STATIC_SRC, "IDC_STATIC_SRC"},
      {IDC_STATIC_TAR, "IDC_STATIC_TAR"},
      {IDC_STATIC_EVENT_P, "IDC_STATIC_EVENT_P"},
      {IDC_STATIC_TOTAL, "IDC_STATIC_TOTAL"},
      {IDC_ALL_CHECK, "IDC_ALL_CHECK"},
      {IDC_SELECT_FILE, "IDC_SELECT_FILE"},
      {IDC_PAGE_PRE, "IDC_PAGE_PRE"},
      {IDC_PAGE_NEXT, "IDC_PAGE_NEXT"},
      {IDC_GO_PAGE, "IDC_GO_PAGE"},
      {IDC_START_BUTTON, "IDC_START_BUTTON"},
      {IDC_STOP_BUTTON, "IDC_STOP_BUTTON"},
  };
  // Each control's present text, as the dialog template set it, is passed as its own fallback.
  for (const auto& [id, key] : controls) SetDlgItemText(id, Text(kSection, key, GetDlgItemText(id)));
}

BOOL CBackupDlg::OnInitDialog() {
  programFolder_ = framework::AfxGetApp() ? framework::AfxGetApp()->GetProgramFolder() : std::string();
  if (programFolder_.empty()) programFolder_ = framework::ModuleFolder(nullptr);
  // The first instance is found by this mark (a second start restores it).
  ::SetPropA(hwnd_, "Drovek.Main", reinterpret_cast<HANDLE>(1));

  if (HMENU menu = ::GetSystemMenu(hwnd_, FALSE)) {
    char about[64] = "&About Drovek...";
    ::LoadStringA(::GetModuleHandleA(nullptr), IDS_ABOUTBOX, about, sizeof about);
    ::AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
    ::AppendMenuA(menu, MF_STRING, kAboutCommand, about);
  }
  SendMessage(WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon_));
  SendMessage(WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(smallIcon_));
  ::RegisterHotKey(hwnd_, kHotKey, MOD_CONTROL | MOD_ALT, 'V');

  ApplyLanguage();
  HWND list = GetDlgItem(IDC_EVENT_LIST);
  ListView_SetExtendedListViewStyle(list, LVS_EX_GRIDLINES | LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT);
  player::AddEventListColumns(list, 60,
                              [this](const char* key, const char* fallback) { return Text(kSection, key, fallback); });
  ::SendDlgItemMessageA(hwnd_, IDC_PREVIEW_SLIDER, TBM_SETRANGE, TRUE, MAKELPARAM(0, kSliderRange));
  ::SendDlgItemMessageA(hwnd_, IDC_PREVIEW_SLIDER, TBM_SETPAGESIZE, 0, 2);
  for (int bar : {IDC_EVENT_PROGRESS, IDC_TOTAL_PROGRESS}) ::SendDlgItemMessageA(hwnd_, bar, PBM_SETRANGE32, 0, 100);

  target_ = programFolder_;
  SetDlgItemText(IDC_TARGET_EDIT, target_);
  SetDlgItemText(IDC_PAGE_EDIT, "1");

  calendar_ =
      ::CreateWindowExA(0, MONTHCAL_CLASSA, "", WS_CHILD | WS_VISIBLE | WS_BORDER | MCS_DAYSTATE, 10, 10, 473, 203,
                        hwnd_, reinterpret_cast<HMENU>(IDC_CALENDAR), ::GetModuleHandleA(nullptr), nullptr);
  SYSTEMTIME today{};
  // Without a calendar window today stays all zero, and so does the date taken from it.
  if (calendar_) ::SendMessageA(calendar_, MCM_GETCURSEL, 0, reinterpret_cast<LPARAM>(&today));
  calendarDate_ = FromWin(today);

  grid_.SubclassDlgItem(IDC_HOUR_GRID, this);
  // The test for no ticks comes first because HourAllTicked is also false for an hour without
  // events, which would otherwise show as partly ticked.
  grid_.hourState = [this](int hour) {
    if (!events_.HourHasTicked(hour)) return HourState::kNone;
    return events_.HourAllTicked(hour) ? HourState::kAll : HourState::kPartly;
  };
  // A drag changes events_ alone; the list's check boxes and the grid's cells are then rebuilt
  // from it, so the two views agree.
  grid_.onDrag = [this](int from, int to) {
    if (running_ || !eventsLoaded_) return;
    events_.ToggleHours(from, to);
    FillPage();
    UpdateGrid();
  };
  grid_.enabled = [this]() { return !running_ && eventsLoaded_; };
  previewArea_.SubclassDlgItem(IDC_PREVIEW, this);
  // The preview area has three looks: the idle colour with no event open, the same colour with the
  // moving text during a backup, and otherwise the preview's own frames.
  previewArea_.paint = [this](HDC dc, const RECT& client) {
    if (running_ || !preview_.HasEvent()) {
      ::FillRect(dc, &client, framework::Brush::Solid(kPreviewIdle));
      if (running_) PaintProcessing(dc);
    } else {
      preview_.Repaint();
    }
  };

  // This enables the controls as for an idle dialog, so the disabling below has to come after it.
  SetRunningState(false);
  // Nothing to tick until a disk is loaded.
  for (int id : {IDC_SELECT_FILE, IDC_ALL_CHECK, IDC_START_BUTTON, IDC_GO_PAGE, IDC_PAGE_PRE, IDC_PAGE_NEXT,
                 IDC_EVENT_LIST, IDC_PREVIEW_SLIDER})
    ::EnableWindow(GetDlgItem(id), FALSE);
  if (calendar_) ::EnableWindow(calendar_, FALSE);
  // Started from the player's full-screen window: come to the front of it.
  ::BringWindowToTop(hwnd_);
  ::SetForegroundWindow(hwnd_);
  return TRUE;
}

// Switches the controls and the timer together with running_. Going idle enables the page controls
// even for a day without events, so FillPage has to run afterwards to settle them for the shown
// day.
void CBackupDlg::SetRunningState(bool running) {
  running_ = running;
  ::EnableWindow(GetDlgItem(IDC_START_BUTTON), !running);
  ::EnableWindow(GetDlgItem(IDC_STOP_BUTTON), running);
  for (int id : {IDC_ALL_CHECK, IDC_SELECT_FILE, IDC_GO_PAGE, IDC_PAGE_PRE, IDC_PAGE_NEXT, IDC_PAGE_EDIT,
                 IDC_EVENT_LIST, IDC_PREVIEW_SLIDER, IDC_EVENT_PROGRESS, IDC_TOTAL_PROGRESS})
    ::EnableWindow(GetDlgItem(id), !running);
  if (calendar_) ::EnableWindow(calendar_, !running);
  if (running)
    SetTimer(kProcessingTimer, 100);
  else
    KillTimer(kProcessingTimer);
}

void CBackupDlg::RefuseWhileRunning() { Ask(kRefusal, kCaption, MB_OK | MB_ICONWARNING); }

void CBackupDlg::OnOK() {
  // Enter in the page box goes to the page; it never closes the dialog.
  if (::GetFocus() == GetDlgItem(IDC_PAGE_EDIT)) OnPageGo();
}

// Closing is refused while the worker runs; the user has to stop the backup and wait for
// WM_BACKUP_DONE first.
void CBackupDlg::OnCancel() {
  if (running_) {
    RefuseWhileRunning();
    return;
  }
  EndDialog(IDCANCEL);
}

LRESULT CBackupDlg::OnSysCommand(WPARAM wp, LPARAM) {
  // Windows uses the low four bits of the command itself, so they are masked off: 0xF063 counts as
  // 0xF060, SC_CLOSE.
  if ((wp & 0xFFF0) == kAboutCommand) {
    framework::CDialog about(IDD_ABOUTBOX, this);
    about.DoModal();
    return 0;
  }
  if ((wp & 0xFFF0) == SC_CLOSE && running_) {
    RefuseWhileRunning();
    return 0;
  }
  return Default();
}

LRESULT CBackupDlg::OnQueryDragIcon(WPARAM, LPARAM) { return reinterpret_cast<LRESULT>(icon_); }

void CBackupDlg::OnHotKey(UINT id, UINT, UINT) {
  if (id == kHotKey) Ask(kVersion, kCaption, MB_OK);
}

void CBackupDlg::OnPaint() {
  if (::IsIconic(hwnd_)) {
    framework::PaintDc paint(hwnd_);
    RECT r{};
    GetClientRect(&r);
    ::DrawIcon(paint, (r.right - 32) / 2, (r.bottom - 32) / 2, icon_);
    return;
  }
  // Needed although nothing is drawn here: WM_PAINT keeps coming back until the window's update
  // region has been validated.
  framework::PaintDc paint(hwnd_);
}

void CBackupDlg::PaintProcessing(HDC dc) {
  HFONT font = ::CreateFontA(-15, 0, 0, 0, FW_BOLD, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, "Times New Roman");
  {
    // The inner block ends this selection before DeleteObject runs, because a font must not be
    // deleted while a device context still has it selected.
    framework::SelectedObject select(dc, font);
    ::SetTextColor(dc, RGB(255, 255, 255));
    ::SetBkMode(dc, TRANSPARENT);
    ::TextOutA(dc, 10, 10, "Processing", 10);
    // The dots follow the word, however wide the font draws it.
    SIZE word{};
    ::GetTextExtentPoint32A(dc, "Processing", 10, &word);
    // Each text has three characters and is drawn on an opaque background, so a shorter row of
    // dots paints over the longer one before it. Frame 3 shows three dots and frame 4 starts again
    // with none.
    static const char* const dots[] = {"   ", ".  ", ".. ", "..."};
    ::SetBkMode(dc, OPAQUE);
    ::SetBkColor(dc, kPreviewIdle);
    ::TextOutA(dc, 10 + word.cx, 10, dots[processingFrame_ % 4], 3);
  }
  ::DeleteObject(font);
}

void CBackupDlg::OnTimer(UINT_PTR id) {
  if (id != kProcessingTimer || !running_) return;
  // The dots move while the worker makes progress.
  if (processingSteps_.exchange(0) > 0) ++processingFrame_;
  // Drawing straight into the window adds the text over what is there, without a repaint of the
  // whole preview area every 100 ms.
  framework::ClientDc dc(GetDlgItem(IDC_PREVIEW));
  PaintProcessing(dc);
}

// Replaces the open disk with another. The old one is given up before the new one is tried, so if
// OpenDisk fails the dialog is left without a disk: eventsLoaded_ stays false, the list is empty
// and the grid shows no cells.
bool CBackupDlg::LoadDisk(int driveNumber) {
  eventsLoaded_ = false;
  // The preview was opened on database_, so it lets go before the disk under it is closed.
  preview_.Clear();
  if (database_.Kind() != 0) {
    CProgressMsgDlg progress;
    progress.Show(this, Text(kCheckSection, "IDS_RELEASE", "Release resource..."));
    database_.SetProgressCallback([&](int percent, const std::string&) { progress.SetPercent(percent); });
    database_.CloseWithProgress();
    // The callback refers to the local progress window, so it is removed before that window goes
    // out of scope.
    database_.SetProgressCallback(nullptr);
  }
  events_.Clear();
  ListView_DeleteAllItems(GetDlgItem(IDC_EVENT_LIST));
  SetDlgItemText(IDC_SOURCE_EDIT, "");
  if (!database_.OpenDisk(driveNumber)) {
    Ask("Cannot open the disk: " + database_.OpenError(), kCaption, MB_OK | MB_ICONWARNING);
    UpdateGrid();
    return false;
  }
  char text[600];
  std::snprintf(text, sizeof text, "(%s) %s", player::CDiskSelectDlg::DriveSizeText(driveNumber).c_str(),
                player::CDiskSelectDlg::DriveName(driveNumber).c_str());
  SetDlgItemText(IDC_SOURCE_EDIT, text);

  {
    CProgressMsgDlg progress;
    progress.Show(this, Text(kCheckSection, "IDS_LOADEVENT", "Loading event..."));
    const int count = database_.GetEventCount();
    storage::SystemTime start, end;
    for (int i = 0; i < count && database_.GotoEvent(i, start, end); ++i) {
      // The event's number in the database is stored with its start time. After Sort a position no
      // longer equals that number, so database calls have to go through events_.Index.
      events_.Add(start, i);
      // Dividing by count - 1 makes the last event reach 100: with 5 events, i = 2 gives 50 and i
      // = 4 gives 100. A single event is set to 100 directly, which avoids dividing by zero, and
      // the 64-bit product cannot overflow.
      progress.SetPercent(count > 1 ? int(int64_t(i) * 100 / (count - 1)) : 100);
    }
    events_.Sort();
  }
  eventsLoaded_ = true;
  SetRunningState(false);
  if (calendar_) ::EnableWindow(calendar_, TRUE);
  ::EnableWindow(GetDlgItem(IDC_EVENT_LIST), TRUE);
  // Events are sorted by now, so position 0 is the earliest. A disk without events leaves the
  // calendar on the date it had.
  storage::SystemTime first = events_.Count() > 0 ? events_.Start(0) : calendarDate_;
  SYSTEMTIME w = ToWin(first);
  if (calendar_) ::SendMessageA(calendar_, MCM_SETCURSEL, 0, reinterpret_cast<LPARAM>(&w));
  // Set together with the calendar's selection, so that a later notice for this same day is not
  // taken for a change.
  calendarDate_ = first;
  ShowDate(first);
  UpdateBoldDays();
  if (events_.Count() > 0) PreviewEvent(0);
  return true;
}

void CBackupDlg::OnSourceDiskBrowse() {
  if (running_) {
    RefuseWhileRunning();
    return;
  }
  player::DiskDialogSettings settings;
  settings.templateId = IDD_DISK_DIALOG;
  settings.listId = IDC_DISK_LIST;
  settings.section = "IDD_DISK_DIALOG";
  settings.diskKey = "IDS_HDD";
  settings.languageFile = storage::kBackupLanguageFile;
  settings.programFolder = programFolder_;
  player::CDiskSelectDlg dialog(settings, this);
  if (dialog.DoModal() != IDOK || dialog.ChosenDisk() < 0) return;
  LoadDisk(dialog.ChosenDisk());
}

void CBackupDlg::OnTargetBrowse() {
  if (running_) {
    RefuseWhileRunning();
    return;
  }
  player::CFolderBrowser browser;
  if (browser.BrowseForFolder(this, "", target_.c_str()) != player::CFolderBrowser::kChosen) return;
  const std::string chosen = player::CFolderBrowser::Path();
  if (chosen.empty()) return;
  target_ = chosen;
  SetDlgItemText(IDC_TARGET_EDIT, target_);
}

// Moves the list to another day. The page box goes back to 1 and the page count is written anew,
// since both belong to the day shown before.
void CBackupDlg::ShowDate(const storage::SystemTime& date) {
  events_.ShowDate(date);
  SetDlgItemText(IDC_PAGE_EDIT, "1");
  char pages[16];
  std::snprintf(pages, sizeof pages, "/%d", events_.PageCount());
  SetDlgItemText(IDC_PAGE_COUNT, pages);
  FillPage();
  UpdateGrid();
}

void CBackupDlg::FillPage() {
  HWND list = GetDlgItem(IDC_EVENT_LIST);
  // Inserting rows and setting their check boxes sends LVN_ITEMCHANGED at once. The flag makes
  // OnListItemChanged pass over these notices, which would otherwise be taken for the user's
  // ticks.
  fillingList_ = true;
  ListView_DeleteAllItems(list);
  int row = 0;
  for (int pos : events_.PagePositions()) {
    const int index = events_.Index(pos);
    storage::SystemTime start, end;
    database_.GetEntryStartTime(index, start);
    database_.GetEventEndTime(index, end);
    char number[16];
    // The number shown is the event's place in the database, counted from 1, and not its row:
    // index 0 shows as 1 wherever it is sorted.
    std::snprintf(number, sizeof number, "%d", index + 1);
    char type[2] = {storage::RecordTypeLetter(database_.Kind(), database_.GetRecordType(index)), 0};
    std::string begin = DateText(start), finish = DateText(end);
    LVITEMA item{};
    item.mask = LVIF_TEXT | LVIF_PARAM;
    item.iItem = row;
    item.pszText = number;
    item.lParam = index;
    const int at = int(::SendMessageA(list, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item)));
    if (at < 0) continue;
    ListView_SetItemText(list, at, 1, type);
    ListView_SetItemText(list, at, 2, &begin[0]);
    ListView_SetItemText(list, at, 3, &finish[0]);
    ListView_SetCheckState(list, at, events_.Ticked(pos));
    ++row;
  }
  fillingList_ = false;
  // A day without events disables the tick, page and slider controls. The start button is the
  // exception: ticks on other days still count, so it stays enabled while a disk is loaded and no
  // backup runs.
  const bool any = events_.DayCount() > 0 && !running_;
  for (int id :
       {IDC_ALL_CHECK, IDC_SELECT_FILE, IDC_GO_PAGE, IDC_PAGE_PRE, IDC_PAGE_NEXT, IDC_START_BUTTON, IDC_PREVIEW_SLIDER})
    ::EnableWindow(GetDlgItem(id), any || (id == IDC_START_BUTTON && eventsLoaded_ && !running_));
}

void CBackupDlg::UpdateGrid() {
  // Without a loaded disk the cells stay zero, which empties the grid. Otherwise each hour gets
  // the combined video masks of the shown day's events, ticked or not.
  std::array<uint16_t, 24> cells{};
  if (eventsLoaded_) cells = events_.HourChannels([this](int index) { return database_.GetEventVideoMask(index); });
  grid_.SetCells(cells);
}

void CBackupDlg::UpdateBoldDays() {
  if (!calendar_) return;
  SYSTEMTIME range[2]{};
  // GMR_DAYSTATE also counts the months that are visible in part, and MCM_SETDAYSTATE expects
  // exactly that many entries, beginning with the month of range[0].
  const int months = int(::SendMessageA(calendar_, MCM_GETMONTHRANGE, GMR_DAYSTATE, reinterpret_cast<LPARAM>(range)));
  if (months <= 0 || months > 12) return;
  MONTHDAYSTATE states[12] = {};
  int year = range[0].wYear, month = range[0].wMonth;
  for (int i = 0; i < months; ++i) {
    states[i] = events_.DaysWithEvents(year, month);
    // The months run on over the year's end: after December 2009 comes January 2010.
    if (++month > 12) {
      month = 1;
      ++year;
    }
  }
  ::SendMessageA(calendar_, MCM_SETDAYSTATE, WPARAM(months), reinterpret_cast<LPARAM>(states));
}

void CBackupDlg::OnCalendarNotify(NMHDR* header, LRESULT*) {
  if (header->code == MCN_GETDAYSTATE) {
    auto* ask = reinterpret_cast<NMDAYSTATE*>(header);
    int year = ask->stStart.wYear, month = ask->stStart.wMonth;
    for (int i = 0; i < ask->cDayState; ++i) {
      // The calendar can ask before a disk is loaded; it then gets no bold days.
      ask->prgDayState[i] = eventsLoaded_ ? events_.DaysWithEvents(year, month) : 0;
      if (++month > 12) {
        month = 1;
        ++year;
      }
    }
    return;
  }
  if ((header->code == MCN_SELECT || header->code == MCN_SELCHANGE) && eventsLoaded_ && !running_) {
    const auto* change = reinterpret_cast<NMSELCHANGE*>(header);
    const storage::SystemTime date = FromWin(change->stSelStart);
    // Worked out before calendarDate_ is overwritten below; afterwards the two months would always
    // be equal.
    const bool newMonth = date.wYear != calendarDate_.wYear || date.wMonth != calendarDate_.wMonth;
    // One click can bring both MCN_SELCHANGE and MCN_SELECT. The second finds the date unchanged
    // and is passed over, as another ShowDate would put the user back on page 1.
    if (!SameDay(date, calendarDate_)) {
      calendarDate_ = date;
      ShowDate(date);
    }
    if (newMonth) UpdateBoldDays();
  }
}

// Shows a page from a number that may lie outside the day. GoToPage brings it into range and
// returns what the box should say: 7 typed for three pages becomes 3. Text that is no number
// reaches here as 0 from OnPageGo and gives page 1.
void CBackupDlg::ShowPage(int typed) {
  if (!events_.HasShownDate()) return;
  const int box = events_.GoToPage(typed);
  SetDlgItemText(IDC_PAGE_EDIT, std::to_string(box));
  FillPage();
  const auto rows = events_.PagePositions();
  if (!rows.empty()) PreviewEvent(rows.front());
}

void CBackupDlg::OnPagePrevious() { ShowPage(atoi(GetDlgItemText(IDC_PAGE_EDIT).c_str()) - 1); }
void CBackupDlg::OnPageNext() { ShowPage(atoi(GetDlgItemText(IDC_PAGE_EDIT).c_str()) + 1); }
void CBackupDlg::OnPageGo() { ShowPage(atoi(GetDlgItemText(IDC_PAGE_EDIT).c_str())); }

void CBackupDlg::OnSelectAll() {
  if (running_ || !eventsLoaded_) return;
  const bool on = ::SendDlgItemMessageA(hwnd_, IDC_ALL_CHECK, BM_GETCHECK, 0, 0) == BST_CHECKED;
  // Every tick change is made in events_ first, and FillPage then draws the boxes from it.
  events_.TickAll(on);
  FillPage();
  UpdateGrid();
}

void CBackupDlg::OnSetMarked() {
  if (running_) return;
  HWND list = GetDlgItem(IDC_EVENT_LIST);
  // The search starts at -1, before the first row, and continues from the row last found. Changing
  // a check box leaves the selection alone, so the loop does not lose its place.
  for (int row = -1; (row = ListView_GetNextItem(list, row, LVNI_SELECTED)) >= 0;) {
    const int pos = events_.PositionOfRow(row);
    if (pos >= 0) ListView_SetCheckState(list, row, !events_.Ticked(pos));  // the change notice ticks it
  }
  UpdateGrid();
  ::SetFocus(list);
}

void CBackupDlg::OnListItemChanged(NMHDR* header, LRESULT*) {
  if (fillingList_ || running_) return;
  const auto* change = reinterpret_cast<const NMLISTVIEW*>(header);
  // Selecting or focusing a row also arrives as a state change. The check box lives in the state
  // image bits, so notices in which those bits are the same before and after are dropped.
  if (!(change->uChanged & LVIF_STATE) || ((change->uNewState ^ change->uOldState) & LVIS_STATEIMAGEMASK) == 0) return;
  const int pos = events_.PositionOfRow(change->iItem);
  if (pos < 0) return;
  events_.SetTicked(pos, ListView_GetCheckState(GetDlgItem(IDC_EVENT_LIST), change->iItem) != FALSE);
  UpdateGrid();
}

void CBackupDlg::OnListClick(NMHDR* header, LRESULT*) {
  const auto* click = reinterpret_cast<const NMITEMACTIVATE*>(header);
  const int pos = events_.PositionOfRow(click->iItem);
  if (pos >= 0 && !running_) PreviewEvent(pos);
}

void CBackupDlg::OnListDoubleClick(NMHDR* header, LRESULT*) {
  const auto* click = reinterpret_cast<const NMITEMACTIVATE*>(header);
  const int pos = events_.PositionOfRow(click->iItem);
  if (pos < 0 || running_) return;
  // Setting the box is enough: the control answers with LVN_ITEMCHANGED, and OnListItemChanged
  // records the tick and updates the grid.
  ListView_SetCheckState(GetDlgItem(IDC_EVENT_LIST), click->iItem, !events_.Ticked(pos));
}

// Opens the event at a sorted position in the preview and puts the slider back to 0. An event of
// length 0 is opened but no frames are read for it.
void CBackupDlg::PreviewEvent(int position) {
  if (!eventsLoaded_ || running_ || position < 0 || position >= events_.Count()) return;
  const int event = events_.Index(position);
  if (preview_.Open(GetDlgItem(IDC_PREVIEW), &database_, event) && database_.SelectedLength() > 0)
    preview_.ShowFirstFrames();
  ::SendDlgItemMessageA(hwnd_, IDC_PREVIEW_SLIDER, TBM_SETPOS, TRUE, 0);
  preview_.SetLayout(database_.Kind() == storage::kDiskKind3 ? 2 : 1, 0);
}

void CBackupDlg::OnHScroll(UINT, UINT, HWND bar) {
  if (bar != GetDlgItem(IDC_PREVIEW_SLIDER) || !eventsLoaded_ || running_ || !preview_.HasEvent()) return;
  const int position = int(::SendMessageA(bar, TBM_GETPOS, 0, 0));
  // The slider's position is turned into a second of the event and kept below its length: for 600
  // seconds, position 180 gives second 300, and the far end gives 599.
  preview_.ShowFrames(PreviewSecond(database_.SelectedLength(), position));
}

void CBackupDlg::SetProgress(int total, int event) {
  char text[16];
  ::SendDlgItemMessageA(hwnd_, IDC_TOTAL_PROGRESS, PBM_SETPOS, WPARAM(total), 0);
  std::snprintf(text, sizeof text, "%d %%", total);
  SetDlgItemText(IDC_TOTAL_PERCENT, text);
  ::SendDlgItemMessageA(hwnd_, IDC_EVENT_PROGRESS, PBM_SETPOS, WPARAM(event), 0);
  std::snprintf(text, sizeof text, "%d %%", event);
  SetDlgItemText(IDC_EVENT_PERCENT, text);
}

// The checks go from cheap to slow: a tick somewhere, a target folder that can be measured, then
// the space, which reads the disk for the ticked events. Nothing is marked as running until they
// have passed.
void CBackupDlg::OnStartBackup() {
  if (running_) return;
  if (!eventsLoaded_ || !events_.AnyTicked()) {
    Ask("No any event be selected !", kCaption, MB_OK | MB_ICONWARNING);
    return;
  }
  uint64_t freeMB = 0;
  std::string reason;
  if (!GetFreeSpaceMB(target_, freeMB, reason)) {
    Ask(reason, kCaption, MB_OK | MB_ICONWARNING);
    return;
  }
  // Taken once, so the space is computed for exactly the events that the worker copies later.
  const BackupSelection selection = events_.Selection();
  uint64_t required = 0;
  {
    CProgressMsgDlg progress;
    progress.Show(this, Text(kCheckSection, "IDS_COMPUTINGSPACE", "Computing space..."));
    required = ComputeRequiredMB(database_, selection, [&](int percent) { progress.SetPercent(percent); });
  }
  // Equal is refused too: an event that needs 1 + 27 + 201 = 229 MB does not start with 229 MB
  // free, but does with 230.
  if (freeMB <= required) {
    char text[600];
    std::snprintf(text, sizeof text, "Free space of the disk(%s %llu MBytes) is not enough ! (Require %llu MBytes)",
                  target_.c_str(), static_cast<unsigned long long>(freeMB), static_cast<unsigned long long>(required));
    Ask(text, kCaption, MB_OK | MB_ICONWARNING);
    return;
  }
  SetProgress(0, 0);
  const std::string target = target_;
  // Set before the thread starts, so that no handler uses the database beside the worker. A failed
  // start takes it back below.
  SetRunningState(true);
  ::InvalidateRect(GetDlgItem(IDC_PREVIEW), nullptr, FALSE);
  // The lambda holds its own copies of the selection and the target, because this method returns
  // while the worker goes on.
  const bool started = thread_.Start([this, selection, target](const std::atomic<bool>& stop) {
    // The result is stored before the message is posted, and OnBackupDone joins the thread before
    // reading it, so the two threads do not use result_ at the same time.
    result_ = worker_->Run(selection, target, *this, stop);
    PostMessage(WM_BACKUP_DONE);
  });
  if (!started) {
    SetRunningState(false);
    Ask("The backup could not be started.", kCaption, MB_OK | MB_ICONWARNING);
  }
}

void CBackupDlg::OnStopBackup() {
  // The dialog stays busy until the worker has written what it holds and ended.
  if (running_) thread_.RequestStop();
}

LRESULT CBackupDlg::OnBackupDone(WPARAM, LPARAM) {
  // The message is posted from inside the thread, which may not have ended yet. Joining makes sure
  // that it has before the controls are enabled and the database is used again.
  thread_.Join(INFINITE);
  SetRunningState(false);
  FillPage();
  ::InvalidateRect(GetDlgItem(IDC_PREVIEW), nullptr, FALSE);
  // The message box comes last because it waits for the user; the controls and the preview are
  // back to idle behind it.
  Ask(result_.message, kCaption, MB_OK | (result_.outcome == BackupOutcome::Failed ? MB_ICONWARNING : 0));
  return 0;
}

// Called on the worker thread. SendMessage blocks it until the user has answered, so the path
// behind the pointer stays valid for OnAskOverwrite. An answer other than IDYES counts as no.
bool CBackupDlg::AskOverwrite(const std::string& path) {
  // The question is asked on the dialog's own thread.
  return ::SendMessageA(hwnd_, WM_BACKUP_ASK_OVERWRITE, 0, reinterpret_cast<LPARAM>(&path)) == IDYES;
}

LRESULT CBackupDlg::OnAskOverwrite(WPARAM, LPARAM lp) {
  const std::string& path = *reinterpret_cast<const std::string*>(lp);
  return Ask("The file (" + path + ") is exist,do you want to overwrite it ?", "Warning", MB_YESNO | MB_ICONWARNING);
}

void CBackupDlg::UpdateProgress(int totalPercent, int eventPercent) {
  // Posted and not sent, so the worker does not wait for the dialog to draw.
  PostMessage(WM_BACKUP_PROGRESS, WPARAM(totalPercent), LPARAM(eventPercent));
}

LRESULT CBackupDlg::OnBackupProgress(WPARAM total, LPARAM event) {
  SetProgress(int(total), int(event));
  return 0;
}

void CBackupDlg::OnDestroy() {
  // The worker uses the database, the rings and the writers: it ends first,
  // with the questions it may still ask answered on this thread.
  if (thread_.IsRunning()) {
    thread_.RequestStop();
    // A plain join could wait forever: the worker may be blocked in AskOverwrite, whose message
    // this thread has to handle. So the loop waits for the thread's end or for input, at most 100
    // ms at a time, and dispatches messages in between.
    while (thread_.IsRunning()) {
      HANDLE handle = thread_.Handle();
      const DWORD wait = handle ? ::MsgWaitForMultipleObjects(1, &handle, FALSE, 100, QS_ALLINPUT) : WAIT_TIMEOUT;
      if (wait == WAIT_OBJECT_0) break;
      MSG msg;
      while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        ::TranslateMessage(&msg);
        ::DispatchMessageA(&msg);
      }
    }
    thread_.Join(INFINITE);
  }
  KillTimer(kProcessingTimer);
  ::UnregisterHotKey(hwnd_, kHotKey);
  ::RemovePropA(hwnd_, "Drovek.Main");
  // From here on the order matters: the worker has ended, so the preview can let go of the
  // database, and then the disk is closed.
  preview_.Clear();
  if (database_.Kind() != 0) {
    CProgressMsgDlg progress;
    progress.Show(this, Text(kCheckSection, "IDS_RELEASE", "Release resource..."));
    database_.SetProgressCallback([&](int percent, const std::string&) { progress.SetPercent(percent); });
    database_.CloseWithProgress();
    database_.SetProgressCallback(nullptr);
  }
  grid_.UnsubclassWindow();
  previewArea_.UnsubclassWindow();
  if (calendar_) ::DestroyWindow(calendar_);
  calendar_ = nullptr;
  // Tells the window of class "Lumeno", if there is one, that the backup window has closed.
  // Posting does not wait for that program to answer.
  if (HWND player = ::FindWindowA("Lumeno", nullptr)) ::PostMessageA(player, WM_BACKUP_CLOSED, 0, 0);
}

}  // namespace backup
