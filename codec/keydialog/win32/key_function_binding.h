#pragma once
// The codec dispatcher's password-to-key function, bound for one dialog call.
#include <windows.h>

#include <string>

namespace keydialog {

using GenCrypKeyFn = int(__stdcall*)(const char* password, int* word1);

class KeyFunctionBinding {
 public:
  // Loads "OrvCodec51.dll" from `folder` (never through the search path,
  // which could hand the password to a planted library of that name) and
  // binds "ORV_GenCrypKey".
  explicit KeyFunctionBinding(const std::string& folder);
  ~KeyFunctionBinding();
  KeyFunctionBinding(const KeyFunctionBinding&) = delete;
  KeyFunctionBinding& operator=(const KeyFunctionBinding&) = delete;

  // nullptr when the library or the function is missing.
  GenCrypKeyFn Function() const { return function_; }

 private:
  HMODULE module_ = nullptr;
  GenCrypKeyFn function_ = nullptr;
};

extern const char kDispatcherLibraryName[];

}  // namespace keydialog
