#pragma once
// Loads a copy of Ostrel.dll from a scratch folder of its own, with or
// without a codec dispatcher beside it, the way a program ships it.
#include <windows.h>

#include <string>
#include <utility>

#include "codec/keydialog/ostrel.h"

namespace keydialog {

// A path as Windows programs see it ("Z:\..." under Wine).
std::string WindowsPath(const std::string& path);
// Folder of the running test program: the library's host folder.
std::string TestProgramFolder();
// Key words from a dispatcher library's ORV_GenCrypKey called directly;
// word 1 starts at 0.
std::pair<int, int> DirectKeyWords(const char* dispatcherDll, const std::string& password);

class OstrelUnderTest {
 public:
  // dispatcherDll: the OrvCodec51.dll to place beside the copy, or nullptr.
  OstrelUnderTest(const std::string& folderName, const char* dispatcherDll);
  ~OstrelUnderTest();
  OstrelUnderTest(const OstrelUnderTest&) = delete;
  OstrelUnderTest& operator=(const OstrelUnderTest&) = delete;

  bool Loaded() const { return ask && open && getKeys && saveKeys; }
  const std::string& Folder() const { return folder_; }

  AskPasswordDlgFn ask = nullptr;
  OpenUserPasswordDlgFn open = nullptr;
  GetKeysFn getKeys = nullptr;
  SaveKeysFn saveKeys = nullptr;

 private:
  std::string folder_;
  HMODULE module_ = nullptr;
};

}  // namespace keydialog
