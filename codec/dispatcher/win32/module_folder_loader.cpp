/*
 * Loads a library by full path from the directory of the module that contains this code. Load asks
 * OwnFolder for that directory, appends the file name and gives the resulting module handle to a
 * Win32Library, which frees it on destruction. Symbols taken from the library are therefore valid
 * only while that object lives.
 */
#include "codec/dispatcher/win32/module_folder_loader.h"

#include <windows.h>

#include <string>

namespace orv {
namespace {

class Win32Library : public OutsideLibrary {
 public:
  explicit Win32Library(HMODULE module) : module_(module) {}
  ~Win32Library() override { FreeLibrary(module_); }
  void* Symbol(const char* name) const override { return reinterpret_cast<void*>(GetProcAddress(module_, name)); }

 private:
  HMODULE module_;
};

// Folder of the module that holds this code, with a trailing backslash;
// empty when it cannot be found.
std::wstring OwnFolder() {
  HMODULE self = nullptr;
  // The lookup goes by the address of a function in this module and leaves its reference count
  // alone, so self must not be passed to FreeLibrary.
  if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                          reinterpret_cast<LPCWSTR>(&OwnFolder), &self))
    return std::wstring();
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    DWORD length = GetModuleFileNameW(self, &path[0], static_cast<DWORD>(path.size()));
    if (length == 0) return std::wstring();
    // A truncated path returns the full buffer size, so only a smaller length is complete. The
    // buffer doubles from 260 to 520 and so on, with a last try at 33280.
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    if (path.size() >= 32768) return std::wstring();
    path.resize(path.size() * 2);
  }
  std::size_t slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
}

}  // namespace

std::unique_ptr<OutsideLibrary> ModuleFolderLoader::Load(const char* fileName) {
  std::wstring folder = OwnFolder();
  if (folder.empty() || fileName == nullptr) return nullptr;
  std::wstring path = folder;
  for (const char* c = fileName; *c != '\0'; ++c) path += static_cast<wchar_t>(static_cast<unsigned char>(*c));
  // The library's own dependencies are looked up beside it as well.
  HMODULE module = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (module == nullptr) return nullptr;
  return std::make_unique<Win32Library>(module);
}

}  // namespace orv
