// CAviFileDialog: the save dialog for exported video, with a choice under
// the standard dialog that it remembers in the program's profile (section
// "Save"): the enhancer's "Optimize for storage" check box (template 133),
// or the stabiliser's two choices "Optimize for storage" and "Optimize for
// speed" (template 134). Choosing a "*.dvr" file type hides the choice;
// choosing another shows it again with its state kept.
#pragma once
#include <windows.h>
#include <commdlg.h>

#include <string>

#include "framework/file_dialog.h"
#include "framework/ini_store.h"

namespace enhancer {

class CAviFileDialog : public framework::CFileDialog {
 public:
  enum Form { kEnhancer, kStabilizer };

  // profile: where "Save"/"StorageCheck" (and "SpeedCheck") are kept;
  // nullptr: the application's profile. resourceModule: where the child
  // template lies (nullptr: the program).
  CAviFileDialog(BOOL openFileDialog, const char* defaultExt, const char* fileName, DWORD flags, const char* filter,
                 framework::CWnd* parent, Form form = kEnhancer, framework::IIniStore* profile = nullptr,
                 HMODULE resourceModule = nullptr);

  BOOL StorageChecked() const { return storage_; }
  BOOL SpeedChecked() const { return speed_; }
  // The choice's window (the child template), while the dialog is open.
  HWND ChoiceWindow() const { return child_; }

 private:
  static UINT_PTR CALLBACK HookProc(HWND child, UINT msg, WPARAM wp, LPARAM lp);
  void OnInit(HWND child);
  void OnTypeChange();
  void OnDestroy();
  int ReadProfile(const char* key, int fallback) const;
  void WriteProfile(const char* key, int value);

  Form form_;
  framework::IIniStore* profile_;
  HWND child_ = nullptr;
  BOOL storage_ = FALSE;
  BOOL speed_ = FALSE;
  std::string caption_;
};

}  // namespace enhancer
