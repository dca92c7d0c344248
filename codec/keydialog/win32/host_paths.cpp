#include "codec/keydialog/win32/host_paths.h"

#include <windows.h>

#include "codec/keydialog/key_store.h"
#include "framework/module_info.h"

namespace keydialog {

// Both are read when needed rather than kept from attach time: the result is
// the same, and nothing is shared between threads.
std::string HostFolder() { return framework::ModuleFolder(nullptr); }

std::string LibraryFolder() { return framework::ModuleFolder(framework::CurrentModule()); }

std::string KeyStorePath() { return HostFolder() + "\\" + kKeyStoreFileName; }

}  // namespace keydialog
