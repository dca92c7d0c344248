/*
 * Works a separate player process from outside, through window messages and the handles that Start
 * or Attach stores. One of those two has to succeed first, because the other calls rely on the
 * stored main window, process handle or process id. Button presses are posted, so a press that
 * opens a modal dialog returns at once and the driver can go on to poll for the next window.
 * OpenRecorderDisk chains presses, dialog waits and list selections, and stops with a text at the
 * first step that fails.
 */
#include "player/testing/lumeno_driver.h"

#include <commctrl.h>

#include <cstring>

#include "framework/testing/process_windows.h"
#include "player/app/player_resources.h"
#include "player/app/skin_table.h"

namespace player {

namespace ft = framework::testing;

// Closing the handle does not end the process: a player that is still running carries on without
// the driver.
LumenoDriver::~LumenoDriver() {
  if (process_) ::CloseHandle(process_);
}

bool LumenoDriver::Start(const std::string& folder) {
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION started{};
  const std::string exe = folder + "\\Lumeno.exe";
  if (!::CreateProcessA(exe.c_str(), nullptr, nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(), &startup, &started))
    return false;
  ::CloseHandle(started.hThread);
  // The process handle is kept, unlike the thread's: the list view helpers take it and Close waits
  // on it.
  process_ = started.hProcess;
  pid_ = started.dwProcessId;
  const DWORD pid = pid_;
  main_ = ft::WaitFor([pid] {
    return ft::FindWindowOf(pid,
                            [](HWND h) { return ft::WindowClass(h) == "Lumeno" && ft::WindowText(h) == "Lumeno"; });
  });
  if (main_) Settle();
  return main_ != nullptr;
}

bool LumenoDriver::Attach(DWORD timeoutMs) {
  main_ = ft::WaitFor([] { return ::FindWindowA("Lumeno", "Lumeno"); }, timeoutMs);
  if (!main_) return false;
  pid_ = ft::ProcessOfWindow(main_);
  process_ = ::OpenProcess(PROCESS_ALL_ACCESS, FALSE, pid_);
  Settle();
  return process_ != nullptr;
}

// A name that SkinButtons() does not hold posts nothing, and the caller gets no sign of it.
void LumenoDriver::Press(const char* button) {
  for (const SkinButtonLayout& b : SkinButtons()) {
    if (std::strcmp(b.name, button) != 0) continue;
    // Every button is at least 24 x 22 pixels: this point lies inside.
    const LPARAM point = MAKELPARAM(b.x + 12, b.y + 10);
    ::PostMessageA(main_, WM_MOUSEMOVE, 0, point);
    ::PostMessageA(main_, WM_LBUTTONDOWN, MK_LBUTTON, point);
    ::PostMessageA(main_, WM_LBUTTONUP, 0, point);
    return;
  }
}

void LumenoDriver::PressAndWait(const char* button) {
  Press(button);
  ft::WaitIdle(main_);
}

bool LumenoDriver::ChooseFromMenu(const char* button, int item) {
  Press(button);
  HWND menu = ft::WaitFor([] { return ft::FindWindowOf(0, [](HWND h) { return ft::WindowClass(h) == "#32768"; }); });
  if (!menu) return false;
  // A popup opens with no item highlighted, so the first Down reaches item 1 and item 3 takes
  // three.
  for (int i = 0; i < item; ++i) ::PostMessageA(menu, WM_KEYDOWN, VK_DOWN, 0);
  ::PostMessageA(menu, WM_KEYDOWN, VK_RETURN, 0);
  return true;
}

HWND LumenoDriver::WaitDialog(const std::string& title, std::string* message, DWORD timeoutMs) {
  const DWORD pid = pid_;
  HWND box = nullptr;
  HWND found = ft::WaitFor(
      [&]() -> HWND {
        if (HWND dialog = ft::FindWindowOf(
                pid, [&](HWND h) { return ft::WindowClass(h) == "#32770" && ft::WindowText(h) == title; }))
          return dialog;
        // Message boxes share the dialog class #32770, so the empty caption together with a
        // message text tells them apart.
        box = ft::FindWindowOf(pid, [](HWND h) {
          return ft::WindowClass(h) == "#32770" && ft::WindowText(h).empty() && !ft::MessageBoxText(h).empty();
        });
        return box;
      },
      timeoutMs);
  // A null result therefore means a timeout or a message box; only the message box fills *message.
  if (found && found == box) {
    if (message) *message = ft::MessageBoxText(box);
    ft::PostClick(box, IDOK);
    ft::WaitGone(box);
    return nullptr;
  }
  return found;
}

void LumenoDriver::Settle() {
  ft::WaitIdle(main_);
  ::RedrawWindow(main_, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
  ft::WaitIdle(main_);
  ::Sleep(200);
}

std::string LumenoDriver::OpenRecorderDisk(const std::string& diskName, int eventRow,
                                           const std::function<void(const std::string&, HWND)>& atDialog) {
  std::string message;
  Press("open file");
  HWND type = WaitDialog("Select File Type", &message);
  if (!type) return "no file-type dialog " + message;
  if (atDialog) atDialog("Select File Type", type);
  ft::PostClick(type, IDC_HD_RADIO);
  ft::PostClick(type, IDOK);
  HWND disks = WaitDialog("Disk Select", &message);
  if (!disks) return "no disk dialog " + message;
  HWND list = ::GetDlgItem(disks, IDC_DISK_LIST);
  int row = -1;
  for (int r = 0; r < ListView_GetItemCount(list); ++r) {
    // The scan runs to the end, so of several rows with the same name the last one is taken.
    if (ft::ListViewText(process_, list, r, 2) == diskName) row = r;
  }
  if (row < 0) return "the disk " + diskName + " is not listed";
  ft::SelectListViewRow(process_, list, row);
  if (atDialog) atDialog("Disk Select", disks);
  ft::PostClick(disks, IDOK);
  HWND events = WaitDialog("Event Select", &message, 120000);
  if (!events) return "no event dialog " + message;
  HWND rows = ::GetDlgItem(events, IDC_EVENT_LIST);
  // This also catches an empty list: row 0 of 0 items is refused.
  if (eventRow >= ListView_GetItemCount(rows)) return "no event in row " + std::to_string(eventRow);
  ft::SelectListViewRow(process_, rows, eventRow);
  ::Sleep(1500);  // the preview decodes the event's first pictures
  if (atDialog) atDialog("Event Select", events);
  ft::PostClick(events, IDOK);
  ft::WaitGone(events);
  Settle();
  return {};
}

bool LumenoDriver::Close(DWORD* exitCode, DWORD timeoutMs) {
  ::PostMessageA(main_, WM_CLOSE, 0, 0);
  // After a timeout the player is left running and *exitCode keeps its old value.
  if (::WaitForSingleObject(process_, timeoutMs) != WAIT_OBJECT_0) return false;
  ::GetExitCodeProcess(process_, exitCode);
  return true;
}

}  // namespace player
