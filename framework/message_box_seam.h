#pragma once
// Every message box of the programs goes through here, so that tests can
// answer boxes without a person and check what would have been shown.
#include <windows.h>

#include <functional>
#include <string>

namespace framework {

using MessageBoxHandler =
    std::function<int(HWND owner, const std::string& text, const std::string& caption, UINT type)>;

// Shows a box (or asks the installed handler) and returns the button chosen.
int ShowMessageBox(HWND owner, const std::string& text, const std::string& caption, UINT type);

// Installs a handler in place of the real box; an empty handler restores it.
// Returns the previous handler.
MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler);

// The class library's form: a box owned by the active main window with the
// program's name as caption.
int AfxMessageBox(const std::string& text, UINT type = MB_OK);

}  // namespace framework
