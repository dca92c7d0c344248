// CBackupDlg: the backup tool's one main dialog: the source disk, the event
// list with its calendar and hour grid, the preview, the target folder, and
// Start and Stop of the backup worker with its progress.
#pragma once
#include <windows.h>

#include <atomic>
#include <memory>
#include <string>

#include "backup/backup_worker.h"
#include "backup/event_list.h"
#include "backup/win32/hour_grid_wnd.h"
#include "backup/win32/painted_area.h"
#include "backup/win32/preview_player.h"
#include "framework/dialog.h"
#include "framework/worker_thread.h"
#include "storage/disk_database.h"

namespace backup {

class CBackupDlg : public framework::CDialog, private IBackupHost {
 public:
  CBackupDlg();
  ~CBackupDlg() override;

  // True from Start until the worker thread has ended.
  bool IsRunning() const { return running_; }
  // Loads the events of a disk (what the disk dialog's choice leads to).
  bool LoadDisk(int driveNumber);

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;

  void OnPaint();
  void OnDestroy();
  LRESULT OnSysCommand(WPARAM wp, LPARAM lp);
  LRESULT OnQueryDragIcon(WPARAM, LPARAM);
  void OnHotKey(UINT id, UINT modifiers, UINT key);
  void OnHScroll(UINT code, UINT position, HWND bar);
  void OnTimer(UINT_PTR id);
  void OnSourceDiskBrowse();
  void OnTargetBrowse();
  void OnStartBackup();
  void OnStopBackup();
  void OnSelectAll();
  void OnSetMarked();
  void OnPagePrevious();
  void OnPageNext();
  void OnPageGo();
  void OnListClick(NMHDR* header, LRESULT* result);
  void OnListDoubleClick(NMHDR* header, LRESULT* result);
  void OnListItemChanged(NMHDR* header, LRESULT* result);
  void OnCalendarNotify(NMHDR* header, LRESULT* result);
  LRESULT OnBackupDone(WPARAM, LPARAM);
  LRESULT OnBackupProgress(WPARAM total, LPARAM event);
  LRESULT OnAskOverwrite(WPARAM, LPARAM path);

  DECLARE_MESSAGE_MAP()

 private:
  // IBackupHost, called on the worker thread.
  bool AskOverwrite(const std::string& path) override;
  void UpdateProgress(int totalPercent, int eventPercent) override;
  void DrawProcessingText() override { ++processingSteps_; }

  std::string Text(const char* section, const char* key, const std::string& fallback) const;
  void ApplyLanguage();
  void SetRunningState(bool running);
  void RefuseWhileRunning();
  void ShowDate(const storage::SystemTime& date);
  void FillPage();
  void ShowPage(int typed);
  void UpdateGrid();
  void UpdateBoldDays();
  void PreviewEvent(int position);
  void PaintProcessing(HDC dc);
  void SetProgress(int total, int event);
  int Ask(const std::string& text, const std::string& caption, UINT type);

  storage::CDiskDatabase database_;
  std::unique_ptr<CBackupWorker> worker_;
  framework::WorkerThread thread_;
  BackupResult result_;
  EventList events_;
  CPreviewPlayer preview_;
  CHourGridWnd grid_;
  CPaintedArea previewArea_;
  HWND calendar_ = nullptr;
  HICON icon_ = nullptr;
  HICON smallIcon_ = nullptr;
  std::string programFolder_;
  std::string target_;
  bool eventsLoaded_ = false;
  bool running_ = false;
  bool fillingList_ = false;
  storage::SystemTime calendarDate_;
  std::atomic<unsigned> processingSteps_{0};
  unsigned processingFrame_ = 0;
};

}  // namespace backup
