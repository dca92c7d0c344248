/*
 * Declares a dialog class that adds its own setup at initialisation.
 */
#pragma once
#include "framework/Dialog.h"

class CVerifierAboutDlg : public CDialog {
 public:
  CVerifierAboutDlg();

 protected:
  BOOL OnInitDialog() override;
};
