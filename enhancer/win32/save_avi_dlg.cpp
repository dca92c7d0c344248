/*
 * Shows the progress of an export and passes Cancel back to the exporting thread. The thread and
 * the dialog share an ExportProgress: SetRange and SetPos store numbers and post one message, and
 * the window's thread then moves the bar in Apply. OnInitDialog attaches the window to the link
 * and WM_DESTROY detaches it, both under the lock that Post takes. The dialog gets a fresh link on
 * each Create, so callers must fetch Progress() after it.
 */
#include "enhancer/win32/save_avi_dlg.h"

#include <commctrl.h>

#include "enhancer/win32/enhancer_dialogs_resource.h"

namespace enhancer {

void ExportProgress::Attach(HWND dialog, HWND bar) {
  std::lock_guard<std::mutex> guard(lock_);
  dialog_ = dialog;
  bar_ = bar;
}

void ExportProgress::Detach() {
  std::lock_guard<std::mutex> guard(lock_);
  dialog_ = nullptr;
  bar_ = nullptr;
}

namespace {

// Closes the window when the export has ended (not a cancel).
constexpr UINT kCloseWhenDone = WM_APP + 0x51;
// The bar takes the latest range and position.
constexpr UINT kProgressChanged = WM_APP + 0x52;

}  // namespace

void ExportProgress::Post(UINT msg, WPARAM wp, LPARAM lp) {
  std::lock_guard<std::mutex> guard(lock_);
  if (dialog_) ::PostMessageA(dialog_, msg, wp, lp);
}

void ExportProgress::SetRange(int maximum) {
  maximum_ = maximum;
  // The value is stored before the flag is tested. If a message is already waiting, its Apply
  // picks up this value too; otherwise this call posts one.
  if (!pending_.exchange(true)) Post(kProgressChanged, 0, 0);
}

void ExportProgress::SetPos(int position) {
  position_ = position;
  if (!pending_.exchange(true)) Post(kProgressChanged, 0, 0);
}

void ExportProgress::Apply() {
  // Cleared before the values are read, so a move arriving during the update posts a new message.
  // Clearing it afterwards could lose that last move.
  pending_ = false;
  HWND bar;
  {
    std::lock_guard<std::mutex> guard(lock_);
    // The lock covers just the copy, so an export thread in Post does not wait while the bar
    // redraws.
    bar = bar_;
  }
  if (bar) {
    ::SendMessageA(bar, PBM_SETRANGE32, 0, maximum_);
    ::SendMessageA(bar, PBM_SETPOS, WPARAM(position_.load()), 0);
  }
}

void ExportProgress::Close() { Post(kCloseWhenDone, 0, 0); }

bool ExportProgress::IsShown() const {
  std::lock_guard<std::mutex> guard(lock_);
  return dialog_ != nullptr;
}

namespace {

unsigned TemplateOf(CSaveAviDlg::Form form) { return form == CSaveAviDlg::kEnhancer ? IDD_SAVEAVI : IDD_TAMSEL_SAVE; }

}  // namespace

CSaveAviDlg::CSaveAviDlg(Form form, CLangTable& lang)
    : framework::CDialog(TemplateOf(form)), form_(form), lang_(lang), progress_(std::make_shared<ExportProgress>()) {}

CSaveAviDlg::~CSaveAviDlg() { progress_->Detach(); }

BOOL CSaveAviDlg::Create(framework::CWnd* parent) {
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_PROGRESS_CLASS};
  ::InitCommonControlsEx(&controls);  // the template's progress bar
  // A thread still holding the link of an earlier export keeps a detached one and cannot move the
  // new bar or inherit its cancel flag.
  progress_->Detach();
  progress_ = std::make_shared<ExportProgress>();
  shown_ = FALSE;
  return framework::CDialog::Create(TemplateOf(form_), parent);
}

BOOL CSaveAviDlg::OnInitDialog() {
  // Bottom centre of a 1024 x 768 area, whatever the screen's size.
  RECT r{};
  GetWindowRect(&r);
  const int width = r.right - r.left, height = r.bottom - r.top;
  ::SetWindowPos(hwnd_, nullptr, (1024 - width) / 2, 768 - height, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  const int label = form_ == kEnhancer ? IDC_SAVEAVI_LABEL : IDC_TAMSEL_SAVE_LABEL;
  const int bar = form_ == kEnhancer ? IDC_SAVEAVI_PROGRESS : IDC_TAMSEL_SAVE_PROGRESS;
  if (form_ == kEnhancer) {
    const std::string text = lang_.GetText("SaveAVIDlg", "IDC_LBL_SAVEAVI");
    // With no text in the language table, the template's own label stays.
    if (!text.empty()) SetDlgItemText(label, text);
  } else {
    SetDlgItemText(label, form_ == kStabilizerDvr ? "Save to DVR file..." : "Save to AVI file...");
  }
  const std::string cancel = lang_.GetText("SaveAVIDlg", "IDCANCEL");
  if (!cancel.empty()) SetDlgItemText(IDCANCEL, cancel);
  progress_->Attach(hwnd_, GetDlgItem(bar));
  shown_ = TRUE;
  return TRUE;
}

void CSaveAviDlg::OnCancel() {
  progress_->Cancel();  // before the window goes: a polling thread stops after its frame
  EndDialog(IDCANCEL);
}

LRESULT CSaveAviDlg::WindowProc(UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == kProgressChanged) {
    progress_->Apply();
    return 0;
  }
  if (msg == kCloseWhenDone) {
    // The message was posted, so this runs on the window's own thread, as DestroyWindow requires.
    DestroyWindow();
    return 0;
  }
  if (msg == WM_DESTROY) {
    // Detached while the handle is still valid, so no thread posts to a destroyed window.
    progress_->Detach();
    shown_ = FALSE;
  }
  return framework::CDialog::WindowProc(msg, wp, lp);
}

}  // namespace enhancer
