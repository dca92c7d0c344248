// CDiskSelectDlg: the recorder disks attached to the computer, as the
// registry's disk list names them; only disks with a recorder signature are
// listed. The player and the backup tool show it from their own dialog
// resource and language file (DiskDialogSettings).
#pragma once

#include <array>
#include <string>

#include "framework/dialog.h"

namespace player {

struct DiskDialogSettings {
  UINT templateId = 0;            // DIALOG resource of the program: a list view, OK and Cancel
  int listId = 0;                 // the list view's control id
  const char* section = "";       // language section of the dialog
  const char* diskKey = nullptr;  // key of the first column's title (null: "HDD")
  const char* languageFile = "";  // "VYL_QV.bin", "HD_QV.bin"
  std::string programFolder;
};

class CDiskSelectDlg : public framework::CDialog {
 public:
  static constexpr int kMaxRows = 64;

  explicit CDiskSelectDlg(DiskDialogSettings settings, framework::CWnd* parent = nullptr);
  // After IDOK: the chosen physical disk number, -1 when none.
  int ChosenDisk() const { return chosen_; }
  int Rows() const { return rows_; }

  // The size text of drive n: its geometry, or the length of what stands
  // for it when the geometry cannot be read (a disk image); empty when
  // neither can.
  static std::string DriveSizeText(int driveNumber);
  // The registry's name of drive n (empty when none).
  static std::string DriveName(int driveNumber);

 protected:
  BOOL OnInitDialog() override;
  void FillDiskList();
  void SelectDisk(int row);
  void OnItemChanged(NMHDR* header, LRESULT* result);
  LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override;
  const DiskDialogSettings& Settings() const { return settings_; }

  DECLARE_MESSAGE_MAP()

 private:
  std::string Text(const char* key, const std::string& fallback) const;

  DiskDialogSettings settings_;
  std::array<int, kMaxRows> diskOfRow_{};
  int rows_ = 0;
  int chosen_ = -1;
};

}  // namespace player
