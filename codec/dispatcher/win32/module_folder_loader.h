// Loads outside libraries by full path from the folder of OrvCodec51.dll
// itself, never through the system's search order: they receive key words.
#pragma once

#include "codec/dispatcher/outside_library.h"

namespace orv {

class ModuleFolderLoader : public LibraryLoader {
 public:
  std::unique_ptr<OutsideLibrary> Load(const char* fileName) override;
};

}  // namespace orv
