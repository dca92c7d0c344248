// CSaveAviDlg: the modeless progress dialog of an export, at the bottom
// centre of a 1024 x 768 area, with a Cancel button.
//
// Export threads never touch the dialog itself: they hold its
// ExportProgress, which outlives the window. Cancel sets the link's flag
// before the window closes; moving the bar from a thread posts to the
// window only while it exists, checked and posted under one lock that the
// window's destruction also takes. Moves are coalesced: at most one update
// waits in the window's queue, however fast an export runs.
#pragma once
#include <windows.h>

#include <atomic>
#include <memory>
#include <mutex>

#include "enhancer/lang_table.h"
#include "framework/dialog.h"

namespace enhancer {

class ExportProgress {
 public:
  bool IsCancelled() const { return cancelled_; }
  void Cancel() { cancelled_ = true; }
  // Range and position of the bar; nothing once the window is gone.
  void SetRange(int maximum);
  void SetPos(int position);
  // Asks the window to close (it is destroyed on its own thread).
  void Close();
  bool IsShown() const;

 private:
  friend class CSaveAviDlg;
  void Attach(HWND dialog, HWND bar);
  void Detach();
  void Post(UINT msg, WPARAM wp, LPARAM lp);
  // On the window's thread: the latest range and position to the bar.
  void Apply();

  mutable std::mutex lock_;
  HWND dialog_ = nullptr;
  HWND bar_ = nullptr;
  std::atomic<bool> cancelled_{false};
  std::atomic<bool> pending_{false};
  std::atomic<int> maximum_{100};
  std::atomic<int> position_{0};
};

class CSaveAviDlg : public framework::CDialog {
 public:
  enum Form { kEnhancer, kStabilizerDvr, kStabilizerAvi };

  CSaveAviDlg(Form form, CLangTable& lang);
  ~CSaveAviDlg() override;

  // Creates the window (modeless); a new link each time.
  BOOL Create(framework::CWnd* parent = nullptr);
  std::shared_ptr<ExportProgress> Progress() const { return progress_; }
  BOOL IsCancelled() const { return progress_->IsCancelled(); }
  BOOL IsShown() const { return shown_; }

 protected:
  BOOL OnInitDialog() override;
  void OnCancel() override;
  void OnOK() override {}
  LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override;

 private:
  Form form_;
  CLangTable& lang_;
  std::shared_ptr<ExportProgress> progress_;
  BOOL shown_ = FALSE;
};

}  // namespace enhancer
