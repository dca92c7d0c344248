// Loading of the outside codec libraries. The Windows build loads DLLs from
// the dispatcher's own folder; tests hand in recording fakes.
#pragma once

#include <memory>

namespace orv {

class OutsideLibrary {
 public:
  virtual ~OutsideLibrary() = default;  // unloads the library
  // Address of an entry point, or nullptr when the library lacks it.
  virtual void* Symbol(const char* name) const = 0;
};

class LibraryLoader {
 public:
  virtual ~LibraryLoader() = default;
  // The library of that file name, or nullptr when it does not load.
  virtual std::unique_ptr<OutsideLibrary> Load(const char* fileName) = 0;
};

// Binds a named entry point into a typed function pointer; false when missing.
template <typename Fn>
bool BindEntry(const OutsideLibrary& library, const char* name, Fn& out) {
  out = reinterpret_cast<Fn>(library.Symbol(name));
  return out != nullptr;
}

}  // namespace orv
