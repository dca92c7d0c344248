// Loads a stand-in DLL from the test's own folder and binds entry points.
#ifndef OUTSIDE_TESTS_STANDIN_LIBRARY_H
#define OUTSIDE_TESTS_STANDIN_LIBRARY_H

#include <windows.h>

#include <string>

class StandinLibrary {
 public:
  explicit StandinLibrary(const char* name) : module_(LoadLibraryA(name)) {}
  ~StandinLibrary() {
    if (module_ != nullptr) {
      FreeLibrary(module_);
    }
  }
  bool Loaded() const { return module_ != nullptr; }
  template <typename F>
  F Bind(const char* name) const {
    return module_ != nullptr ? reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module_, name))) : nullptr;
  }

 private:
  HMODULE module_;
};

#endif
