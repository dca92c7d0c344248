/*
 * Creates dialogs from template resources and routes their messages to a CDialog object.
 * FrameworkDialogProc binds the object to its window at WM_INITDIALOG, passes each later message
 * through Dispatch, and translates the outcome into what the dialog manager expects, with
 * defaultRequested_ marking messages left to it. A modal dialog is a modeless one plus a message
 * loop in DoModal, which runs until EndDialog sets endRequested_.
 */
#include "framework/dialog.h"

#include "framework/module_info.h"
#include "framework/win_app.h"

namespace framework {

CDialog::CDialog(UINT templateId, CWnd* parent)
    : templateId_(templateId), parentWnd_(parent), resourceModule_(framework::CurrentModule()) {}

CDialog::~CDialog() {
  // The derived part of the object is already gone here, so the handle is detached first: messages
  // sent during DestroyWindow must not be dispatched to it.
  if (hwnd_ && ::IsWindow(hwnd_)) {
    HWND hwnd = hwnd_;
    DetachHandle();
    ::DestroyWindow(hwnd);
  }
}

HWND CDialog::CreateFromTemplate(HWND owner) {
  HRSRC resource = ::FindResourceA(resourceModule_, MAKEINTRESOURCEA(templateId_), MAKEINTRESOURCEA(5) /* RT_DIALOG */);
  if (!resource) return nullptr;
  HGLOBAL loaded = ::LoadResource(resourceModule_, resource);
  auto* dialogTemplate = loaded ? static_cast<const DLGTEMPLATE*>(::LockResource(loaded)) : nullptr;
  if (!dialogTemplate) return nullptr;
  return ::CreateDialogIndirectParamA(resourceModule_, dialogTemplate, owner, FrameworkDialogProc,
                                      reinterpret_cast<LPARAM>(this));
}

INT_PTR CDialog::DoModal() {
  HWND owner = parentWnd_ ? parentWnd_->hwnd_ : nullptr;
  if (!owner) {
    CWinApp* app = AfxGetApp();
    // A dialog that is itself the main window cannot be its own owner.
    if (app && app->mainWnd_ && app->mainWnd_ != this) owner = app->mainWnd_->hwnd_;
  }
  // Set before creation, because OnInitDialog runs inside CreateFromTemplate and may already call
  // EndDialog. The dialog is then never shown, the loop is skipped, and the result given there is
  // returned.
  modal_ = true;
  endRequested_ = false;
  result_ = -1;
  if (!CreateFromTemplate(owner) || !hwnd_) {
    modal_ = false;
    return -1;
  }
  // An owner that was already disabled, for instance by an outer modal dialog, must stay disabled
  // afterwards.
  const bool disableOwner = owner && ::IsWindowEnabled(owner);
  if (disableOwner) ::EnableWindow(owner, FALSE);
  if (!endRequested_) ::ShowWindow(hwnd_, SW_SHOW);

  // The dialog's own loop, so that PreTranslateMessage sees every message.
  MSG msg;
  while (!endRequested_) {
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

  // The owner is enabled before the dialog disappears; while it is disabled, Windows would pass
  // activation to some other window.
  if (disableOwner) ::EnableWindow(owner, TRUE);
  if (hwnd_) {
    ::ShowWindow(hwnd_, SW_HIDE);
    if (owner) ::SetActiveWindow(owner);
    ::DestroyWindow(hwnd_);
  }
  modal_ = false;
  return result_;
}

BOOL CDialog::Create(UINT templateId, CWnd* parent) {
  templateId_ = templateId;
  parentWnd_ = parent;
  modal_ = false;
  return CreateFromTemplate(parent ? parent->hwnd_ : nullptr) != nullptr;
}

BOOL CDialog::CreateChild(UINT templateId, HWND parent) {
  templateId_ = templateId;
  parentWnd_ = nullptr;
  modal_ = false;
  return CreateFromTemplate(parent) != nullptr;
}

void CDialog::EndDialog(INT_PTR result) {
  result_ = result;
  // A modal dialog is only marked as ended here, and DoModal destroys the window after its loop. A
  // modeless one is destroyed at once.
  if (modal_) {
    endRequested_ = true;
    if (hwnd_) ::PostMessageA(hwnd_, WM_NULL, 0, 0);  // wake the loop
  } else if (hwnd_) {
    ::DestroyWindow(hwnd_);
  }
}

BOOL CDialog::PreTranslateMessage(MSG* msg) {
  if (msg->message >= WM_KEYFIRST && msg->message <= WM_KEYLAST && hwnd_) {
    return ::IsDialogMessageA(hwnd_, msg);
  }
  return FALSE;
}

LRESULT CDialog::WindowProc(UINT msg, WPARAM wp, LPARAM lp) {
  LRESULT result = 0;
  // Handlers found by OnWndMsg come first, so one that handles a message replaces the built-in
  // treatment below.
  if (OnWndMsg(msg, wp, lp, &result)) return result;
  if (msg == WM_INITDIALOG) return OnInitDialog();
  // BN_CLICKED is 0, which is also the code the dialog manager sends with IDOK for Enter and
  // IDCANCEL for Escape, so keys and buttons both arrive here.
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
  defaultRequested_ = true;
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
  // Messages that arrive before WM_INITDIALOG, such as WM_SETFONT, have no object yet and get the
  // default treatment.
  if (!dialog) return FALSE;
  // Nested messages (a handler sending to its own dialog) keep their own flag.
  const bool outerDefault = dialog->defaultRequested_;
  dialog->defaultRequested_ = false;
  const LRESULT result = dialog->Dispatch(msg, wp, lp);
  const bool useDefault = dialog->defaultRequested_;
  dialog->defaultRequested_ = outerDefault;
  // The last message a window receives. Nothing touches the object after PostNcDestroy returns.
  if (msg == WM_NCDESTROY) {
    dialog->DetachHandle();
    dialog->PostNcDestroy();
    return FALSE;
  }
  // Tested before useDefault without harm to unhandled messages: DefWindowProc returns 0, which is
  // FALSE here too.
  if (ReturnsDirectly(msg)) return static_cast<INT_PTR>(result);
  if (useDefault) return FALSE;
  ::SetWindowLongPtrA(hwnd, DWLP_MSGRESULT, result);
  return TRUE;
}

}  // namespace framework
