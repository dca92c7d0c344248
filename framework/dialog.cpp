#include "framework/dialog.h"

#include "framework/module_info.h"
#include "framework/win_app.h"

CDialog::CDialog(UINT templateId, CWnd* parent)
    : m_templateId(templateId), m_pParentWnd(parent), m_resourceModule(framework::CurrentModule()) {}

CDialog::~CDialog() {
  if (m_hWnd && ::IsWindow(m_hWnd)) {
    HWND hwnd = m_hWnd;
    DetachHandle();
    ::DestroyWindow(hwnd);
  }
}

HWND CDialog::CreateFromTemplate(HWND owner) {
  HRSRC resource =
      ::FindResourceA(m_resourceModule, MAKEINTRESOURCEA(m_templateId), MAKEINTRESOURCEA(5) /* RT_DIALOG */);
  if (!resource) return nullptr;
  HGLOBAL loaded = ::LoadResource(m_resourceModule, resource);
  auto* dialogTemplate = loaded ? static_cast<const DLGTEMPLATE*>(::LockResource(loaded)) : nullptr;
  if (!dialogTemplate) return nullptr;
  return ::CreateDialogIndirectParamA(m_resourceModule, dialogTemplate, owner, FrameworkDialogProc,
                                      reinterpret_cast<LPARAM>(this));
}

INT_PTR CDialog::DoModal() {
  HWND owner = m_pParentWnd ? m_pParentWnd->m_hWnd : nullptr;
  if (!owner) {
    CWinApp* app = AfxGetApp();
    if (app && app->m_pMainWnd && app->m_pMainWnd != this) owner = app->m_pMainWnd->m_hWnd;
  }
  m_modal = true;
  m_endRequested = false;
  m_result = -1;
  if (!CreateFromTemplate(owner) || !m_hWnd) {
    m_modal = false;
    return -1;
  }
  const bool disableOwner = owner && ::IsWindowEnabled(owner);
  if (disableOwner) ::EnableWindow(owner, FALSE);
  if (!m_endRequested) ::ShowWindow(m_hWnd, SW_SHOW);

  // The dialog's own loop, so that PreTranslateMessage sees every message.
  MSG msg;
  while (!m_endRequested) {
    const BOOL got = ::GetMessageA(&msg, nullptr, 0, 0);
    if (got == 0) {  // WM_QUIT: leave, and let the outer loop see it too
      ::PostQuitMessage(static_cast<int>(msg.wParam));
      break;
    }
    if (got < 0) break;
    if (!framework::PreTranslateThroughParents(&msg)) {
      ::TranslateMessage(&msg);
      ::DispatchMessageA(&msg);
    }
  }

  if (disableOwner) ::EnableWindow(owner, TRUE);
  if (m_hWnd) {
    ::ShowWindow(m_hWnd, SW_HIDE);
    if (owner) ::SetActiveWindow(owner);
    ::DestroyWindow(m_hWnd);
  }
  m_modal = false;
  return m_result;
}

BOOL CDialog::Create(UINT templateId, CWnd* parent) {
  m_templateId = templateId;
  m_pParentWnd = parent;
  m_modal = false;
  return CreateFromTemplate(parent ? parent->m_hWnd : nullptr) != nullptr;
}

void CDialog::EndDialog(INT_PTR result) {
  m_result = result;
  if (m_modal) {
    m_endRequested = true;
    if (m_hWnd) ::PostMessageA(m_hWnd, WM_NULL, 0, 0);  // wake the loop
  } else if (m_hWnd) {
    ::DestroyWindow(m_hWnd);
  }
}

BOOL CDialog::PreTranslateMessage(MSG* msg) {
  if (msg->message >= WM_KEYFIRST && msg->message <= WM_KEYLAST && m_hWnd) {
    return ::IsDialogMessageA(m_hWnd, msg);
  }
  return FALSE;
}

LRESULT CDialog::WindowProc(UINT msg, WPARAM wp, LPARAM lp) {
  LRESULT result = 0;
  if (OnWndMsg(msg, wp, lp, &result)) return result;
  if (msg == WM_INITDIALOG) return OnInitDialog();
  if (msg == WM_COMMAND && HIWORD(wp) == BN_CLICKED) {
    if (LOWORD(wp) == IDOK) {
      OnOK();
      return 0;
    }
    if (LOWORD(wp) == IDCANCEL) {
      OnCancel();
      return 0;
    }
  }
  if (msg == WM_CLOSE) {
    OnCancel();
    return 0;
  }
  return DefWindowProc(msg, wp, lp);
}

// Messages the dialog does not handle go to the dialog manager's defaults:
// the dialog procedure returns FALSE for them.
LRESULT CDialog::DefWindowProc(UINT, WPARAM, LPARAM) {
  m_defaultRequested = true;
  return 0;
}

namespace {

// Messages whose result a dialog procedure returns directly instead of
// through DWLP_MSGRESULT.
bool ReturnsDirectly(UINT msg) {
  switch (msg) {
    case WM_INITDIALOG:
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
    case WM_COMPAREITEM:
    case WM_VKEYTOITEM:
    case WM_CHARTOITEM:
    case WM_QUERYDRAGICON:
      return true;
    default:
      return false;
  }
}

}  // namespace

INT_PTR CALLBACK FrameworkDialogProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  auto* dialog = static_cast<CDialog*>(CWnd::FromHandlePermanent(hwnd));
  if (!dialog && msg == WM_INITDIALOG) {
    dialog = reinterpret_cast<CDialog*>(lp);
    if (dialog) dialog->AttachHandle(hwnd);
  }
  if (!dialog) return FALSE;
  // Nested messages (a handler sending to its own dialog) keep their own flag.
  const bool outerDefault = dialog->m_defaultRequested;
  dialog->m_defaultRequested = false;
  const LRESULT result = dialog->Dispatch(msg, wp, lp);
  const bool useDefault = dialog->m_defaultRequested;
  dialog->m_defaultRequested = outerDefault;
  if (msg == WM_NCDESTROY) {
    dialog->DetachHandle();
    dialog->PostNcDestroy();
    return FALSE;
  }
  if (ReturnsDirectly(msg)) return static_cast<INT_PTR>(result);
  if (useDefault) return FALSE;
  ::SetWindowLongPtrA(hwnd, DWLP_MSGRESULT, result);
  return TRUE;
}
