/*
 * Ties window handles to CWnd objects and routes their messages through message maps. The object's
 * address is stored as a property on the window, either during WM_NCCREATE or when an existing
 * window is subclassed. FrameworkWindowProc looks the object up and calls Dispatch, which goes on
 * to WindowProc and OnWndMsg. What no map entry handles goes to the subclassed window's former
 * procedure or to the system default. WM_NCDESTROY undoes the link.
 */
#include "framework/wnd.h"

#include "framework/message_box_seam.h"
#include "framework/module_info.h"

namespace framework {

namespace {

const char kObjectProperty[] = "framework.CWnd";

}  // namespace

// A subclassed window gets its procedure back and lives on, while a window of the object's own is
// destroyed. It is detached first, so that the messages sent during destruction no longer reach an
// object that is being torn down.
CWnd::~CWnd() {
  if (hwnd_ && ::IsWindow(hwnd_)) {
    HWND hwnd = hwnd_;
    if (superProc_) {
      UnsubclassWindow();
    } else {
      DetachHandle();
      ::DestroyWindow(hwnd);
    }
  }
}

// The end of the chain: no base map, and a single entry whose message 0 marks the end of the list.
const ::framework::MessageMap* CWnd::GetThisMessageMap() {
  static const ::framework::MessageMapEntry entries[] = {{0, 0, 0, nullptr}};
  static const ::framework::MessageMap map = {nullptr, entries};
  return &map;
}

const ::framework::MessageMap* CWnd::GetMessageMap() const { return GetThisMessageMap(); }

CWnd* CWnd::FromHandlePermanent(HWND hwnd) {
  return hwnd ? static_cast<CWnd*>(::GetPropA(hwnd, kObjectProperty)) : nullptr;
}

void CWnd::AttachHandle(HWND hwnd) {
  hwnd_ = hwnd;
  ::SetPropA(hwnd, kObjectProperty, this);
}

void CWnd::DetachHandle() {
  if (hwnd_) ::RemovePropA(hwnd_, kObjectProperty);
  hwnd_ = nullptr;
}

bool CWnd::RegisterWindowClass(const char* className, UINT style, HBRUSH background, HICON icon, HCURSOR cursor) {
  WNDCLASSEXA wc{};
  wc.cbSize = sizeof(wc);
  HINSTANCE instance = framework::CurrentModule();
  // A class that is already registered counts as success, and the style, icon and other arguments
  // are then ignored.
  if (::GetClassInfoExA(instance, className, &wc)) return true;
  wc.cbSize = sizeof(wc);
  wc.style = style;
  wc.lpfnWndProc = FrameworkWindowProc;
  wc.hInstance = instance;
  wc.hIcon = icon;
  wc.hCursor = cursor ? cursor : ::LoadCursor(nullptr, IDC_ARROW);
  wc.hbrBackground = background;
  wc.lpszClassName = className;
  return ::RegisterClassExA(&wc) != 0;
}

BOOL CWnd::CreateEx(DWORD exStyle, const char* className, const char* windowName, DWORD style, const RECT& rect,
                    CWnd* parent, UINT id) {
  HWND parentHwnd = parent ? parent->hwnd_ : nullptr;
  // The same parameter of CreateWindowEx is a control id for child windows and a menu handle for
  // others, so the id is passed on for children only.
  HMENU menu = (style & WS_CHILD) ? reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)) : nullptr;
  // Passing this as the creation parameter lets FrameworkWindowProc attach the object in
  // WM_NCCREATE, so hwnd_ is set before this call returns.
  HWND hwnd = ::CreateWindowExA(exStyle, className, windowName, style, rect.left, rect.top, rect.right - rect.left,
                                rect.bottom - rect.top, parentHwnd, menu, framework::CurrentModule(), this);
  return hwnd != nullptr;
}

BOOL CWnd::SubclassWindow(HWND hwnd) {
  // One object holds one window and one window belongs to one object, so either being taken is
  // refused.
  if (!hwnd || hwnd_ || FromHandlePermanent(hwnd)) return FALSE;
  // The property has to be in place before the procedure is swapped; otherwise FrameworkWindowProc
  // would not find the object for the next message.
  AttachHandle(hwnd);
  superProc_ = reinterpret_cast<WNDPROC>(
      ::SetWindowLongPtrA(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(FrameworkWindowProc)));
  return TRUE;
}

BOOL CWnd::SubclassDlgItem(UINT id, CWnd* parent) {
  return parent ? SubclassWindow(::GetDlgItem(parent->hwnd_, static_cast<int>(id))) : FALSE;
}

HWND CWnd::UnsubclassWindow() {
  HWND hwnd = hwnd_;
  if (hwnd && superProc_) {
    ::SetWindowLongPtrA(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(superProc_));
    superProc_ = nullptr;
  }
  DetachHandle();
  return hwnd;
}

