#pragma once
// A window of the class library: owns (or is attached to) one HWND and
// routes its messages through the class's message map.
#include <windows.h>

#include <string>

#include "framework/message_map.h"

namespace framework {

class CWnd {
 public:
  CWnd() = default;
  virtual ~CWnd();
  CWnd(const CWnd&) = delete;
  CWnd& operator=(const CWnd&) = delete;

  HWND hwnd_ = nullptr;
  HWND GetSafeHwnd() const { return hwnd_; }
  operator HWND() const { return hwnd_; }

  // Registers a window class whose procedure is the class library's router.
  static bool RegisterWindowClass(const char* className, UINT style = CS_DBLCLKS, HBRUSH background = nullptr,
                                  HICON icon = nullptr, HCURSOR cursor = nullptr);
  // Creates the window; class names come from RegisterWindowClass.
  BOOL CreateEx(DWORD exStyle, const char* className, const char* windowName, DWORD style, const RECT& rect,
                CWnd* parent, UINT id);
  // Routes an existing window (a dialog control, say) through this object.
  BOOL SubclassWindow(HWND hwnd);
  BOOL SubclassDlgItem(UINT id, CWnd* parent);
  HWND UnsubclassWindow();
  BOOL DestroyWindow();

  // The object routing hwnd, or nullptr when hwnd is not one of ours.
  static CWnd* FromHandlePermanent(HWND hwnd);

  // Thin wrappers over the window functions the programs use.
  HWND GetDlgItem(int id) const { return ::GetDlgItem(hwnd_, id); }
  std::string GetWindowText() const;
  void SetWindowText(const std::string& text) { ::SetWindowTextA(hwnd_, text.c_str()); }
  std::string GetDlgItemText(int id) const;
  void SetDlgItemText(int id, const std::string& text) { ::SetDlgItemTextA(hwnd_, id, text.c_str()); }
  LRESULT SendMessage(UINT msg, WPARAM wp = 0, LPARAM lp = 0) { return ::SendMessageA(hwnd_, msg, wp, lp); }
  BOOL PostMessage(UINT msg, WPARAM wp = 0, LPARAM lp = 0) { return ::PostMessageA(hwnd_, msg, wp, lp); }
  BOOL ShowWindow(int cmd) { return ::ShowWindow(hwnd_, cmd); }
  BOOL EnableWindow(BOOL enable = TRUE) { return ::EnableWindow(hwnd_, enable); }
  BOOL IsWindowVisible() const { return ::IsWindowVisible(hwnd_); }
  void Invalidate(BOOL erase = TRUE) { ::InvalidateRect(hwnd_, nullptr, erase); }
  void GetClientRect(RECT* rect) const { ::GetClientRect(hwnd_, rect); }
  void GetWindowRect(RECT* rect) const { ::GetWindowRect(hwnd_, rect); }
  void MoveWindow(const RECT& r, BOOL repaint = TRUE) {
    ::MoveWindow(hwnd_, r.left, r.top, r.right - r.left, r.bottom - r.top, repaint);
  }
  UINT_PTR SetTimer(UINT_PTR id, UINT elapseMs) { return ::SetTimer(hwnd_, id, elapseMs, nullptr); }
  BOOL KillTimer(UINT_PTR id) { return ::KillTimer(hwnd_, id); }
  int MessageBox(const std::string& text, const std::string& caption = {}, UINT type = MB_OK);

  // Lets a window see keyboard and mouse messages before they are dispatched;
  // return TRUE when the message was handled.
  virtual BOOL PreTranslateMessage(MSG* msg);

 protected:
  static const ::framework::MessageMap* GetThisMessageMap();
  virtual const ::framework::MessageMap* GetMessageMap() const;

  // Routes one message: the message map first, then DefWindowProc.
  virtual LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp);
  // Looks the message up in the message maps; true with result when handled.
  bool OnWndMsg(UINT msg, WPARAM wp, LPARAM lp, LRESULT* result);
  // Default processing of the message being handled.
  virtual LRESULT DefWindowProc(UINT msg, WPARAM wp, LPARAM lp);
  LRESULT Default();
  // Called after the window is gone; the object may delete itself here.
  virtual void PostNcDestroy() {}

  void AttachHandle(HWND hwnd);
  void DetachHandle();

 private:
  friend LRESULT CALLBACK FrameworkWindowProc(HWND, UINT, WPARAM, LPARAM);
  friend INT_PTR CALLBACK FrameworkDialogProc(HWND, UINT, WPARAM, LPARAM);
  friend class CDialog;
  LRESULT Dispatch(UINT msg, WPARAM wp, LPARAM lp);

  WNDPROC superProc_ = nullptr;  // the original procedure of a subclassed window
  MSG current_{};                // the message being handled, for Default()
};

LRESULT CALLBACK FrameworkWindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);

}  // namespace framework
