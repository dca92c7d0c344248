/*
 * Asks the loader which module holds this code and derives file and folder paths from a module
 * handle.
 */
#include "framework/module_info.h"

namespace framework {

HMODULE CurrentModule() {
  // The address of this static lies inside the module that links this code, which is how the
  // loader identifies it.
  static const char anchor = 0;
  HMODULE module = nullptr;
  ::GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT, &anchor,
                       &module);
  return module;
}

std::string ModuleFileName(HMODULE module) {
  for (DWORD size = MAX_PATH; size <= 32768 * 2; size *= 2) {
    std::string path(size, '\0');
    const DWORD n = ::GetModuleFileNameA(module, &path[0], size);
    if (n == 0) return {};
    // A result equal to size means the path was cut, so the buffer doubles, from 260 up to 33280.
    if (n < size) {
      path.resize(n);
      return path;
    }
  }
  return {};
}

std::string ModuleFolder(HMODULE module) {
  std::string path = ModuleFileName(module);
  const size_t slash = path.find_last_of("\\/");
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

}  // namespace framework
