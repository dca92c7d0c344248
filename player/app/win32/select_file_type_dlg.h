// CSelectFileTypeDlg: the first question of "open file": a recorder disk or
// a backup folder of record files.
#pragma once

#include "framework/dialog.h"

namespace player {

class CSelectFileTypeDlg : public framework::CDialog {
 public:
  // initial: the active source (0 recorder disk, 2 record folder, -1 none).
  explicit CSelectFileTypeDlg(int initial, framework::CWnd* parent = nullptr);
  // After IDOK: 0 recorder disk, 2 record folder, -1 nothing chosen.
  int Choice() const { return choice_; }

 protected:
  BOOL OnInitDialog() override;
  void OnDiskRadio() { choice_ = 0; }
  void OnFolderRadio() { choice_ = 2; }

  DECLARE_MESSAGE_MAP()

 private:
  int choice_;
};

}  // namespace player
