// CAboutDlg: the player's program information.
#pragma once

#include "framework/dialog.h"

namespace player {

class CAboutDlg : public framework::CDialog {
 public:
  explicit CAboutDlg(framework::CWnd* parent = nullptr);

 protected:
  BOOL OnInitDialog() override;
};

}  // namespace player
