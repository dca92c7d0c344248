// CDateDlg: the calendar and channel-by-hour grid of a backup folder. Days
// with a day folder are bold; hours with a record file are blue, the chosen
// hour red. The main window keeps one, so the chosen date survives between
// openings.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <array>
#include <string>

#include "framework/dialog.h"
#include "storage/file_time.h"

namespace player {

class CDateDlg : public framework::CDialog {
 public:
  // root: the backup folder the player works on (Change Folder may change it).
  explicit CDateDlg(std::string& root, framework::CWnd* parent = nullptr);
  // After IDOK: the chosen date with wHour set to the chosen hour.
  const storage::SystemTime& Result() const { return result_; }
  int ChosenHour() const { return hour_; }

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnPaint();
  void OnLButtonDown(UINT flags, POINT point);
  void OnChangeFolder();
  void OnCalendarNotify(NMHDR* header, LRESULT* result);
  void OnDayState(NMHDR* header, LRESULT* result);

  DECLARE_MESSAGE_MAP()

 private:
  // Shows the date of a dated root in the calendar and cuts the root to its
  // parent; false (nothing changed) for any other folder.
  bool TakeDatedRoot();
  void ShowDate(const storage::SystemTime& date);
  storage::SystemTime CalendarDate() const;
  // Which channel has a file at which hour on the calendar's date.
  void ScanFiles();
  bool HourHasFile(int hour) const;
  void MarkDays(const SYSTEMTIME& first, int months, MONTHDAYSTATE* states) const;
  void RefreshDayStates();
  void Invalidate();

  std::string& root_;
  storage::SystemTime remembered_{};
  bool firstOpening_ = true;
  int hour_ = -1;
  storage::SystemTime result_{};
  // Files of the scanned date and root.
  std::array<std::array<bool, 24>, 16> files_{};
  std::string scannedRoot_;
  storage::SystemTime scannedDate_{};
  bool scanned_ = false;
};

}  // namespace player
