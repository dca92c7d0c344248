// Centred report-view columns titled from the language file, shared by the
// disk dialog, the player's event dialog and the backup tool's main dialog.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

namespace player {

struct ListColumn {
  const char* key;    // language-file key of the title
  const char* title;  // title when the file has none
  int width;
};

using ColumnTitle = std::function<std::string(const char* key, const char* fallback)>;

// Inserts `count` centred columns, titled by `textOf(key, title)`.
void AddListColumns(HWND list, const ListColumn* columns, int count, const ColumnTitle& textOf);

// The event list's four columns "No.", "Record.", "Begin Time" and "End Time"
// (IDS_NUMBER, IDS_RECORD, IDS_RECORDBEGIN, IDS_RECORDEND); `numberWidth` is
// the first column's width.
void AddEventListColumns(HWND list, int numberWidth, const ColumnTitle& textOf);

}  // namespace player
