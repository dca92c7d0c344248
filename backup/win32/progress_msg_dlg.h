// CProgressMsgDlg: a small modeless box with a message and a bar, shown
// while the event list loads, the space is computed and a disk is released.
#pragma once
#include <string>

#include "framework/dialog.h"

namespace backup {

class CProgressMsgDlg : public framework::CDialog {
 public:
  CProgressMsgDlg();
  ~CProgressMsgDlg() override;
  // Shows the box over `owner` (at its left + 150, top + 280, then centred)
  // with the message; repainted at once.
  bool Show(framework::CWnd* owner, const std::string& message);
  void SetPercent(int percent);
  void Close();

 protected:
  void OnCancel() override {}
  void OnOK() override {}

 private:
  int shown_ = -1;
};

}  // namespace backup
