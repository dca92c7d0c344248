/*
 * Runs a modeless progress box: Show creates, places and resets it, SetPercent then moves the bar
 * and the text together, and Close or the destructor takes the window down.
 */
#include "backup/win32/progress_msg_dlg.h"

#include <commctrl.h>

#include <cstdio>

#include "backup/win32/backup_resources.h"

namespace backup {

CProgressMsgDlg::CProgressMsgDlg() : framework::CDialog(IDD_CHECKSTORAGE_DIALOG) {}

CProgressMsgDlg::~CProgressMsgDlg() { Close(); }

bool CProgressMsgDlg::Show(framework::CWnd* owner, const std::string& message) {
  if (!Create(IDD_CHECKSTORAGE_DIALOG, owner)) return false;
  RECT ownerRect{}, own{};
  if (owner) ::GetWindowRect(owner->GetSafeHwnd(), &ownerRect);
  ::GetWindowRect(hwnd_, &own);
  // Centred over the owner, as the box was placed and centred before.
  const int w = own.right - own.left, h = own.bottom - own.top;
  // Half the difference in width centres the box: an owner 800 wide at left 100 and a box 300 wide
  // give 100 + 250 = 350.
  const int x = owner ? ownerRect.left + (ownerRect.right - ownerRect.left - w) / 2 : ownerRect.left + 150;
  const int y = owner ? ownerRect.top + (ownerRect.bottom - ownerRect.top - h) / 2 : ownerRect.top + 280;
  ::SetWindowPos(hwnd_, HWND_TOP, x, y, 0, 0, SWP_NOSIZE | SWP_SHOWWINDOW);
  SetDlgItemText(IDC_CHECK_MESSAGE, message);
  SetDlgItemText(IDC_CHECK_PERCENT, "0 %");
  ::SendDlgItemMessageA(hwnd_, IDC_CHECK_PROGRESS, PBM_SETRANGE32, 0, 100);
  ::SendDlgItemMessageA(hwnd_, IDC_CHECK_PROGRESS, PBM_SETPOS, 0, 0);
  ShowWindow(SW_SHOW);
  ::UpdateWindow(hwnd_);
  // Matches the "0 %" just set, so a following SetPercent(0) returns early.
  shown_ = 0;
  return true;
}

void CProgressMsgDlg::SetPercent(int percent) {
  if (!hwnd_ || percent == shown_) return;
  shown_ = percent;
  // The longest int, -2147483648, gives 13 characters with the space and the percent sign, so 16
  // bytes hold any value.
  char text[16];
  std::snprintf(text, sizeof text, "%d %%", percent);
  SetDlgItemText(IDC_CHECK_PERCENT, text);
  ::SendDlgItemMessageA(hwnd_, IDC_CHECK_PROGRESS, PBM_SETPOS, WPARAM(percent), 0);
  ::UpdateWindow(hwnd_);
  // Long loads keep the program's windows painted.
  MSG msg;
  while (::PeekMessageA(&msg, nullptr, WM_PAINT, WM_PAINT, PM_REMOVE)) ::DispatchMessageA(&msg);
}

void CProgressMsgDlg::Close() {
  if (hwnd_) DestroyWindow();
}

}  // namespace backup
