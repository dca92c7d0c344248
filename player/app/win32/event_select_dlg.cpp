/*
 * Lists a disk's events page by page and plays the selected one in a small engine of its own. That
 * engine and the main one share the database of PlayerPlayback, so browsing moves the database
 * away from what the main engine was playing. Selecting a row records the choice and starts the
 * preview. OK and Cancel both drop the preview engine first; Cancel then binds the database to the
 * main engine's event again.
 */
#include "player/app/win32/event_select_dlg.h"

#include <commctrl.h>

#include <cstdio>

#include "framework/message_box_seam.h"
#include "player/app/main_frame_rules.h"
#include "player/app/player_resources.h"
#include "player/app/skin_table.h"
#include "player/app/win32/dialog_texts.h"
#include "player/playback/storage_sources.h"
#include "player/playback/win32/gdi_tile_output.h"
#include "player/playback/win32/mm_playback_timer.h"
#include "player/playback/win32/video_decoders.h"
#include "player/shared/tooltip_file.h"
#include "player/shared/win32/list_columns.h"

namespace player {

// The dialog's own disk engine: its buffers, decoders, GDI tiles and timer,
// over the program's one disk database. It makes no sound and moves no slider.
class CEventSelectDlg::Preview {
 public:
  // The engine is built in the body because it takes pointers to the sibling members, which exist
  // by then.
  Preview(storage::CDiskDatabase& database, HWND window) : source_(database), output_(window) {
    HddPlayerDeps deps;
    deps.source = &source_;
    deps.services.decoders = &decoders_;
    deps.services.output = &output_;
    deps.services.timer = &timer_;
    deps.services.buffers = &buffers_;
    engine_ = std::make_unique<CHddPlayer>(deps);
    engine_->SetUseDirectDraw(false);
  }
  // Shutdown runs before any member is destroyed, while the decoders, output and timer can still
  // be used.
  ~Preview() { engine_->Shutdown(); }

  // Opens an event without starting it; OnItemChanged does that with GoToBegin. The decoders are
  // opened with the format the database reports once the event is open. Kind 3 starts with sixteen
  // windows, other kinds with four.
  bool Show(storage::CDiskDatabase& database, int event) {
    if (!buffers_.Ready() || !engine_->OpenEvent(event)) return false;
    const storage::DecoderInputFormat& format = database.GetDecoderInputFormat();
    for (int ch = 0; ch < kChannelCount; ++ch) decoders_.Open(ch, format.width, format.height);
    engine_->ResetLayout(database.Kind() == 3 ? LayoutKind::Sixteen : LayoutKind::Four);
    return true;
  }
  CHddPlayer& Engine() { return *engine_; }

