#include "framework/wnd.h"

#include "framework/message_box_seam.h"
#include "framework/module_info.h"

namespace {

const char kObjectProperty[] = "framework.CWnd";

}  // namespace

CWnd::~CWnd() {
  if (m_hWnd && ::IsWindow(m_hWnd)) {
    HWND hwnd = m_hWnd;
    if (m_superProc) {
      UnsubclassWindow();
    } else {
      DetachHandle();
      ::DestroyWindow(hwnd);
    }
  }
}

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
  m_hWnd = hwnd;
  ::SetPropA(hwnd, kObjectProperty, this);
}

void CWnd::DetachHandle() {
  if (m_hWnd) ::RemovePropA(m_hWnd, kObjectProperty);
  m_hWnd = nullptr;
}

bool CWnd::RegisterWindowClass(const char* className, UINT style, HBRUSH background, HICON icon, HCURSOR cursor) {
  WNDCLASSEXA wc{};
  wc.cbSize = sizeof(wc);
  HINSTANCE instance = framework::CurrentModule();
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
  HWND parentHwnd = parent ? parent->m_hWnd : nullptr;
  HMENU menu = (style & WS_CHILD) ? reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)) : nullptr;
  HWND hwnd = ::CreateWindowExA(exStyle, className, windowName, style, rect.left, rect.top, rect.right - rect.left,
                                rect.bottom - rect.top, parentHwnd, menu, framework::CurrentModule(), this);
  return hwnd != nullptr;
}

BOOL CWnd::SubclassWindow(HWND hwnd) {
  if (!hwnd || m_hWnd || FromHandlePermanent(hwnd)) return FALSE;
  AttachHandle(hwnd);
  m_superProc = reinterpret_cast<WNDPROC>(
      ::SetWindowLongPtrA(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(FrameworkWindowProc)));
  return TRUE;
}

BOOL CWnd::SubclassDlgItem(UINT id, CWnd* parent) {
  return parent ? SubclassWindow(::GetDlgItem(parent->m_hWnd, static_cast<int>(id))) : FALSE;
}

HWND CWnd::UnsubclassWindow() {
  HWND hwnd = m_hWnd;
  if (hwnd && m_superProc) {
    ::SetWindowLongPtrA(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_superProc));
    m_superProc = nullptr;
  }
  DetachHandle();
  return hwnd;
}

BOOL CWnd::DestroyWindow() { return m_hWnd ? ::DestroyWindow(m_hWnd) : FALSE; }

std::string CWnd::GetWindowText() const {
  const int length = ::GetWindowTextLengthA(m_hWnd);
  std::string text(static_cast<size_t>(length) + 1, '\0');
  const int copied = ::GetWindowTextA(m_hWnd, &text[0], length + 1);
  text.resize(copied > 0 ? static_cast<size_t>(copied) : 0);
  return text;
}

std::string CWnd::GetDlgItemText(int id) const {
  HWND item = ::GetDlgItem(m_hWnd, id);
  if (!item) return {};
  const int length = ::GetWindowTextLengthA(item);
  std::string text(static_cast<size_t>(length) + 1, '\0');
  const int copied = ::GetWindowTextA(item, &text[0], length + 1);
  text.resize(copied > 0 ? static_cast<size_t>(copied) : 0);
  return text;
}

int CWnd::MessageBox(const std::string& text, const std::string& caption, UINT type) {
  return framework::ShowMessageBox(m_hWnd, text, caption, type);
}

BOOL CWnd::PreTranslateMessage(MSG*) { return FALSE; }

bool CWnd::OnWndMsg(UINT msg, WPARAM wp, LPARAM lp, LRESULT* result) {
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
  if (m_superProc) return ::CallWindowProcA(m_superProc, m_hWnd, msg, wp, lp);
  return ::DefWindowProcA(m_hWnd, msg, wp, lp);
}

LRESULT CWnd::Default() { return DefWindowProc(m_current.message, m_current.wParam, m_current.lParam); }

LRESULT CWnd::Dispatch(UINT msg, WPARAM wp, LPARAM lp) {
  const MSG saved = m_current;
  m_current.hwnd = m_hWnd;
  m_current.message = msg;
  m_current.wParam = wp;
  m_current.lParam = lp;
  const LRESULT result = WindowProc(msg, wp, lp);
  m_current = saved;
  return result;
}

LRESULT CALLBACK FrameworkWindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  CWnd* wnd = CWnd::FromHandlePermanent(hwnd);
  if (!wnd && msg == WM_NCCREATE) {
    const CREATESTRUCTA* create = reinterpret_cast<const CREATESTRUCTA*>(lp);
    wnd = static_cast<CWnd*>(create->lpCreateParams);
    if (wnd) wnd->AttachHandle(hwnd);
  }
  if (!wnd) return ::DefWindowProcA(hwnd, msg, wp, lp);
  const LRESULT result = wnd->Dispatch(msg, wp, lp);
  if (msg == WM_NCDESTROY) {
    WNDPROC super = wnd->m_superProc;
    wnd->m_superProc = nullptr;
    if (super) ::SetWindowLongPtrA(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(super));
    wnd->DetachHandle();
    wnd->PostNcDestroy();
  }
  return result;
}
