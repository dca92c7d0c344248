// The event list's columns, shared by the player's event dialog and the
// backup tool's main dialog.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

namespace player {

// Inserts the four centred columns "No.", "Record.", "Begin Time" and
// "End Time" into a report-view list; `numberWidth` is the first column's
// width. Titles come from `textOf(key, fallback)` (the language file's
// IDS_NUMBER, IDS_RECORD, IDS_RECORDBEGIN, IDS_RECORDEND).
void AddEventListColumns(HWND list, int numberWidth,
                         const std::function<std::string(const char* key, const char* fallback)>& textOf);

}  // namespace player
