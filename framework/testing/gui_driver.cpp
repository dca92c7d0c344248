/*
 * Polls for windows and sends messages to their controls.
 */
#include "framework/testing/gui_driver.h"

namespace framework::testing {

HWND WaitForWindow(const char* className, const char* title, DWORD timeoutMs) {
  const DWORD start = ::GetTickCount();
  for (;;) {
    HWND hwnd = ::FindWindowA(className, title);
    if (hwnd && ::IsWindowVisible(hwnd)) return hwnd;
    // Unsigned subtraction keeps the elapsed time right even when the tick count wraps to zero.
    if (::GetTickCount() - start > timeoutMs) return nullptr;
    ::Sleep(10);
  }
}

bool WaitForWindowGone(HWND hwnd, DWORD timeoutMs) {
  const DWORD start = ::GetTickCount();
  while (::IsWindow(hwnd)) {
    if (::GetTickCount() - start > timeoutMs) return false;
    ::Sleep(10);
  }
  return true;
}

bool ClickButton(HWND dialog, int controlId) {
  HWND button = ::GetDlgItem(dialog, controlId);
  if (!button) return false;
  DWORD_PTR result = 0;
  // The call waits for the click to be handled. If the click opens a modal box, it gives up after
  // 5 seconds and returns false although the button was pressed.
  return ::SendMessageTimeoutA(button, BM_CLICK, 0, 0, SMTO_NORMAL, 5000, &result) != 0;
}

bool SetControlText(HWND dialog, int controlId, const std::string& text) {
  HWND control = ::GetDlgItem(dialog, controlId);
  return control && ::SendMessageA(control, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

std::string GetControlText(HWND dialog, int controlId) {
  // Text beyond 4095 characters is cut; a missing control gives an empty string.
  char buffer[4096] = {};
  ::GetDlgItemTextA(dialog, controlId, buffer, sizeof(buffer));
  return buffer;
}

}  // namespace framework::testing
