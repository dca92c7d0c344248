// CDiskSelectDlg: the recorder disks attached to the computer, as the
// registry's disk list names them; only disks with a recorder signature are
// listed.
#pragma once

#include <array>
#include <string>

#include "framework/dialog.h"

namespace player {

class CDiskSelectDlg : public framework::CDialog {
 public:
  explicit CDiskSelectDlg(framework::CWnd* parent = nullptr);
  // After IDOK: the chosen physical disk number, -1 when none.
  int ChosenDisk() const { return chosen_; }
  int Rows() const { return rows_; }

  // The size text of drive n: its geometry, or the length of what stands
  // for it when the geometry cannot be read (a disk image); empty when
  // neither can.
  static std::string DriveSizeText(int driveNumber);

 protected:
  BOOL OnInitDialog() override;
  void FillDiskList();
  void SelectDisk(int row);
  void OnItemChanged(NMHDR* header, LRESULT* result);

  DECLARE_MESSAGE_MAP()

 private:
  std::array<int, 64> diskOfRow_{};
  int rows_ = 0;
  int chosen_ = -1;
};

}  // namespace player
