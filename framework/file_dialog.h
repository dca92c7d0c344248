#pragma once
// The common open and save file dialogs.
#include <windows.h>
#include <commdlg.h>

#include <string>

namespace framework {

class CWnd;

class CFileDialog {
 public:
  // filter: pairs of description and pattern separated by '|', ending in "||",
  // such as "Bitmap Files (*.bmp)|*.bmp||".
  CFileDialog(BOOL openFileDialog, const char* defaultExt = nullptr, const char* fileName = nullptr,
              DWORD flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, const char* filter = nullptr,
              CWnd* parent = nullptr);
  CFileDialog(const CFileDialog&) = delete;
  CFileDialog& operator=(const CFileDialog&) = delete;

  // IDOK with a chosen file, IDCANCEL otherwise.
  INT_PTR DoModal();
  std::string GetPathName() const { return fileName_; }

  OPENFILENAMEA ofn_{};

 private:
  BOOL openFileDialog_;
  std::string defaultExt_;
  std::string filter_;  // '|' already turned into the terminators the dialog wants
  char fileName_[MAX_PATH * 4] = {};
};

}  // namespace framework
