// Recording fakes of the outside libraries: a loader that hands out tables
// of entry points by file name and logs loads and unloads.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "codec/dispatcher/outside_library.h"

namespace orv::test {

using SymbolTable = std::map<std::string, void*>;

// Libraries write their unload to the loader's events by reference, so the loader must outlive
// every library it hands out.
class FakeLibraryLoader : public LibraryLoader {
 public:
  std::unique_ptr<OutsideLibrary> Load(const char* fileName) override {
    auto found = libraries.find(fileName);
    if (found == libraries.end()) return nullptr;
    // Logged after the lookup, so a file name that is not in the table leaves no event.
    events.push_back(std::string("load ") + fileName);
    // The symbol table is copied; later changes to libraries do not reach a library already
    // loaded.
    return std::make_unique<Library>(fileName, found->second, events);
  }

  std::map<std::string, SymbolTable> libraries;
  std::vector<std::string> events;

 private:
  class Library : public OutsideLibrary {
   public:
    Library(std::string name, SymbolTable symbols, std::vector<std::string>& events)
        : name_(std::move(name)), symbols_(std::move(symbols)), events_(events) {}
    ~Library() override { events_.push_back("unload " + name_); }
    void* Symbol(const char* name) const override {
      auto found = symbols_.find(name);
      return found == symbols_.end() ? nullptr : found->second;
    }

   private:
    std::string name_;
    SymbolTable symbols_;
    std::vector<std::string>& events_;
  };
};

// Turns a function into a SymbolTable value. BindEntry casts it back, so the function must have
// exactly the type the binding code calls it by.
template <typename Fn>
void* Entry(Fn fn) {
  return reinterpret_cast<void*>(fn);
}

}  // namespace orv::test
