/*
 * Sends a message box to the installed handler when there is one and to the system's MessageBoxA
 * otherwise.
 */
#include "framework/message_box_seam.h"

#include <mutex>

#include "framework/win_app.h"

namespace framework {

namespace {

std::mutex& HandlerLock() {
  static std::mutex lock;
  return lock;
}

MessageBoxHandler& Handler() {
  static MessageBoxHandler handler;
  return handler;
}

}  // namespace

int ShowMessageBox(HWND owner, const std::string& text, const std::string& caption, UINT type) {
  MessageBoxHandler handler;
  {
    // The handler is copied under the lock but called after its release, so a handler can show
    // another box or swap handlers without deadlocking on the non-recursive mutex.
    std::lock_guard<std::mutex> guard(HandlerLock());
    handler = Handler();
  }
  if (handler) return handler(owner, text, caption, type);
  return ::MessageBoxA(owner, text.c_str(), caption.c_str(), type);
}

MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler) {
  std::lock_guard<std::mutex> guard(HandlerLock());
  MessageBoxHandler previous = std::move(Handler());
  Handler() = std::move(handler);
  return previous;
}

int AfxMessageBox(const std::string& text, UINT type) {
  CWinApp* app = AfxGetApp();
  // Without an application object or main window the box has no owner.
  HWND owner = (app && app->mainWnd_) ? app->mainWnd_->GetSafeHwnd() : nullptr;
  return framework::ShowMessageBox(owner, text, app ? app->appName_ : std::string(), type);
}

}  // namespace framework
