// CExitDlg: the question of the skin's "power" button: exit, minimise, stay,
// or show the About box.
#pragma once

#include "framework/dialog.h"

namespace player {

class CExitDlg : public framework::CDialog {
 public:
  explicit CExitDlg(framework::CWnd* parent = nullptr);
  // After IDCANCEL: the user asked to minimise the player.
  bool MinimizeChosen() const { return minimize_ != 0; }

 protected:
  BOOL OnInitDialog() override;
  void OnMinimize();
  // The About button's command goes on to the owner, which shows the box.
  void OnAbout();

  DECLARE_MESSAGE_MAP()

 private:
  int minimize_ = 0;
};

}  // namespace player
