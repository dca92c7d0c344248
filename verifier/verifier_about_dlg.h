#pragma once
#include "framework/dialog.h"

class CVerifierAboutDlg : public CDialog {
 public:
  CVerifierAboutDlg();

 protected:
  BOOL OnInitDialog() override;
};
