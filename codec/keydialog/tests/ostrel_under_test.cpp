/*
 * Prepares a private copy of Ostrel.dll for a test and binds its four exports. The constructor
 * first fills a scratch folder, then loads the copy from there; the destructor unloads it. A
 * failed load or a missing export raises no error but leaves a null pointer, which Loaded() turns
 * into false. DirectKeyWords calls a dispatcher on its own, to give tests values to compare with.
 */
#include "codec/keydialog/tests/ostrel_under_test.h"

#include "framework/module_info.h"

namespace keydialog {
namespace {

template <class Fn>
Fn Bind(HMODULE module, const char* name) {
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(::GetProcAddress(module, name)));
}

}  // namespace

std::string WindowsPath(const std::string& path) {
  char full[MAX_PATH * 4];
  const DWORD n = ::GetFullPathNameA(path.c_str(), sizeof full, full, nullptr);
  // A result of sizeof full or more is the size needed, not a length, so the path is then returned
  // as given.
  return (n > 0 && n < sizeof full) ? std::string(full, n) : path;
}

std::string TestProgramFolder() { return framework::ModuleFolder(nullptr); }

std::pair<int, int> DirectKeyWords(const char* dispatcherDll, const std::string& password) {
  using GenCrypKeyFn = int(__stdcall*)(const char*, int*);
  HMODULE module = ::LoadLibraryA(WindowsPath(dispatcherDll).c_str());
  auto gen = module ? Bind<GenCrypKeyFn>(module, "ORV_GenCrypKey") : nullptr;
  std::pair<int, int> words{0, 0};
  if (gen) words.second = gen(password.c_str(), &words.first);
  if (module) ::FreeLibrary(module);
  return words;
}

OstrelUnderTest::OstrelUnderTest(const std::string& folderName, const char* dispatcherDll)
    : folder_(WindowsPath(SUITE_TEST_SCRATCH) + "\\keydialog_" + folderName) {
  ::CreateDirectoryA(folder_.c_str(), nullptr);
  // A dispatcher left by an earlier run is deleted first, so that with nullptr the folder has
  // none.
  const std::string dispatcherCopy = folder_ + "\\OrvCodec51.dll";
  ::DeleteFileA(dispatcherCopy.c_str());
  if (dispatcherDll) ::CopyFileA(WindowsPath(dispatcherDll).c_str(), dispatcherCopy.c_str(), FALSE);
  const std::string copy = folder_ + "\\Ostrel.dll";
  ::CopyFileA(WindowsPath(OSTREL_DLL).c_str(), copy.c_str(), FALSE);

  module_ = ::LoadLibraryA(copy.c_str());
  if (!module_) return;
  ask = Bind<AskPasswordDlgFn>(module_, "AskPasswordDlg");
  open = Bind<OpenUserPasswordDlgFn>(module_, "OpenUserPasswordDlg");
  getKeys = Bind<GetKeysFn>(module_, "GetKeys");
  saveKeys = Bind<SaveKeysFn>(module_, "SaveKeys");
}

OstrelUnderTest::~OstrelUnderTest() {
  if (module_) ::FreeLibrary(module_);
}

}  // namespace keydialog
