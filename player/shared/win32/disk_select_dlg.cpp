/*
 * Lists the physical disks that can be opened, carry a signature and have a known size, and
 * remembers the drive number of the selected one. OnInitDialog sets the texts and columns and then
 * fills the list, which selects the first row. Later selections arrive in WindowProc and go
 * through OnItemChanged to SelectDisk. Row numbers and drive numbers differ once a disk is
 * skipped, so diskOfRow_ translates between them.
 */
#include "player/shared/win32/disk_select_dlg.h"

#include <commctrl.h>

#include <algorithm>
#include <cstdio>

#include "player/shared/win32/list_columns.h"
#include "storage/language_text.h"
#include "storage/physical_disk.h"

namespace player {

BEGIN_MESSAGE_MAP(CDiskSelectDlg, framework::CDialog)
END_MESSAGE_MAP()

CDiskSelectDlg::CDiskSelectDlg(DiskDialogSettings settings, framework::CWnd* parent)
    : framework::CDialog(settings.templateId, parent), settings_(std::move(settings)) {}

std::string CDiskSelectDlg::Text(const char* key, const std::string& fallback) const {
  char text[storage::kLanguageTextSize];
  // The fallback is in the buffer before the lookup, cut to fit and always terminated.
  lstrcpynA(text, fallback.c_str(), sizeof text);
  storage::LoadLanguageText(settings_.section, key, text, sizeof text, settings_.programFolder, settings_.languageFile);
  return text;
}

// The list's id differs by program while a message map's table is fixed per
// class: its notifications are picked out here.
LRESULT CDiskSelectDlg::WindowProc(UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_NOTIFY) {
    auto* header = reinterpret_cast<NMHDR*>(lp);
    // Other notifications, and those of other controls, go on to the base class.
    if (header && int(header->idFrom) == settings_.listId && header->code == LVN_ITEMCHANGED) {
      LRESULT result = 0;
      OnItemChanged(header, &result);
      return result;
    }
  }
  return framework::CDialog::WindowProc(msg, wp, lp);
}

BOOL CDiskSelectDlg::OnInitDialog() {
  // The section name doubles as the key of the window title; the template's own title is the
  // fallback.
  SetWindowText(Text(settings_.section, GetWindowText()));
  for (const auto& [key, id] : {std::pair<const char*, int>{"IDOK", IDOK}, {"IDCANCEL", IDCANCEL}})
    if (HWND button = GetDlgItem(id)) {
      char current[storage::kLanguageTextSize] = {};
      ::GetWindowTextA(button, current, sizeof current);
      ::SetWindowTextA(button, Text(key, current).c_str());
    }
  HWND list = GetDlgItem(settings_.listId);
  ListView_SetExtendedListViewStyle(list, LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
  const ListColumn columns[] = {{settings_.diskKey ? settings_.diskKey : "IDS_HD", "HDD", 50},
                                {"IDS_SIZE", "Size", 89},
                                {"IDS_NAME", "Name", 200}};
  AddListColumns(list, columns, 3, [this](const char* key, const char* fallback) { return Text(key, fallback); });
  FillDiskList();
  return TRUE;
}

// Asks for the geometry first and otherwise seeks to the end of the raw device. An empty result
// means the size is unknown, and FillDiskList then leaves the drive out.
std::string CDiskSelectDlg::DriveSizeText(int driveNumber) {
  storage::CPhysicalDisk disk(storage::DiskAccess::ReadOnly);
  storage::DiskGeometry geometry;
  if (disk.Open(driveNumber) && disk.GetGeometry(geometry)) return storage::FormatDriveSize(geometry);
  disk.Close();
  HANDLE file = ::CreateFileA(storage::PhysicalDrivePath(driveNumber).c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return {};
  LARGE_INTEGER end{};
  const bool known = ::SetFilePointerEx(file, LARGE_INTEGER{}, &end, FILE_END) && end.QuadPart > 0;
  ::CloseHandle(file);
  if (!known) return {};
  char text[32];
  // Whole units of 2^30 bytes, rounded down: 500107862016 bytes show as "465 GBytes".
  std::snprintf(text, sizeof text, "%d GBytes", static_cast<int>(static_cast<uint64_t>(end.QuadPart) >> 30));
  return text;
}

std::string CDiskSelectDlg::DriveName(int driveNumber) {
  char name[512] = {};
  char valueName[16];
  std::snprintf(valueName, sizeof valueName, "%d", driveNumber);
  // One byte is held back, so the zeroed buffer still ends in a terminator when the value fills
  // it.
  storage::ReadDiskRegistryValue("Enum", valueName, name, sizeof name - 1);
  return name;
}

void CDiskSelectDlg::FillDiskList() {
  HWND list = GetDlgItem(settings_.listId);
  ListView_DeleteAllItems(list);
  rows_ = 0;
  DWORD count = 0;
  if (!storage::ReadDiskRegistryValue("Enum", "Count", &count, sizeof count)) count = 0;
  // Drives are tried by number from 0; the cap of 1024 bounds the loop if the registry holds an
  // absurd count.
  for (int i = 0; i < static_cast<int>(std::min<DWORD>(count, 1024)) && rows_ < kMaxRows; ++i) {
    storage::CPhysicalDisk disk(storage::DiskAccess::ReadOnly);
    if (!disk.Open(i) || disk.ReadDiskSignature() == 0) continue;
    // Closed here because DriveSizeText opens the same drive again.
    disk.Close();
    const std::string size = DriveSizeText(i);
    if (size.empty()) continue;
    std::string name = DriveName(i);
    char number[16];
    // The number shown is the row, not the drive: if drive 1 is skipped, drive 2 appears as "1"
    // and diskOfRow_[1] holds 2.
    std::snprintf(number, sizeof number, "%d", rows_);
    LVITEMA item{};
    item.mask = LVIF_TEXT;
    item.iItem = rows_;
    item.pszText = number;
    const int row = static_cast<int>(::SendMessageA(list, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item)));
    // rows_ has not moved yet, so the next disk takes over this number.
    if (row < 0) continue;
    ListView_SetItemText(list, row, 1, const_cast<char*>(size.c_str()));
    ListView_SetItemText(list, row, 2, &name[0]);
    diskOfRow_[size_t(rows_++)] = i;
  }
  chosen_ = -1;
  if (rows_ > 0) {
    ListView_SetItemState(list, 0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    // Called directly, so chosen_ is set without depending on the list's notification; with no
    // rows it stays -1.
    SelectDisk(0);
  }
}

void CDiskSelectDlg::SelectDisk(int row) {
  // A row outside the list leaves the earlier choice in place.
  if (row >= 0 && row < rows_) chosen_ = diskOfRow_[size_t(row)];
}

void CDiskSelectDlg::OnItemChanged(NMHDR* header, LRESULT*) {
  const auto* change = reinterpret_cast<const NMLISTVIEW*>(header);
  // The list also reports text changes and lost selections here; only a newly selected row counts,
  // so deselecting keeps the last choice.
  if ((change->uChanged & LVIF_STATE) && (change->uNewState & LVIS_SELECTED)) SelectDisk(change->iItem);
}

}  // namespace player
