#pragma once
// Helpers for tests that drive another process's windows: find its windows
// and message boxes, wait for its thread, and pass pointers through memory
// allocated inside it (list views, tree views and shell dialogs take
// pointers in their messages).
#include <windows.h>

#include <functional>
#include <string>

namespace framework::testing {

constexpr DWORD kProcessWaitMs = 30000;

std::string WindowText(HWND hwnd);
std::string WindowClass(HWND hwnd);
DWORD ProcessOfWindow(HWND hwnd);

// The first visible top-level window of process `pid` (0: any) that passes `match`.
HWND FindWindowOf(DWORD pid, const std::function<bool(HWND)>& match);
// Calls `find` until it returns a window; nullptr after timeoutMs.
HWND WaitFor(const std::function<HWND()>& find, DWORD timeoutMs = kProcessWaitMs);
// A visible dialog (class "#32770") of the process with this title.
HWND WaitForDialogOf(DWORD pid, const std::string& title, DWORD timeoutMs = kProcessWaitMs);
// The text of a message box: its longest static text.
std::string MessageBoxText(HWND box);
// A message box of the process whose text contains `part`.
HWND WaitForMessageOf(DWORD pid, const std::string& part, DWORD timeoutMs = kProcessWaitMs);
bool HasChildOfClass(HWND parent, const char* cls);
// A child (or grandchild) window of the class.
HWND ChildOfClass(HWND parent, const char* cls);

// Posts a button's click to its dialog (it may open a modal window).
void PostClick(HWND dialog, int controlId);
// Waits until the window's thread is back in a message loop.
void WaitIdle(HWND hwnd);
// Waits until the window is gone or hidden.
void WaitGone(HWND hwnd);
// Types the path into a common file dialog and presses its OK button.
bool AnswerFileDialog(HWND dialog, const std::string& path);

// Memory inside another process.
class RemoteBlock {
 public:
  RemoteBlock(HANDLE process, size_t size);
  ~RemoteBlock();
  RemoteBlock(const RemoteBlock&) = delete;
  RemoteBlock& operator=(const RemoteBlock&) = delete;
  char* At(size_t offset = 0) const { return static_cast<char*>(base_) + offset; }
  bool Write(const void* data, size_t size, size_t offset = 0);
  bool Read(void* data, size_t size, size_t offset = 0) const;

 private:
  HANDLE process_;
  void* base_;
};

// A list view's cell text and row selection.
std::string ListViewText(HANDLE process, HWND list, int row, int column);
void SelectListViewRow(HANDLE process, HWND list, int row);
// The text of a tree view's selected item.
std::string SelectedTreeText(HANDLE process, HWND tree);

}  // namespace framework::testing
