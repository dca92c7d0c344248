/*
 * Copies the Ostrel library, and a dispatcher if one is named, into a scratch folder, loads that
 * copy and binds its exports. Both copies are made before the load, so the dispatcher is already
 * in place when the library starts. A failed load or lookup leaves null pointers, which Loaded()
 * reports. Expected key words can be had by calling a dispatcher directly, without the dialogs.
 */
#include "codec/keydialog/testing/ostrel_under_test.h"

#include "framework/module_info.h"

namespace keydialog {
namespace {

template <class Fn>
Fn Bind(HMODULE module, const char* name) {
  // The step through void* avoids compiler warnings about casting between unlike function pointer
  // types.
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(::GetProcAddress(module, name)));
}

}  // namespace

std::string TestProgramFolder() { return framework::ModuleFolder(nullptr); }

std::pair<int, int> DirectKeyWords(const char* dispatcherDll, const std::string& password) {
  using GenCrypKeyFn = int(__stdcall*)(const char*, int*);
  HMODULE module = ::LoadLibraryA(base::testing::ProgramPath(dispatcherDll).c_str());
  auto gen = module ? Bind<GenCrypKeyFn>(module, "ORV_GenCrypKey") : nullptr;
  std::pair<int, int> words{0, 0};
  if (gen) words.second = gen(password.c_str(), &words.first);
  if (module) ::FreeLibrary(module);
  return words;
}

OstrelUnderTest::OstrelUnderTest(const char* dispatcherDll) {
  const std::string dispatcherCopy = scratch_.Path("OrvCodec51.dll");
  if (dispatcherDll) ::CopyFileA(base::testing::ProgramPath(dispatcherDll).c_str(), dispatcherCopy.c_str(), FALSE);
  const std::string copy = scratch_.Path("Ostrel.dll");
  ::CopyFileA(base::testing::ProgramPath(OSTREL_DLL).c_str(), copy.c_str(), FALSE);

  module_ = ::LoadLibraryA(copy.c_str());
  if (!module_) return;
  ask = Bind<AskPasswordDlgFn>(module_, "AskPasswordDlg");
  open = Bind<OpenUserPasswordDlgFn>(module_, "OpenUserPasswordDlg");
  getKeys = Bind<GetKeysFn>(module_, "GetKeys");
  saveKeys = Bind<SaveKeysFn>(module_, "SaveKeys");
}

OstrelUnderTest::~OstrelUnderTest() {
  // This runs before scratch_ is destroyed; Windows refuses to delete the file of a loaded DLL.
  if (module_) ::FreeLibrary(module_);
}

}  // namespace keydialog