 private:
  FrameBuffers buffers_;
  DiskDatabaseSource source_;
  ChannelVideoDecoders decoders_;
  GdiTileOutput output_;
  MmPlaybackTimer timer_;
  // Declared last so that it is destroyed first: it holds pointers to the members above.
  std::unique_ptr<CHddPlayer> engine_;
};

BEGIN_MESSAGE_MAP(CEventSelectDlg, framework::CDialog)
ON_BN_CLICKED(IDC_GO_PAGE, OnGo)
ON_BN_CLICKED(IDC_PAGE_PRE, OnPrevious)
ON_BN_CLICKED(IDC_PAGE_NEXT, OnNext)
ON_NOTIFY(LVN_ITEMCHANGED, IDC_EVENT_LIST, OnItemChanged)
ON_WM_DRAWITEM()
ON_WM_CLOSE()
END_MESSAGE_MAP()

CEventSelectDlg::CEventSelectDlg(int disk, PlayerPlayback& playback, const PlayingEvent& playing,
                                 framework::CWnd* parent)
    : framework::CDialog(IDD_EVENT_SELECT, parent), disk_(disk), playback_(playback), playing_(playing) {}

// Defined here because unique_ptr can delete a Preview only where that class is complete.
CEventSelectDlg::~CEventSelectDlg() = default;

BOOL CEventSelectDlg::OnInitDialog() {
  const std::string folder = PlayerProgramFolder();
  ApplyDialogTexts(hwnd_, "IDD_EVENT_DIALOG",
                   {{"IDD_EVENT_DIALOG", 0},
                    {"IDOK", IDOK},
                    {"IDC_PAGE_PRE", IDC_PAGE_PRE},
                    {"IDCANCEL", IDCANCEL},
                    {"IDC_PAGE_NEXT", IDC_PAGE_NEXT},
                    {"IDC_GO_PAGE", IDC_GO_PAGE}},
                   folder);
  HWND list = GetDlgItem(IDC_EVENT_LIST);
  ListView_SetExtendedListViewStyle(list, LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
  AddEventListColumns(list, 39, [&folder](const char* key, const char* fallback) {
    return LanguageText("IDD_EVENT_DIALOG", key, fallback, folder);
  });
  // Without the preview control preview_ stays null, and selecting a row still records the choice.
  if (HWND preview = GetDlgItem(IDC_PREVIEW)) preview_ = std::make_unique<Preview>(playback_.Database(), preview);

  storage::CDiskDatabase& db = playback_.Database();
  pageCount_ = EventPageCount(db.GetEventCount());
  char text[32];
  std::snprintf(text, sizeof text, "/%d", pageCount_);
  SetDlgItemText(IDC_PAGE_COUNT, text);
  SetDlgItemText(IDC_PAGE_EDIT, "1");
  page_ = 0;
  storage::SystemTime start, end;
  if (db.FirstEvent(start, end)) AddRows(0, 0, start, end);
  // previewAllowed_ starts out true, so this first selection already runs the preview.
  SelectRow(0);
  return TRUE;
}

// `number` is the zero-based event index: it is kept as the row's parameter and shown one higher,
// so index 100 reads 101. The row goes in with empty text, then the columns are filled at the
// position the list reports.
void CEventSelectDlg::AddEventRow(const storage::SystemTime& start, const storage::SystemTime& end, int type,
                                  int number, int row) {
  HWND list = GetDlgItem(IDC_EVENT_LIST);
  char empty[1] = "";
  LVITEMA item{};
  item.mask = LVIF_TEXT | LVIF_PARAM;
  item.iItem = row;
  item.pszText = empty;
  item.lParam = number;
  const int at = static_cast<int>(::SendMessageA(list, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item)));
  if (at < 0) return;
  char text[32];
  std::snprintf(text, sizeof text, "%d", number + 1);
  ListView_SetItemText(list, at, 0, text);
  ListView_SetItemText(list, at, 1, const_cast<char*>(EventTypeLetter(type, playback_.Database().Kind())));
  std::string begin = EventRowTime(start), finish = EventRowTime(end);
  ListView_SetItemText(list, at, 2, &begin[0]);
  ListView_SetItemText(list, at, 3, &finish[0]);
}

// The database must stand on event `firstIndex`, because NextEvent walks on from there. The loop
// ends at a full page, at the last event or when NextEvent fails. With 250 events, 100 to a page,
// the third page starts at index 200 and stops after 249.
void CEventSelectDlg::AddRows(int firstIndex, int firstRow, const storage::SystemTime& start,
                              const storage::SystemTime& end) {
  storage::CDiskDatabase& db = playback_.Database();
  // Keeps OnItemChanged quiet while rows are being inserted.
  filling_ = true;
  storage::SystemTime s = start, e = end;
  for (int row = firstRow, index = firstIndex; row < kEventsPerPage; ++row, ++index) {
    AddEventRow(s, e, db.GetRecordType(index), index, row);
    if (index + 1 >= db.GetEventCount() || !db.NextEvent(s, e)) break;
  }
  filling_ = false;
}

// `page` counts from zero: page 2 starts at event 200. If GotoEvent fails, the list stays empty.
void CEventSelectDlg::ShowPage(int page) {
  HWND list = GetDlgItem(IDC_EVENT_LIST);
  ListView_DeleteAllItems(list);
  page_ = page;
  storage::SystemTime start, end;
  if (!playback_.Database().GotoEvent(page * kEventsPerPage, start, end)) return;
  AddRows(page * kEventsPerPage, 0, start, end);
  previewAllowed_ = true;
  SelectRow(0);
}

// A row outside the list is ignored, which covers an empty list. The state change raises
// LVN_ITEMCHANGED, so OnItemChanged records the choice and starts the preview.
void CEventSelectDlg::SelectRow(int row) {
  HWND list = GetDlgItem(IDC_EVENT_LIST);
  if (row < 0 || row >= ListView_GetItemCount(list)) return;
  ListView_SetItemState(list, row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  ListView_EnsureVisible(list, row, FALSE);
}

void CEventSelectDlg::OnItemChanged(NMHDR* header, LRESULT*) {
  const auto* change = reinterpret_cast<const NMLISTVIEW*>(header);
  // Lets through just the step from unselected to selected; focus moves and deselection are
  // dropped.
  if (filling_ || !(change->uChanged & LVIF_STATE) || !(change->uNewState & LVIS_SELECTED) ||
      (change->uOldState & LVIS_SELECTED))
    return;
  // Page 1, row 5 is event 105. It is set before the preview tests, so the choice counts even when
  // no preview can be shown.
  chosen_ = page_ * kEventsPerPage + change->iItem;
  if (!previewAllowed_ || !preview_) return;
  storage::CDiskDatabase& db = playback_.Database();
  if (!preview_->Show(db, chosen_)) return;
  if (db.GetEventLength(chosen_) != 0)
    preview_->Engine().GoToBegin();
  else
    ShowTooltipLine(tooltip_line::kEmptyFolderOrEvent);
}

void CEventSelectDlg::ShowTooltipLine(int line) {
  TooltipFile tooltips;
  const std::string text = tooltips.Load(PlayerProgramFolder()) ? tooltips.Line(line) : kTooltipFileMissingText;
  framework::ShowMessageBox(hwnd_, text, "", MB_OK);
}

// The field counts pages from 1 and ShowPage from 0. RequestedEventPage settles which page the
// typed text means and whether the field must be rewritten.
void CEventSelectDlg::OnGo() {
  bool rewrite = false;
  const int page = RequestedEventPage(GetDlgItemText(IDC_PAGE_EDIT), pageCount_, &rewrite);
  if (rewrite) SetDlgItemText(IDC_PAGE_EDIT, std::to_string(page));
  ShowPage(page - 1);
}

// Steps from the number in the field, not from the page on show: with 7 typed while page 3 is
// listed, it asks for 6. OnGo settles the range, such as the 0 that follows from 1.
void CEventSelectDlg::OnPrevious() {
  const long n = std::strtol(GetDlgItemText(IDC_PAGE_EDIT).c_str(), nullptr, 10);
  SetDlgItemText(IDC_PAGE_EDIT, std::to_string(n - 1));
  OnGo();
}

void CEventSelectDlg::OnNext() {
  const long n = std::strtol(GetDlgItemText(IDC_PAGE_EDIT).c_str(), nullptr, 10);
  SetDlgItemText(IDC_PAGE_EDIT, std::to_string(n + 1));
  OnGo();
}

void CEventSelectDlg::OnOK() {
  if (chosen_ < 0 || playback_.Database().SelectedLength() == 0) {
    ShowTooltipLine(tooltip_line::kEmptyFolderOrEvent);
    return;
  }
  // The preview engine lets go of the shared database before the caller opens the chosen event in
  // the main engine.
  preview_.reset();
  EndDialog(IDOK);
}

// With no active event, dropping the preview is all there is to do. Otherwise the playing disk is
// opened again if the database holds another one or none, and the main engine seeks to the second
// saved before the dialog.
void CEventSelectDlg::RestoreMainEvent() {
  preview_.reset();
  if (!playing_.active) return;
  CHddPlayer& main = playback_.Hdd();
  storage::CDiskDatabase& db = playback_.Database();
  // The main engine's event is on its own disk, which may not be the one
  // this dialog opened.
  if (db.DiskNumber() != playing_.disk || db.Kind() == 0) {
    if (!db.OpenDisk(playing_.disk)) return;
  }
  if (db.Kind() != 0 && playback_.DiskSource().SelectEvent(playing_.event))
    main.SeekToSecond(playing_.second, true, true);
}

void CEventSelectDlg::OnCancel() {
  RestoreMainEvent();
  EndDialog(IDCANCEL);
}

void CEventSelectDlg::OnClose() {
  playback_.Database().CloseDisk();
  OnCancel();
}

// The preview area is drawn by its owner: the engine's tiles, black before
// the first event is shown.
void CEventSelectDlg::OnDrawItem(int id, LPDRAWITEMSTRUCT item) {
  if (id != IDC_PREVIEW) return;
  if (preview_ && preview_->Engine().IsOpened()) {
    preview_->Engine().Repaint();
  } else {
    ::FillRect(item->hDC, &item->rcItem, static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH)));
  }
}

}  // namespace player
