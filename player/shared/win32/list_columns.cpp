/*
 * Inserts list columns from a table, resolving each title through the caller's lookup; the event
 * list is a fixed four-row table sent through the same loop.
 */
#include "player/shared/win32/list_columns.h"

#include <commctrl.h>

namespace player {

void AddListColumns(HWND list, const ListColumn* columns, int count, const ColumnTitle& textOf) {
  for (int i = 0; i < count; ++i) {
    // The local string keeps the title alive and writable during the send, since LVCOLUMNA takes a
    // non-const pointer.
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

void AddEventListColumns(HWND list, int numberWidth, const ColumnTitle& textOf) {
  const ListColumn columns[] = {{"IDS_NUMBER", "No.", numberWidth},
                                {"IDS_RECORD", "Record.", 55},
                                {"IDS_RECORDBEGIN", "Begin Time", 136},
                                {"IDS_RECORDEND", "End Time", 136}};
  AddListColumns(list, columns, 4, textOf);
}

}  // namespace player
