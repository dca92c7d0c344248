// CEnhancerAboutDlg: the About box of the enhancer and, in its own form, of
// the stabiliser: the product line with the running program's version, the
// maker line (emptied under an OEM identity) and the file versions of the
// suite's programs, read from their version resources.
#pragma once
#include <string>
#include <vector>

#include "enhancer/lang_table.h"
#include "framework/dialog.h"

namespace enhancer {

struct AboutDlgForm {
  unsigned templateId = 0;
  int makerId = 0;
  int groupId = 0;
  int productId = 0;
  const char* captionKey = nullptr;
  const char* productKey = nullptr;
  // Version lines: control id and file name in the program folder (empty:
  // the running program).
  std::vector<std::pair<int, std::string>> versions;

  static AboutDlgForm Enhancer();
  // templateId: where the stabiliser's script puts its About box.
  static AboutDlgForm Stabilizer(unsigned templateId);
};

class CEnhancerAboutDlg : public framework::CDialog {
 public:
  // oemIdentity: the layout file names another maker; folder: where the
  // other programs lie, ending in a backslash (empty: the program's folder).
  CEnhancerAboutDlg(const AboutDlgForm& form, CLangTable& lang, bool oemIdentity, std::string folder = {},
                    framework::CWnd* parent = nullptr);

 protected:
  BOOL OnInitDialog() override;

 private:
  AboutDlgForm form_;
  CLangTable& lang_;
  bool oemIdentity_;
  std::string folder_;
};

}  // namespace enhancer
