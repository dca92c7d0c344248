/*
 * Declares the about box, whose texts are set at initialisation.
 */
#pragma once
#include "framework/dialog.h"

namespace verifier {

class CVerifierAboutDlg : public framework::CDialog {
 public:
  CVerifierAboutDlg();

 protected:
  BOOL OnInitDialog() override;
};

}  // namespace verifier
