/*
 * Finds windows by polling the system's window lists and works their controls through messages.
 * The searches build on each other: WaitFor repeats a finder, FindWindowOf enumerates the
 * top-level windows, and the dialog and message-box waits supply the test. Windows copies the text
 * of WM_GETTEXT and WM_SETTEXT between processes, but not the structures of list and tree views,
 * so those are placed in a RemoteBlock first.
 */
#include "framework/testing/process_windows.h"

#include <commctrl.h>

namespace framework::testing {

// A window that does not answer within 5 seconds gives an empty string, so a hung program cannot
// block a search. Text is cut at 1023 characters.
std::string WindowText(HWND hwnd) {
  char buffer[1024] = {};
  ::SendMessageTimeoutA(hwnd, WM_GETTEXT, sizeof buffer, reinterpret_cast<LPARAM>(buffer), SMTO_NORMAL, 5000, nullptr);
  return buffer;
}

std::string WindowClass(HWND hwnd) {
  char cls[64] = {};
  ::GetClassNameA(hwnd, cls, sizeof cls);
  return cls;
}

DWORD ProcessOfWindow(HWND hwnd) {
  DWORD pid = 0;
  ::GetWindowThreadProcessId(hwnd, &pid);
  return pid;
}

namespace {

// Carries the search through the LPARAM of EnumWindows. It points to the caller's function, which
// stays alive because the enumeration ends before FindWindowOf returns.
struct WindowSearch {
  DWORD pid;
  const std::function<bool(HWND)>* match;
  HWND found;
};

BOOL CALLBACK MatchWindow(HWND hwnd, LPARAM lp) {
  auto* s = reinterpret_cast<WindowSearch*>(lp);
  // The cheap tests come first, because match may send messages to the window and wait for
  // replies.
  if ((s->pid == 0 || ProcessOfWindow(hwnd) == s->pid) && ::IsWindowVisible(hwnd) && (*s->match)(hwnd)) {
    s->found = hwnd;
    // FALSE ends the enumeration, so the first match is kept.
    return FALSE;
  }
  return TRUE;
}

struct ChildSearch {
  const char* cls;
  bool found;
};

BOOL CALLBACK MatchChild(HWND child, LPARAM lp) {
  auto* search = reinterpret_cast<ChildSearch*>(lp);
  // This comparison is case-sensitive, unlike the class lookup in ChildOfClass.
  if (WindowClass(child) == search->cls) search->found = true;
  return !search->found;
}

}  // namespace

HWND FindWindowOf(DWORD pid, const std::function<bool(HWND)>& match) {
  WindowSearch search{pid, &match, nullptr};
  ::EnumWindows(MatchWindow, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

HWND WaitFor(const std::function<HWND()>& find, DWORD timeoutMs) {
  const DWORD start = ::GetTickCount();
  // The finder runs before the time check, so it is tried at least once even with a timeout of 0.
  for (;;) {
    if (HWND hwnd = find()) return hwnd;
    if (::GetTickCount() - start > timeoutMs) return nullptr;
    ::Sleep(30);
  }
}

HWND WaitForDialogOf(DWORD pid, const std::string& title, DWORD timeoutMs) {
  return WaitFor(
      [&] { return FindWindowOf(pid, [&](HWND h) { return WindowClass(h) == "#32770" && WindowText(h) == title; }); },
      timeoutMs);
}

std::string MessageBoxText(HWND box) {
  std::string longest;
  for (HWND child = ::GetWindow(box, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
    const std::string text = WindowText(child);
    // The icon of a message box is a Static too, usually with little or no text, so the longest
    // text is taken as the message.
    if (_stricmp(WindowClass(child).c_str(), "Static") == 0 && text.size() > longest.size()) longest = text;
  }
  return longest;
}

HWND WaitForMessageOf(DWORD pid, const std::string& part, DWORD timeoutMs) {
  return WaitFor(
      [&] {
        return FindWindowOf(pid, [&](HWND h) {
          return WindowClass(h) == "#32770" && MessageBoxText(h).find(part) != std::string::npos;
        });
      },
      timeoutMs);
}

bool HasChildOfClass(HWND parent, const char* cls) {
  ChildSearch search{cls, false};
  ::EnumChildWindows(parent, MatchChild, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// Looks through the direct children first, then one level deeper; windows nested further down are
// not found.
HWND ChildOfClass(HWND parent, const char* cls) {
  if (HWND found = ::FindWindowExA(parent, nullptr, cls, nullptr)) return found;
  for (HWND child = ::GetWindow(parent, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
    if (HWND found = ::FindWindowExA(child, nullptr, cls, nullptr)) return found;
  }
  return nullptr;
}

// Posting returns at once, where sending would block the caller until a modal window opened by the
// click had closed.
void PostClick(HWND dialog, int controlId) {
  ::PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(controlId, BN_CLICKED),
                 reinterpret_cast<LPARAM>(::GetDlgItem(dialog, controlId)));
}

// WM_NULL does nothing, so its reply shows only that the thread handles messages again. A timeout
// is not reported.
void WaitIdle(HWND hwnd) {
  DWORD_PTR result = 0;
  ::SendMessageTimeoutA(hwnd, WM_NULL, 0, 0, SMTO_NORMAL, kProcessWaitMs, &result);
}

// Returns after kProcessWaitMs even if the window is still visible, so callers that depend on it
// must check.
void WaitGone(HWND hwnd) {
  const DWORD start = ::GetTickCount();
  while (::IsWindow(hwnd) && ::IsWindowVisible(hwnd) && ::GetTickCount() - start < kProcessWaitMs) ::Sleep(20);
}

bool AnswerFileDialog(HWND dialog, const std::string& path) {
  HWND name = ::GetDlgItem(dialog, 0x47C);        // the file-name combo box
  if (!name) name = ::GetDlgItem(dialog, 0x480);  // the file-name edit of the older layout
  if (!name) return false;
  ::SendMessageA(name, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(path.c_str()));
  PostClick(dialog, IDOK);
  return true;
}

// A failed allocation leaves base_ null, which makes Write and Read return false. The process
// handle is borrowed: it must stay open for the block's lifetime and is not closed here.
RemoteBlock::RemoteBlock(HANDLE process, size_t size)
    : process_(process), base_(::VirtualAllocEx(process, nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE)) {}

RemoteBlock::~RemoteBlock() {
  // MEM_RELEASE requires a size of 0 and frees the whole region.
  if (base_) ::VirtualFreeEx(process_, base_, 0, MEM_RELEASE);
}

bool RemoteBlock::Write(const void* data, size_t size, size_t offset) {
  return base_ && ::WriteProcessMemory(process_, At(offset), data, size, nullptr) != 0;
}

bool RemoteBlock::Read(void* data, size_t size, size_t offset) const {
  return base_ && ::ReadProcessMemory(process_, At(offset), data, size, nullptr) != 0;
}

// The block holds the LVITEMA followed by 512 bytes for the text, and pszText is an address in the
// other process. Both processes need the same pointer size, or the structure's layout would not
// match.
std::string ListViewText(HANDLE process, HWND list, int row, int column) {
  RemoteBlock block(process, sizeof(LVITEMA) + 512);
  LVITEMA item{};
  item.iSubItem = column;
  item.pszText = block.At(sizeof item);
  item.cchTextMax = 511;
  block.Write(&item, sizeof item);
  ::SendMessageA(list, LVM_GETITEMTEXTA, row, reinterpret_cast<LPARAM>(block.At()));
  char text[512] = {};
  // Reads 511 bytes into a zeroed buffer of 512, so the text ends with a NUL even if nothing was
  // read.
  block.Read(text, sizeof text - 1, sizeof item);
  return text;
}

void SelectListViewRow(HANDLE process, HWND list, int row) {
  RemoteBlock block(process, sizeof(LVITEMA));
  LVITEMA item{};
  // The mask names the bits to change, so the row's other state bits stay as they are. Other rows
  // are not deselected here.
  item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
  item.state = LVIS_SELECTED | LVIS_FOCUSED;
  block.Write(&item, sizeof item);
  ::SendMessageA(list, LVM_SETITEMSTATE, row, reinterpret_cast<LPARAM>(block.At()));
}

std::string SelectedTreeText(HANDLE process, HWND tree) {
  const LPARAM item = ::SendMessageA(tree, TVM_GETNEXTITEM, TVGN_CARET, 0);
  // No selected item gives an empty string.
  if (!item) return {};
  RemoteBlock block(process, sizeof(TVITEMA) + 512);
  TVITEMA query{};
  query.mask = TVIF_TEXT;
  query.hItem = reinterpret_cast<HTREEITEM>(item);
  // Same layout as in ListViewText: the structure first, its text right behind it.
  query.pszText = block.At(sizeof query);
  query.cchTextMax = 511;
  block.Write(&query, sizeof query);
  ::SendMessageA(tree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(block.At()));
  char text[512] = {};
  block.Read(text, sizeof text - 1, sizeof query);
  return text;
}

}  // namespace framework::testing
