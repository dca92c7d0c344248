// CFolderBrowser: the shell's folder picker. One buffer of 260 characters
// holds the start folder before browsing and the chosen folder after it.
#pragma once

#include <windows.h>

#include <string>

#include "framework/wnd.h"

namespace player {

class CFolderBrowser {
 public:
  static constexpr size_t kPathCapacity = MAX_PATH;  // 260, terminator included
  static constexpr int kChosen = 1;
  static constexpr int kCancelled = 2;

  // Clears the shared buffer.
  CFolderBrowser();
  // 1 with the chosen folder in Path(), 2 when the user cancels. A preset
  // that does not fit the buffer is not used.
  int BrowseForFolder(framework::CWnd* owner, const char* title, const char* preset);
  static std::string Path();

 private:
  static int CALLBACK Callback(HWND hwnd, UINT msg, LPARAM lp, LPARAM data);
};

}  // namespace player
