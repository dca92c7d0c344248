/*
 * Lets the user pick a day and an hour with recordings in a backup folder. Opening the dialog,
 * picking another day or changing the folder clears the chosen hour; the next OnPaint then scans
 * the files, selects the first hour that has one and enables OK. OnLButtonDown can move the
 * choice, and OnOK turns it into the result. The calendar control holds the current date, while
 * root_ is the caller's own string, so a folder change reaches the caller even if the dialog is
 * cancelled.
 */
#include "player/app/win32/date_dlg.h"

#include <commctrl.h>

#include <cstdio>

#include "framework/gdi.h"
#include "framework/message_box_seam.h"
#include "player/app/main_frame_rules.h"
#include "player/app/player_resources.h"
#include "player/app/skin_table.h"
#include "player/app/win32/dialog_texts.h"
#include "player/shared/win32/folder_browser.h"
#include "player/shared/tooltip_file.h"
#include "storage/dvr_paths.h"
#include "storage/dvr_record_file.h"

namespace player {

namespace {

storage::SystemTime FromWin32(const SYSTEMTIME& t) {
  storage::SystemTime s;
  s.wYear = t.wYear;
  s.wMonth = t.wMonth;
  s.wDayOfWeek = t.wDayOfWeek;
  s.wDay = t.wDay;
  s.wHour = t.wHour;
  s.wMinute = t.wMinute;
  s.wSecond = t.wSecond;
  s.wMilliseconds = t.wMilliseconds;
  return s;
}

SYSTEMTIME ToWin32(const storage::SystemTime& s) {
  SYSTEMTIME t{};
  t.wYear = s.wYear;
  t.wMonth = s.wMonth;
  t.wDay = s.wDay;
  t.wHour = s.wHour;
  t.wMinute = s.wMinute;
  t.wSecond = s.wSecond;
  return t;
}

bool SameDay(const storage::SystemTime& a, const storage::SystemTime& b) {
  return a.wYear == b.wYear && a.wMonth == b.wMonth && a.wDay == b.wDay;
}

bool FolderExists(const std::string& path) {
  const DWORD attributes = ::GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

constexpr COLORREF kSilver = RGB(192, 192, 192);
constexpr COLORREF kBlue = RGB(0, 0, 255);
constexpr COLORREF kRed = RGB(255, 0, 0);

}  // namespace

BEGIN_MESSAGE_MAP(CDateDlg, framework::CDialog)
ON_WM_PAINT()
ON_WM_LBUTTONDOWN()
ON_BN_CLICKED(IDC_FOLDER_BUTTON, OnChangeFolder)
ON_NOTIFY(MCN_SELCHANGE, IDC_CALENDAR, OnCalendarNotify)
ON_NOTIFY(MCN_GETDAYSTATE, IDC_CALENDAR, OnDayState)
END_MESSAGE_MAP()

CDateDlg::CDateDlg(std::string& root, framework::CWnd* parent)
    : framework::CDialog(IDD_DATE_DIALOG, parent), root_(root) {}

BOOL CDateDlg::OnInitDialog() {
  ApplyDialogTexts(
      hwnd_, "IDD_DATE_DIALOG",
      {{"IDD_DATE_DIALOG", 0}, {"IDOK", IDOK}, {"IDC_FOLDER_BUTTON", IDC_FOLDER_BUTTON}, {"IDCANCEL", IDCANCEL}},
      PlayerProgramFolder());
  ::SetWindowPos(hwnd_, nullptr, 100, 16, 640, 650, SWP_NOZORDER);
  struct Place {
    int id, x, y, w, h;
  } places[] = {{IDOK, 406, 566, 96, 24},
                {IDCANCEL, 521, 566, 96, 24},
                {IDC_FOLDER_BUTTON, 16, 566, 96, 24},
                {IDC_FOLDER_PATH, 17, 593, 3600, 24},
                {IDC_CALENDAR, 16, 14, 600, 200},
                {IDC_HOUR_GRID, 16, 230, 602, 326}};
  for (const Place& p : places) ::MoveWindow(GetDlgItem(p.id), p.x, p.y, p.w, p.h, TRUE);
  // The grid is painted by the dialog; its control only marks the place.
  ::ShowWindow(GetDlgItem(IDC_HOUR_GRID), SW_HIDE);

  // Today is the start only for the first opening; later ones begin at the date OnPaint last
  // stored.
  if (firstOpening_) {
    SYSTEMTIME now;
    ::GetLocalTime(&now);  // the day the user sees on the clock
    remembered_ = FromWin32(now);
    firstOpening_ = false;
  }
  hour_ = -1;
  // Forces a new scan, since files may have come or gone while the dialog was closed.
  scanned_ = false;
  // Comes before RefreshDayStates, because a dated root is cut to its parent here and the bold
  // days are looked up below that parent.
  if (!TakeDatedRoot()) ShowDate(remembered_);
  RefreshDayStates();
  ::EnableWindow(GetDlgItem(IDOK), FALSE);
  return TRUE;
}

bool CDateDlg::TakeDatedRoot() {
  DatedFolder dated;
  if (!ParseDatedFolder(root_, &dated)) return false;
  storage::SystemTime date;
  date.wYear = static_cast<uint16_t>(dated.year);
  date.wMonth = static_cast<uint16_t>(dated.month);
  date.wDay = static_cast<uint16_t>(dated.day);
  ShowDate(date);
  root_ = dated.root;
  return true;
}

void CDateDlg::ShowDate(const storage::SystemTime& date) {
  SYSTEMTIME t = ToWin32(date);
  ::SendMessageA(GetDlgItem(IDC_CALENDAR), MCM_SETCURSEL, 0, reinterpret_cast<LPARAM>(&t));
}

storage::SystemTime CDateDlg::CalendarDate() const {
  SYSTEMTIME t{};
  ::SendMessageA(GetDlgItem(IDC_CALENDAR), MCM_GETCURSEL, 0, reinterpret_cast<LPARAM>(&t));
  return FromWin32(t);
}

// The states array needs room for the given number of months. Each day costs one folder lookup.
void CDateDlg::MarkDays(const SYSTEMTIME& first, int months, MONTHDAYSTATE* states) const {
  int year = first.wYear, month = first.wMonth;
  for (int m = 0; m < months; ++m) {
    states[m] = 0;
    for (int day = 1; day <= DaysInMonth(year, month); ++day) {
      // Bit 0 stands for day 1, bit 30 for day 31.
      if (FolderExists(storage::BuildDvrDayFolder(root_, year, month, day))) states[m] |= 1u << (day - 1);
    }
    // A range may cross a year: three months from December 2023 are December 2023, January 2024
    // and February 2024.
    if (++month > 12) {
      month = 1;
      ++year;
    }
  }
}

// The calendar asks for day states itself, for instance when another month comes into view; the
// answer goes into the array it supplies.
void CDateDlg::OnDayState(NMHDR* header, LRESULT*) {
  auto* request = reinterpret_cast<NMDAYSTATE*>(header);
  if (request->prgDayState && request->cDayState > 0)
    MarkDays(request->stStart, request->cDayState, request->prgDayState);
}

// A changed root does not make the calendar ask again, so the states are pushed to it here.
void CDateDlg::RefreshDayStates() {
  HWND calendar = GetDlgItem(IDC_CALENDAR);
  SYSTEMTIME range[2] = {};
  // GMR_DAYSTATE also counts months shown in part, which MCM_SETDAYSTATE expects to be covered.
  const int months =
      static_cast<int>(::SendMessageA(calendar, MCM_GETMONTHRANGE, GMR_DAYSTATE, reinterpret_cast<LPARAM>(range)));
  // The array below holds 24 months; a wider range leaves the marks as they are.
  if (months <= 0 || months > 24) return;
  MONTHDAYSTATE states[24] = {};
  MarkDays(range[0], months, states);
  ::SendMessageA(calendar, MCM_SETDAYSTATE, months, reinterpret_cast<LPARAM>(states));
}

void CDateDlg::ScanFiles() {
  const storage::SystemTime date = CalendarDate();
  // A full scan makes 384 file checks (16 channels by 24 hours), so repaints for the same root and
  // day reuse the last one. A changed date or root is noticed here; new files in the same folder
  // show up only once scanned_ is cleared.
  if (scanned_ && scannedRoot_ == root_ && SameDay(scannedDate_, date)) return;
  for (int c = 0; c < 16; ++c) {
    for (int h = 0; h < 24; ++h)
      files_[size_t(c)][size_t(h)] =
          storage::CDvrRecordFile::FileExists(root_, c, date.wYear, date.wMonth, date.wDay, h);
  }
  scanned_ = true;
  scannedRoot_ = root_;
  scannedDate_ = date;
}

// Reads the last scan, so ScanFiles must have run for the current date. One channel with a file is
// enough.
bool CDateDlg::HourHasFile(int hour) const {
  if (hour < 0 || hour >= 24) return false;
  for (int c = 0; c < 16; ++c) {
    if (files_[size_t(c)][size_t(hour)]) return true;
  }
  return false;
}

void CDateDlg::Invalidate() {
  RECT grid{kGridArea.left, kGridArea.top, kGridArea.right, kGridArea.bottom};
  ::InvalidateRect(hwnd_, &grid, TRUE);
}

void CDateDlg::OnPaint() {
  const framework::PaintDc dc(hwnd_);
  if (!dc) return;
  RECT area{kGridArea.left, kGridArea.top, kGridArea.right, kGridArea.bottom};
  ::FillRect(dc, &area, framework::Brush::Solid(RGB(255, 255, 255)));
  const framework::Brush silver = framework::Brush::Solid(kSilver);
  RECT labels{kGridArea.left, kGridArea.top, kGridArea.left + kGridLabelWidth, kGridArea.bottom};
  RECT heading{kGridArea.left, kGridArea.top, kGridArea.right, 249};
  ::FillRect(dc, &labels, silver);
  ::FillRect(dc, &heading, silver);

  // Stored at each paint and not in OnOK, so the date survives a cancel too.
  remembered_ = CalendarDate();
  SetDlgItemText(IDC_FOLDER_PATH, root_);
  ScanFiles();
  // With files at hours 9 and 14 this picks 9; with none, hour_ stays -1 and OK ends up disabled.
  // An hour already chosen is kept.
  if (hour_ < 0) {
    for (int h = 0; h < 24 && hour_ < 0; ++h)
      if (HourHasFile(h)) hour_ = h;
  }
  const framework::Brush blue = framework::Brush::Solid(kBlue);
  const framework::Brush red = framework::Brush::Solid(kRed);
  for (int c = 0; c < 16; ++c) {
    for (int h = 0; h < 24; ++h) {
      if (!files_[size_t(c)][size_t(h)]) continue;
      const GridRect g = HourCell(c, h);
      // The choice is an hour across channels, so the cells with files in that column turn red and
      // its empty ones stay white.
      RECT cell{g.left, g.top, g.right, g.bottom};
      ::FillRect(dc, &cell, h == hour_ ? red : blue);
    }
  }
  const framework::GdiObject<HPEN> pen(::CreatePen(PS_SOLID, 1, RGB(0, 0, 0)));
  const framework::SelectedObject selected(dc, pen);
  ::SetBkMode(dc, TRANSPARENT);
  ::SetTextColor(dc, RGB(0, 0, 0));
  char text[8];
  for (int c = 0; c < 16; ++c) {
    // Rows are 19 pixels high from y 249, so channel 16 has its line at 534.
    std::snprintf(text, sizeof text, "%02d", c + 1);
    ::TextOutA(dc, 20, 251 + 19 * c, text, 2);
    ::MoveToEx(dc, kGridArea.left, 249 + 19 * c, nullptr);
    ::LineTo(dc, kGridArea.right, 249 + 19 * c);
  }
  for (int h = 0; h < 24; ++h) {
    // Columns are 24 pixels wide from x 40, so hour 23 starts at 592.
    std::snprintf(text, sizeof text, "%02d", h);
    ::TextOutA(dc, 44 + 24 * h, 232, text, 2);
    ::MoveToEx(dc, 40 + 24 * h, kGridArea.top, nullptr);
    ::LineTo(dc, 40 + 24 * h, kGridArea.bottom);
  }
  ::EnableWindow(GetDlgItem(IDOK), hour_ >= 0 && hour_ < 24);
}

void CDateDlg::OnLButtonDown(UINT, POINT point) {
  const int hour = HourAtGridPoint(point.x, point.y);
  if (hour < 0) return;
  ScanFiles();
  // An hour without files cannot be chosen; the earlier choice stays.
  if (!HourHasFile(hour)) return;
  hour_ = hour;
  Invalidate();
}

void CDateDlg::OnCalendarNotify(NMHDR*, LRESULT*) {
  // The old hour may have no file on the new day. OK stays off until OnPaint has scanned that day
  // and found one.
  hour_ = -1;
  ::EnableWindow(GetDlgItem(IDOK), FALSE);
  Invalidate();
}

void CDateDlg::OnChangeFolder() {
  CFolderBrowser browser;
  if (browser.BrowseForFolder(this, nullptr, nullptr) != CFolderBrowser::kChosen) return;
  const std::string chosen = CFolderBrowser::Path();
  if (chosen.empty()) {
    TooltipFile tooltips;
    framework::ShowMessageBox(hwnd_,
                              tooltips.Load(PlayerProgramFolder()) ? tooltips.Line(tooltip_line::kEmptyFolderOrEvent)
                                                                   : std::string(kTooltipFileMissingText),
                              "", MB_OK);
    return;
  }
  root_ = chosen;
  // The result can be ignored: a folder without a date stays the root as chosen, and the calendar
  // keeps its day.
  TakeDatedRoot();
  RefreshDayStates();
  hour_ = -1;
  scanned_ = false;
  Invalidate();
}

void CDateDlg::OnOK() {
  // With no hour chosen the dialog stays open and the result untouched.
  if (hour_ < 0 || hour_ > 23) return;
  result_ = CalendarDate();
  result_.wHour = static_cast<uint16_t>(hour_);
  // Hour 14 gives 14:00:00.000 on the calendar's day.
  result_.wMinute = result_.wSecond = result_.wMilliseconds = 0;
  EndDialog(IDOK);
}

}  // namespace player
