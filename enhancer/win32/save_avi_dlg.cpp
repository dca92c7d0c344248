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

void ExportProgress::Post(UINT msg, WPARAM wp, LPARAM lp, bool toBar) {
  std::lock_guard<std::mutex> guard(lock_);
  HWND target = toBar ? bar_ : dialog_;
  if (target) ::PostMessageA(target, msg, wp, lp);
}

void ExportProgress::SetRange(int maximum) { Post(PBM_SETRANGE32, 0, maximum, true); }
void ExportProgress::SetPos(int position) { Post(PBM_SETPOS, WPARAM(position), 0, true); }
namespace {

// Closes the window when the export has ended (not a cancel).
constexpr UINT kCloseWhenDone = WM_APP + 0x51;

}  // namespace

void ExportProgress::Close() { Post(kCloseWhenDone, 0, 0, false); }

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
  if (msg == kCloseWhenDone) {
    DestroyWindow();
    return 0;
  }
  if (msg == WM_DESTROY) {
    progress_->Detach();
    shown_ = FALSE;
  }
  return framework::CDialog::WindowProc(msg, wp, lp);
}

}  // namespace enhancer
