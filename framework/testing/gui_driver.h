#pragma once
// Helpers for tests that drive windows from another thread the way a person
// would: wait for a window, type into an edit, press a button.
#include <windows.h>

#include <string>

namespace framework::testing {

// Waits until a top-level window with this class (nullptr: any) and title
// exists and is visible; nullptr after timeoutMs.
HWND WaitForWindow(const char* className, const char* title, DWORD timeoutMs = 5000);
// Waits until hwnd is gone; false after timeoutMs.
bool WaitForWindowGone(HWND hwnd, DWORD timeoutMs = 5000);
// Presses a dialog's button (BM_CLICK, as a mouse click does).
bool ClickButton(HWND dialog, int controlId);
// Replaces a control's text.
bool SetControlText(HWND dialog, int controlId, const std::string& text);
std::string GetControlText(HWND dialog, int controlId);

}  // namespace framework::testing