BOOL CWnd::DestroyWindow() { return hwnd_ ? ::DestroyWindow(hwnd_) : FALSE; }

std::string CWnd::GetWindowText() const {
  // The length excludes the terminator, hence the extra byte. It can also exceed the real length,
  // so the string is cut to the count actually copied.
  const int length = ::GetWindowTextLengthA(hwnd_);
  std::string text(static_cast<size_t>(length) + 1, '\0');
  const int copied = ::GetWindowTextA(hwnd_, &text[0], length + 1);
  text.resize(copied > 0 ? static_cast<size_t>(copied) : 0);
  return text;
}

std::string CWnd::GetDlgItemText(int id) const {
  HWND item = ::GetDlgItem(hwnd_, id);
  if (!item) return {};
  const int length = ::GetWindowTextLengthA(item);
  std::string text(static_cast<size_t>(length) + 1, '\0');
  const int copied = ::GetWindowTextA(item, &text[0], length + 1);
  text.resize(copied > 0 ? static_cast<size_t>(copied) : 0);
  return text;
}

int CWnd::MessageBox(const std::string& text, const std::string& caption, UINT type) {
  return framework::ShowMessageBox(hwnd_, text, caption, type);
}

BOOL CWnd::PreTranslateMessage(MSG*) { return FALSE; }

bool CWnd::OnWndMsg(UINT msg, WPARAM wp, LPARAM lp, LRESULT* result) {
  // Both stay 0 for messages other than WM_COMMAND and WM_NOTIFY, so the map entries of those
  // messages match only with code 0 and id 0.
  UINT code = 0;
  UINT id = 0;
  if (msg == WM_COMMAND) {
    code = HIWORD(wp);
    id = LOWORD(wp);
  } else if (msg == WM_NOTIFY) {
    const NMHDR* header = reinterpret_cast<const NMHDR*>(lp);
    if (!header) return false;
    code = static_cast<UINT>(header->code);
    id = static_cast<UINT>(header->idFrom);
  }
  // Walks from the most derived map to its bases and stops at the first match, so a derived entry
  // hides an equal one in a base class.
  for (const framework::MessageMap* map = GetMessageMap(); map; map = map->base ? map->base() : nullptr) {
    for (const framework::MessageMapEntry* e = map->entries; e->message != 0; ++e) {
      if (e->message == msg && e->code == code && e->id == id) {
        *result = e->handler(this, wp, lp);
        return true;
      }
    }
  }
  return false;
}

LRESULT CWnd::WindowProc(UINT msg, WPARAM wp, LPARAM lp) {
  LRESULT result = 0;
  if (OnWndMsg(msg, wp, lp, &result)) return result;
  return DefWindowProc(msg, wp, lp);
}

LRESULT CWnd::DefWindowProc(UINT msg, WPARAM wp, LPARAM lp) {
  if (superProc_) return ::CallWindowProcA(superProc_, hwnd_, msg, wp, lp);
  return ::DefWindowProcA(hwnd_, msg, wp, lp);
}

// Repeats the message being handled, with its original arguments, for a handler that wants default
// processing as well.
LRESULT CWnd::Default() { return DefWindowProc(current_.message, current_.wParam, current_.lParam); }

LRESULT CWnd::Dispatch(UINT msg, WPARAM wp, LPARAM lp) {
  // A handler can cause another message to the same window before it returns. Restoring the saved
  // one makes Default act on the outer message again.
  const MSG saved = current_;
  current_.hwnd = hwnd_;
  current_.message = msg;
  current_.wParam = wp;
  current_.lParam = lp;
  const LRESULT result = WindowProc(msg, wp, lp);
  current_ = saved;
  return result;
}

LRESULT CALLBACK FrameworkWindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  CWnd* wnd = CWnd::FromHandlePermanent(hwnd);
  // Messages that arrive before WM_NCCREATE find no object and get default processing.
  if (!wnd && msg == WM_NCCREATE) {
    const CREATESTRUCTA* create = reinterpret_cast<const CREATESTRUCTA*>(lp);
    wnd = static_cast<CWnd*>(create->lpCreateParams);
    if (wnd) wnd->AttachHandle(hwnd);
  }
  if (!wnd) return ::DefWindowProcA(hwnd, msg, wp, lp);
  const LRESULT result = wnd->Dispatch(msg, wp, lp);
  // The last message a window receives, so the link is undone after the handlers have run.
  // PostNcDestroy comes last, and the object is not touched after it.
  if (msg == WM_NCDESTROY) {
    WNDPROC super = wnd->superProc_;
    wnd->superProc_ = nullptr;
    if (super) ::SetWindowLongPtrA(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(super));
    wnd->DetachHandle();
    wnd->PostNcDestroy();
  }
  return result;
}

}  // namespace framework
