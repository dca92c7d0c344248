// CProgressDlg: the modeless "Output File" window an export (or the opening
// of a recorder disk) shows while it runs: a bar, the percentage and a stop
// button. The worker thread reports through it: percentages are posted to
// the window, so the worker never waits for the user-interface thread, and
// the stop flag is read without a lock. The close box stops like the button.
#pragma once

#include <atomic>
#include <string>

#include "framework/dialog.h"
#include "player/playback/export_output.h"

namespace player {

class CProgressDlg : public framework::CDialog, public IExportProgress {
 public:
  CProgressDlg();

  // Creates the hidden window as a child of the main window.
  BOOL Create(framework::CWnd* mainWindow);
  // Places the window at the main window's left + 120, top + 220, shows
  // "0 %" and an empty bar.
  void ShowForExport(HWND mainWindow);
  // Hides it; safe from any thread.
  void HideFromAnyThread();
  // Work on the user-interface thread itself (loading a disk): shows the
  // percentage and text at once, without waiting for the message loop.
  void ShowNow(int percent, const std::string& text);

  // IExportProgress, called by the worker thread.
  void SetPercent(int percent) override;
  bool StopRequested() const override { return stopped_.load() != 0; }

  int Stopped() const { return stopped_.load(); }
  void ClearStop() { stopped_ = 0; }
  // The program is closing: the worker ends as if stopped.
  void RequestStop() { stopped_ = 1; }
  // Last percentage shown (for tests).
  int ShownPercent() const { return shownPercent_.load(); }

  static constexpr UINT kPercentMessage = WM_APP + 130;

 protected:
  BOOL OnInitDialog() override;
  // Enter does nothing; Escape and the close box stop the work like the
  // stop button (hiding the window would leave the work running unseen).
  void OnOK() override;
  void OnCancel() override;
  void OnStopOutput();
  LRESULT OnPercent(WPARAM percent, LPARAM);

 private:
  std::atomic<int> stopped_{0};
  std::atomic<int> shownPercent_{-1};

  DECLARE_MESSAGE_MAP()
};

}  // namespace player
