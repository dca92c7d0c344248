#pragma once
// Loads a copy of Ostrel.dll from a scratch folder of its own, with or
// without a codec dispatcher beside it, the way a program ships it.
#include <windows.h>

#include <string>
#include <utility>

#include "base/testing/scratch_dir.h"
#include "codec/keydialog/ostrel.h"

namespace keydialog {

// Folder of the running test program: the library's host folder.
std::string TestProgramFolder();
// Key words from a dispatcher library's ORV_GenCrypKey called directly;
// word 1 starts at 0.
std::pair<int, int> DirectKeyWords(const char* dispatcherDll, const std::string& password);

class OstrelUnderTest {
 public:
  // dispatcherDll: the OrvCodec51.dll to place beside the copy, or nullptr.
  // The folder is a scratch folder of the running test.
  explicit OstrelUnderTest(const char* dispatcherDll);
  ~OstrelUnderTest();
  OstrelUnderTest(const OstrelUnderTest&) = delete;
  OstrelUnderTest& operator=(const OstrelUnderTest&) = delete;

  bool Loaded() const { return ask && open && getKeys && saveKeys; }
  const std::string& Folder() const { return scratch_.Path(); }

  AskPasswordDlgFn ask = nullptr;
  OpenUserPasswordDlgFn open = nullptr;
  GetKeysFn getKeys = nullptr;
  SaveKeysFn saveKeys = nullptr;

 private:
  base::testing::ScratchDir scratch_;  // outlives the loaded copy
  HMODULE module_ = nullptr;
};

}  // namespace keydialog
