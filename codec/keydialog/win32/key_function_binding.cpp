#include "codec/keydialog/win32/key_function_binding.h"

namespace keydialog {

const char kDispatcherLibraryName[] = "OrvCodec51.dll";

KeyFunctionBinding::KeyFunctionBinding(const std::string& folder) {
  const std::string path = folder + "\\" + kDispatcherLibraryName;
  // The library's own dependencies are searched beside it, not in the host's folder.
  module_ = ::LoadLibraryExA(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (!module_) return;
  function_ = reinterpret_cast<GenCrypKeyFn>(reinterpret_cast<void*>(::GetProcAddress(module_, "ORV_GenCrypKey")));
  if (!function_) {
    ::FreeLibrary(module_);
    module_ = nullptr;
  }
}

KeyFunctionBinding::~KeyFunctionBinding() {
  if (module_) ::FreeLibrary(module_);
}

}  // namespace keydialog
