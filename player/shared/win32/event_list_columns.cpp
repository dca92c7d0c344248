/*
 * Fills a report-view list with four columns from a fixed table, asking the caller's lookup for
 * each title and passing the table's text as the fallback.
 */
#include "player/shared/win32/event_list_columns.h"

#include <commctrl.h>

namespace player {

void AddEventListColumns(HWND list, int numberWidth,
                         const std::function<std::string(const char* key, const char* fallback)>& textOf) {
  struct Column {
    const char* key;
    const char* title;
    int width;
  } const columns[] = {{"IDS_NUMBER", "No.", numberWidth},
                       {"IDS_RECORD", "Record.", 55},
                       {"IDS_RECORDBEGIN", "Begin Time", 136},
                       {"IDS_RECORDEND", "End Time", 136}};
  for (int i = 0; i < 4; ++i) {
    // LVCOLUMNA takes a non-const pointer, so the title sits in a local string that outlives the
    // send.
    std::string title = textOf(columns[i].key, columns[i].title);
    LVCOLUMNA column{};
    column.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM;
    column.fmt = LVCFMT_CENTER;
    column.cx = columns[i].width;
    column.pszText = &title[0];
    column.iSubItem = i;
    ::SendMessageA(list, LVM_INSERTCOLUMNA, i, reinterpret_cast<LPARAM>(&column));
  }
}

}  // namespace player
